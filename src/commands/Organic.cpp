/*
 * Runs the organic modifiers over the meshes of the live object. Prepare takes a snapshot of each
 * mesh into a TOrganicMesh: shaped start positions, the movers with their weights, base positions
 * and X-locks, and pointers to their morph-target positions. It then lets the kind add its own
 * per-mesh data: unit normals for Inflate, neighbour lists for Smooth. Execute asks the kind for
 * displacements, writes base plus displacement into every mover and its morph points, and
 * refreshes the groups. Prepare must run before Execute, and the kinds' per-mesh arrays share
 * work_'s mesh index.
 */
#include "commands/Organic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "stack/CommandFields.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

constexpr float kFull = 0.9999f;  // at least this soft weight moves fully, as for a translation

// The weight of a vertex, as a translation weighs it: 1 when full, 0 when it does not move.
double WeightOf(const TObjVertex& v) {
  // A selected vertex weighs 1 whatever its soft weight.
  if (v.Selected || v.SoftWeight >= kFull) return 1;
  const float w = v.SoftWeight;
  // A negative or undefined soft weight fails `w > 0` and weighs 0.
  return w > 0 ? static_cast<double>(w) : 0;
}

}  // namespace

std::string CaptionNumber(double value) {
  if (value == 0) return "0";  // also -0
  char buf[512];
  // Fixed notation with no precision gives the shortest text that reads back as the same double,
  // so 0.002 prints as "0.002" rather than "2e-03".
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // If the fixed text does not fit the buffer, the default shortest form is used instead.
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------------------------------------
// Neighbours

void TVertexNeighbours::Build(const TObjData& mesh) {
  // The neighbours are built in two passes, counting and then placing, followed by a pass that
  // removes repeats and marks borders.
  const std::size_t n = static_cast<std::size_t>(mesh.Vertices.Count());
  const auto& corners = mesh.Faces.AllCorners();
  auto vertexOf = [&](const TObjFace& f, std::int32_t k) {
    return corners[f.FirstCorner + static_cast<std::uint32_t>(k)].VertexIndex;
  };
  auto valid = [&](std::int32_t v) { return v >= 0 && static_cast<std::size_t>(v) < n; };
  // Every edge of every face is listed from both ends; an edge used by two faces is then listed
  // twice at each end, and an edge listed once marks an open border.
  start_.assign(n + 1, 0);
  for (const TObjFace& f : mesh.Faces) {
    for (std::int32_t k = 0; k < f.CornerCount; ++k) {
      const std::int32_t a = vertexOf(f, k);
      const std::int32_t b = vertexOf(f, (k + 1) % f.CornerCount);
      // Degenerate edges (two equal consecutive corners) and corners without a valid vertex are
      // skipped, and the placing pass skips exactly the same ones, so its writes match these
      // counts.
      if (a == b || !valid(a) || !valid(b)) continue;
      ++start_[static_cast<std::size_t>(a) + 1];
      ++start_[static_cast<std::size_t>(b) + 1];
    }
  }
  // Prefix sums: start_[v] becomes where v's raw slice begins; e.g. counts 0,2,2,2 for a lone
  // triangle become offsets 0,2,4,6.
  for (std::size_t v = 0; v < n; ++v) start_[v + 1] += start_[v];
  std::vector<std::int32_t> raw(static_cast<std::size_t>(start_[n]));
  std::vector<std::int32_t> fill(start_.begin(), start_.end() - 1);
  for (const TObjFace& f : mesh.Faces) {
    for (std::int32_t k = 0; k < f.CornerCount; ++k) {
      const std::int32_t a = vertexOf(f, k);
      const std::int32_t b = vertexOf(f, (k + 1) % f.CornerCount);
      if (a == b || !valid(a) || !valid(b)) continue;
      raw[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
      raw[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = a;
    }
  }
  // Each vertex's list without repeats, in the order of first appearance; `seen` marks the
  // neighbours already taken for the vertex at hand and `uses` counts the faces of each edge.
  border_.assign(n, 0);
  list_.clear();
  list_.reserve(raw.size() / 2 + 1);
  // seen[u] holds the last vertex that listed u, so it never needs clearing between vertices;
  // uses[u] is reset when u is first met for the current vertex.
  std::vector<std::int32_t> seen(n, -1), uses(n, 0);
  std::int32_t from = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const auto vi = static_cast<std::int32_t>(v);
    const std::int32_t first = start_[v], end = start_[v + 1];
    // start_ is overwritten in place with the compacted offsets. This works because first and end
    // were read beforehand, and `from` never passes the raw offset of the vertex at hand.
    start_[v] = from;
    for (std::int32_t k = first; k < end; ++k) {
      const auto u = static_cast<std::size_t>(raw[static_cast<std::size_t>(k)]);
      if (seen[u] != vi) {
        seen[u] = vi;
        uses[u] = 0;
        list_.push_back(static_cast<std::int32_t>(u));
        ++from;
      }
      ++uses[u];
    }
    // In a lone triangle every neighbour is used once, so all three vertices are border vertices.
    // Two triangles sharing edge 0-1 list 1 twice at vertex 0, so that edge alone marks no border.
    for (std::int32_t k = start_[v]; k < from; ++k)
      if (uses[static_cast<std::size_t>(list_[static_cast<std::size_t>(k)])] == 1) border_[v] = 1;
  }
  start_[n] = from;
}

// ---------------------------------------------------------------------------------------------
// Common

void TSCOrganic::SetObject(const TSceneObject&) {
  UpdateCaption();
  Execute();
}

void TSCOrganic::Prepare() {
  work_.clear();
  TMultiObjData* live = Live();
  if (!live) return;
  live->UpdateVertexFlags();
  live->LinkShapedPositions();
  // Every mesh gets an entry, so indices match the kinds' per-mesh arrays. A mesh the kind does
  // not take keeps only Mesh set and no movers, and Execute skips it.
  work_.resize(static_cast<std::size_t>(live->MeshCount()));
  for (std::size_t m = 0; m < work_.size(); ++m) {
    TOrganicMesh& w = work_[m];
    TObjData& mesh = *live->Mesh(static_cast<std::int32_t>(m));
    w.Mesh = &mesh;
    if (!TakesMesh(m)) continue;
    const std::size_t n = static_cast<std::size_t>(mesh.Vertices.Count());
    // Only when the kind asks for it, and no vertex has any weight, does every editable vertex
    // move fully and every other vertex stay still.
    const bool whole = WholeMeshWhenNoneSelected() &&
                       std::none_of(mesh.Vertices.begin(), mesh.Vertices.end(),
                                    [](const TObjVertex& v) { return WeightOf(v) > 0; });
    w.Start.resize(3 * n);
    w.MoverOf.assign(n, -1);
    w.Movers.reserve(n);
    w.Weights.reserve(n);
    w.Base.reserve(3 * n);
    w.XLocked.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const TObjVertex& v = mesh.Vertices[static_cast<std::int32_t>(i)];
      // Start reads the shaped position when the vertex links one, while Base below keeps the
      // vertex's own coordinates; the displacement measured on the first is added to the second.
      const TBaseVertex& p = v.ShapedLink ? *v.ShapedLink : static_cast<const TBaseVertex&>(v);
      w.Start[3 * i] = p.X;
      w.Start[3 * i + 1] = p.Y;
      w.Start[3 * i + 2] = p.Z;
      const double weight = whole ? (v.Editable ? 1.0 : 0.0) : WeightOf(v);
      // Vertices of weight 0 keep MoverOf -1. Since i ascends, Movers stays in ascending vertex
      // order, which Execute's group filter relies on.
      if (weight <= 0) continue;
      w.MoverOf[i] = static_cast<std::int32_t>(w.Movers.size());
      w.Movers.push_back(static_cast<std::int32_t>(i));
      w.Weights.push_back(weight);
      w.Base.insert(w.Base.end(), {v.X, v.Y, v.Z});
      w.XLocked.push_back(v.XLocked ? 1 : 0);
    }
    // Must follow the loop, as it maps group vertices to movers through MoverOf.
    LinkMorphPoints(w);
    // Kinds that write every mover's displacement get a zeroed array; kinds that move few vertices
    // leave it empty.
    if (!MovesFew()) w.Moves.assign(3 * w.Movers.size(), 0.0);
    PrepareMesh(w, m);
  }
}

// The positions the morph targets of every group hold for the movers: a vertex shared by
// several groups is listed once per group, and each moves by the vertex's one displacement.
void TSCOrganic::LinkMorphPoints(TOrganicMesh& w) {
  const std::size_t n = w.MoverOf.size();
  std::vector<std::int32_t> of;  // the mover of every point, in group order
  w.Mesh->Groups.ForEach([&](TGroup& g) {
    if (g.MorphTargets.Count() == 0) return;
    for (std::int32_t k = 0; k < g.Vertices.Count(); ++k) {
      const std::int32_t vi = g.Vertices[k].VertexIndex;
      // Group entries without a valid vertex, or whose vertex does not move, get no points.
      if (vi < 0 || static_cast<std::size_t>(vi) >= n) continue;
      const std::int32_t mover = w.MoverOf[static_cast<std::size_t>(vi)];
      if (mover < 0) continue;
      g.MorphTargets.ForEach([&](TMorphTarget& t) {
        // The group's k-th vertex pairs with each target's k-th position; a target with fewer
        // positions contributes nothing for this k.
        if (k >= t.Positions.Count()) return;
        w.MorphPoints.push_back(&t.Positions[k]);
        of.push_back(mover);
      });
    }
  });
  // With no points, MorphStart stays empty, which MoveMover tests before using it.
  if (of.empty()) return;
  // Sorted by mover, so that a move finds the points of its mover at once.
  w.MorphStart.assign(w.Movers.size() + 1, 0);
  for (const std::int32_t m : of) ++w.MorphStart[static_cast<std::size_t>(m) + 1];
  for (std::size_t i = 0; i < w.Movers.size(); ++i) w.MorphStart[i + 1] += w.MorphStart[i];
  std::vector<TBaseVertex*> points(w.MorphPoints.size());
  std::vector<std::int32_t> fill(w.MorphStart.begin(), w.MorphStart.end() - 1);
  for (std::size_t k = 0; k < of.size(); ++k)
    points[static_cast<std::size_t>(fill[static_cast<std::size_t>(of[k])]++)] = w.MorphPoints[k];
  w.MorphPoints = std::move(points);
  // The positions saved here are what MoveMover adds the displacement to, so repeated Executes
  // never accumulate.
  w.MorphSaved.reserve(3 * w.MorphPoints.size());
  for (const TBaseVertex* p : w.MorphPoints)
    w.MorphSaved.insert(w.MorphSaved.end(), {p->X, p->Y, p->Z});
}

void TSCOrganic::MoveMover(TOrganicMesh& w, std::size_t i, const double* d) {
  if (!w.MorphStart.empty())
    for (auto k = static_cast<std::size_t>(w.MorphStart[i]);
         k < static_cast<std::size_t>(w.MorphStart[i + 1]); ++k) {
      TBaseVertex& p = *w.MorphPoints[k];
      p.X = w.MorphSaved[3 * k] + d[0];
      p.Y = w.MorphSaved[3 * k + 1] + d[1];
      p.Z = w.MorphSaved[3 * k + 2] + d[2];
    }
  // The position is always base plus d, never the current position plus d, so writing the same d
  // twice changes nothing.
  TObjVertex& v = w.Mesh->Vertices[w.Movers[i]];
  v.SetX(w.Base[3 * i] + d[0]);
  v.Y = w.Base[3 * i + 1] + d[1];
  v.Z = w.Base[3 * i + 2] + d[2];
}

void TSCOrganic::Execute() {
  Failed = false;
  for (std::size_t m = 0; m < work_.size(); ++m) {
    TOrganicMesh& w = work_[m];
    // This also skips meshes the kind did not take.
    if (w.Movers.empty()) continue;
    ComputeMoves(w, m);
    if (!MovesFew()) {
      // Every mover is written, and then every group applies its morph targets and refreshes, with
      // no check for which groups changed.
      for (std::size_t i = 0; i < w.Movers.size(); ++i) MoveMover(w, i, w.Moves.data() + 3 * i);
      w.Mesh->Groups.ForEach([](TGroup& g) {
        g.ApplyMorphTargets();
        g.Refresh();
      });
      continue;
    }
    for (std::size_t k = 0; k < w.Changed.size(); ++k)
      MoveMover(w, static_cast<std::size_t>(w.Changed[k]), w.ChangedMoves.data() + 3 * k);
    // Only the groups that hold a moved vertex; movers ascend with their vertices.
    w.Mesh->Groups.ForEach([&](TGroup& g) {
      if (g.Vertices.Count() == 0) return;
      const std::int32_t first = g.Vertices[0].VertexIndex;
      const std::int32_t last = g.Vertices[g.Vertices.Count() - 1].VertexIndex;
      auto it = std::lower_bound(w.Changed.begin(), w.Changed.end(), first,
                                 [&](std::int32_t mover, std::int32_t v) {
                                   return w.Movers[static_cast<std::size_t>(mover)] < v;
                                 });
      std::int32_t at = 0;
      for (; it != w.Changed.end(); ++it) {
        const std::int32_t v = w.Movers[static_cast<std::size_t>(*it)];
        // Changed vertices ascend, so past the group's last vertex none of the later ones can
        // belong to it.
        if (v > last) return;
        // One changed vertex in the group is enough, and the group is refreshed only once.
        if (g.Vertices.Search(v, at)) {
          g.ApplyMorphTargets();
          g.Refresh();
          return;
        }
      }
    });
  }
}

void TSCOrganic::Release() {
  work_.clear();
  work_.shrink_to_fit();
  ReleaseKind();
}

// ---------------------------------------------------------------------------------------------
// Inflate

TSCInflate::TSCInflate(TObjectStream& s) : TSCOrganic(s) {
  CaptionFormat = s.ReadString();
  // The offset is taken before the read so that a failure points at the distance field itself.
  const std::int64_t at = s.Position();
  Distance = s.ReadDouble();
  if (!std::isfinite(Distance)) s.FailAt(at, "an inflate distance that is not a number");
}

// Fields must be written in the order the stream constructor reads them: base data, caption
// format, distance.
void TSCInflate::Store(TObjectStream& s) const {
  TSCOrganic::Store(s);
  s.WriteString(CaptionFormat);
  s.WriteDouble(Distance);
}

void TSCInflate::UpdateCaption() {
  Caption = CaptionFormat + " " + CaptionNumber(Distance);
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCInflate::Fields(ICommandFields& fields) {
  fields.Field("distance", Distance);
  // A non-finite value read from the fields becomes 0, matching the stream constructor's refusal
  // of such values.
  if (fields.Reading() && !std::isfinite(Distance)) Distance = 0;
}

void TSCInflate::PrepareMesh(TOrganicMesh& w, std::size_t index) {
  // Grown to the mesh count on the first call, so normals_ lines up with work_, including meshes
  // that have no movers.
  if (normals_.size() < work_.size()) normals_.resize(work_.size());
  std::vector<double>& out = normals_[index];
  out.assign(3 * w.Movers.size(), 0.0);
  if (w.Movers.empty()) return;
  // Newell vectors of every face, summed at the corners of the movers. Every face of the mesh
  // counts, locked or not.
  const auto& corners = w.Mesh->Faces.AllCorners();
  const std::size_t n = w.MoverOf.size();
  const double* p = w.Start.data();
  for (const TObjFace& f : w.Mesh->Faces) {
    const TFaceVert* c = corners.data() + f.FirstCorner;
    const std::int32_t count = f.CornerCount;
    bool touches = false;
    // Faces without a mover are skipped, since their normals would reach no mover.
    for (std::int32_t k = 0; k < count && !touches; ++k) {
      const std::int32_t v = c[k].VertexIndex;
      touches =
          v >= 0 && static_cast<std::size_t>(v) < n && w.MoverOf[static_cast<std::size_t>(v)] >= 0;
    }
    if (!touches) continue;
    double nv[3];
    // The normal is computed on the start positions, so it stays fixed while Distance changes; a
    // face with an invalid corner adds nothing.
    if (!NewellVector(
            f, corners.data(), n,
            [p](std::int32_t v) { return p + 3 * static_cast<std::size_t>(v); }, nv))
      continue;
    const double nx = nv[0], ny = nv[1], nz = nv[2];
    for (std::int32_t k = 0; k < count; ++k) {
      // NewellVector succeeded, so every corner index is within MoverOf. Larger faces weigh more,
      // because the vector's length is twice the face's area.
      const std::int32_t mover = w.MoverOf[static_cast<std::size_t>(c[k].VertexIndex)];
      if (mover < 0) continue;
      double* o = out.data() + 3 * static_cast<std::size_t>(mover);
      o[0] += nx;
      o[1] += ny;
      o[2] += nz;
    }
  }
  for (std::size_t i = 0; i < w.Movers.size(); ++i) {
    double* o = out.data() + 3 * i;
    // For example, a sum of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const double length = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    if (length > 0 && std::isfinite(length)) {
      o[0] /= length;
      o[1] /= length;
      o[2] /= length;
    } else {
      o[0] = o[1] = o[2] = 0;  // a zero sum gives no movement
    }
  }
}

void TSCInflate::ComputeMoves(TOrganicMesh& w, std::size_t index) {
  const double distance = std::isfinite(Distance) ? Distance : 0;
  const double* normal = normals_[index].data();
  for (std::size_t i = 0; i < w.Movers.size(); ++i) {
    // With distance 2 and weight 0.5, a mover goes 1 unit along its unit normal.
    const double f = distance * w.Weights[i];
    for (std::size_t a = 0; a < 3; ++a) w.Moves[3 * i + a] = f * normal[3 * i + a];
  }
}

void TSCInflate::ReleaseKind() {
  normals_.clear();
  normals_.shrink_to_fit();
  // Once the pointer is null, ControlChanged ignores the edit's events.
  distanceEdit_ = nullptr;
}

void TSCInflate::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  int column = 0;
  distanceEdit_ = &CoordinateEdit(panel, 3, 8, column, "Distance:", this, onChange);
  distanceEdit_->SetStep(SpinStep);
  distanceEdit_->SetValue(Distance);
}

void TSCInflate::ControlChanged(IParamControl& sender) {
  if (!distanceEdit_ || &sender != distanceEdit_) return;
  // A blank or non-finite entry leaves Distance and the mesh unchanged.
  if (distanceEdit_->IsBlank()) return;
  const double value = distanceEdit_->Value();
  if (!std::isfinite(value)) return;
  Distance = value;
  UpdateCaption();
  const TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
  Execute();
}

// ---------------------------------------------------------------------------------------------
// Smooth

TSCSmooth::TSCSmooth(TObjectStream& s) : TSCOrganic(s) {
  CaptionFormat = s.ReadString();
  std::int64_t at = s.Position();
  // The count must lie in 1 to kMaxIterations.
  Iterations = s.ReadInt32();
  if (Iterations < 1 || Iterations > kMaxIterations)
    s.FailAt(at, "a smooth iteration count outside 1 to 1000");
  at = s.Position();
  Strength = s.ReadDouble();
  // The check is written as a negation so that an undefined strength fails as well.
  if (!(Strength >= 0 && Strength <= 1)) s.FailAt(at, "a smooth strength outside 0 to 1");
  KeepBorders = s.ReadBool();
}

void TSCSmooth::Store(TObjectStream& s) const {
  TSCOrganic::Store(s);
  s.WriteString(CaptionFormat);
  s.WriteInt32(Iterations);
  s.WriteDouble(Strength);
  s.WriteBool(KeepBorders);
}

void TSCSmooth::UpdateCaption() {
  // For example, 5 iterations at 0.5 give "Smooth 5 x 0.5".
  Caption = CaptionFormat + " " + std::to_string(Iterations) + " x " + CaptionNumber(Strength);
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCSmooth::Fields(ICommandFields& fields) {
  fields.Field("iterations", Iterations);
  fields.Field("strength", Strength);
  fields.Field("keep-borders", KeepBorders);
  if (fields.Reading()) {
    Iterations = std::clamp(Iterations, 1, kMaxIterations);
    Strength = Strength >= 0 ? std::min(Strength, 1.0) : 0;  // also not a number
  }
}

void TSCSmooth::PrepareMesh(TOrganicMesh& w, std::size_t index) {
  if (neighbours_.size() < work_.size()) neighbours_.resize(work_.size());
  // Neighbour lists are built only for meshes with movers, and ComputeMoves is reached only for
  // those.
  if (w.Movers.empty()) return;
  neighbours_[index].Build(*w.Mesh);
}

void TSCSmooth::ComputeMoves(TOrganicMesh& w, std::size_t index) {
  const TVertexNeighbours& nb = neighbours_[index];
  // Values set directly are clamped here again, so the loop always runs 1 to 1000 times with a
  // strength of 0 to 1.
  const std::int32_t iterations = std::clamp(Iterations, 1, kMaxIterations);
  const double strength = Strength >= 0 ? std::min(Strength, 1.0) : 0;
  const std::size_t movers = w.Movers.size();
  // q_ holds every vertex, so vertices that do not move still pull on their moving neighbours from
  // their start positions.
  q_.assign(w.Start.begin(), w.Start.end());
  // Each pass first computes every mover from the previous pass's positions in next_, then writes
  // them all back, so the order of the movers does not affect the result.
  next_.resize(3 * movers);
  for (std::int32_t it = 0; it < iterations; ++it) {
    for (std::size_t i = 0; i < movers; ++i) {
      const std::int32_t v = w.Movers[i];
      const double* qv = q_.data() + 3 * static_cast<std::size_t>(v);
      double* out = next_.data() + 3 * i;
      out[0] = qv[0];
      out[1] = qv[1];
      out[2] = qv[2];
      const std::int32_t first = nb.First(v), end = nb.End(v);
      // An isolated vertex, or a border vertex when KeepBorders is set, keeps its position for
      // this pass.
      if (first == end || (KeepBorders && nb.OnBorder(v))) continue;
      double sx = 0, sy = 0, sz = 0;
      for (std::int32_t k = first; k < end; ++k) {
        const double* qu = q_.data() + 3 * static_cast<std::size_t>(nb.At(k));
        sx += qu[0];
        sy += qu[1];
        sz += qu[2];
      }
      const double count = end - first;
      const double f = strength * w.Weights[i];
      // With y = 0, a neighbour mean of 1, strength 0.5 and weight 1, y becomes 0.5. An X-locked
      // mover keeps its x coordinate.
      if (!w.XLocked[i]) out[0] = qv[0] + f * (sx / count - qv[0]);
      out[1] = qv[1] + f * (sy / count - qv[1]);
      out[2] = qv[2] + f * (sz / count - qv[2]);
    }
    for (std::size_t i = 0; i < movers; ++i) {
      double* qv = q_.data() + 3 * static_cast<std::size_t>(w.Movers[i]);
      qv[0] = next_[3 * i];
      qv[1] = next_[3 * i + 1];
      qv[2] = next_[3 * i + 2];
    }
  }
  // The displacement is the final position minus the start position, which MoveMover then adds to
  // Base.
  for (std::size_t i = 0; i < movers; ++i) {
    const std::size_t v = 3 * static_cast<std::size_t>(w.Movers[i]);
    for (std::size_t a = 0; a < 3; ++a) w.Moves[3 * i + a] = q_[v + a] - w.Start[v + a];
  }
}

void TSCSmooth::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  int column = 0;
  iterationsEdit_ = &CoordinateEdit(panel, 3, 8, column, "Iterations:", this, onChange);
  iterationsEdit_->SetDecimals(0);
  iterationsEdit_->SetStep(1);
  iterationsEdit_->SetRange(1, kMaxIterations);
  iterationsEdit_->SetValue(Iterations);
  // Each control is placed 5 units below the one above it.
  strengthEdit_ = &RatioEdit(panel, 3, iterationsEdit_->Bounds().Bottom() + 5, column,
                             "Strength:", this, onChange);
  strengthEdit_->SetRange(0, 1);
  strengthEdit_->SetValue(Strength);
  ICheckBox& box = panel.AddCheckBox(5, strengthEdit_->Bounds().Bottom() + 5, "Keep borders");
  TRect b = box.Bounds();
  b.Width = 100;
  box.SetBounds(b);
  box.SetChecked(KeepBorders);
  box.Tag = this;
  box.OnChange = onChange;
  keepBordersBox_ = &box;
}

void TSCSmooth::ControlChanged(IParamControl& sender) {
  // Before CreateControls or after ReleaseKind, no event is handled.
  if (!iterationsEdit_) return;
  if (&sender == iterationsEdit_) {
    if (iterationsEdit_->IsBlank() || !std::isfinite(iterationsEdit_->Value())) return;
    // The value is rounded and then clamped, so 2.6 gives 3 and 5000 gives 1000.
    const double v =
        std::clamp(std::round(iterationsEdit_->Value()), 1.0, static_cast<double>(kMaxIterations));
    Iterations = static_cast<std::int32_t>(v);
  } else if (&sender == strengthEdit_) {
    if (strengthEdit_->IsBlank() || !std::isfinite(strengthEdit_->Value())) return;
    Strength = std::clamp(strengthEdit_->Value(), 0.0, 1.0);
  } else if (&sender == keepBordersBox_) {
    KeepBorders = keepBordersBox_->Checked();
  } else {
    // A control this command did not create changes nothing and does not re-run Execute.
    return;
  }
  UpdateCaption();
  // A thousand iterations over a whole figure take a while.
  const TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
  Execute();
}

void TSCSmooth::ReleaseKind() {
  // Forgets the controls so that late events are ignored, and frees the per-mesh lists and scratch
  // arrays.
  iterationsEdit_ = strengthEdit_ = nullptr;
  keepBordersBox_ = nullptr;
  neighbours_.clear();
  neighbours_.shrink_to_fit();
  q_.clear();
  q_.shrink_to_fit();
  next_.clear();
  next_.shrink_to_fit();
}

}  // namespace tarvel

#include "commands/Brush.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stack/CommandFields.h"
#include "stack/MultiObjData.h"
#include "stack/ObjectRef.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

constexpr std::int32_t kPickVertexFlags = 3;  // shows the points and picks a vertex
// The smallest bytes of a stored stroke and of a stored dab.
constexpr std::size_t kStrokeBytes = 1 + 8 + 8 + 1 + 4 + 24;
constexpr std::size_t kDabBytes = 24;

bool Finite3(const double* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Why a stroke cannot be kept, or none.
const char* StrokeFault(const TBrushStroke& s) {
  if (static_cast<std::uint8_t>(s.Tool) >= kBrushToolCount) return "an unknown brush tool";
  if (!(s.Radius > 0) || !std::isfinite(s.Radius)) return "a brush radius that is not above 0";
  if (!std::isfinite(s.Strength)) return "a brush strength that is not a number";
  if (s.Dabs.size() % 3 != 0) return "a brush dab without three coordinates";
  for (std::size_t i = 0; i < s.Dabs.size(); i += 3)
    if (!Finite3(s.Dabs.data() + i)) return "a brush dab that is not a number";
  if (!Finite3(s.Drag.data())) return "a brush drag that is not a number";
  if (s.Tool == TBrushTool::Grab && s.Dabs.size() != 3)
    return "a grab stroke with other than one dab";
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grid

void TBrushGrid::Build(const double* p, const std::vector<std::int32_t>& vertices,
                       std::size_t vertexCount) {
  head_.clear();
  next_.assign(vertexCount, -1);
  prev_.assign(vertexCount, -1);
  cell_.assign(vertexCount, -1);
  if (vertices.empty()) return;
  double lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::numeric_limits<double>::max();
    hi[a] = std::numeric_limits<double>::lowest();
  }
  for (const std::int32_t v : vertices)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(a)]);
      hi[a] = std::max(hi[a], p[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(a)]);
    }
  const double longest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // About two cells per vertex at most: the longest side gets the cube root of that.
  const double perSide =
      std::max(1.0, std::ceil(std::cbrt(2.0 * static_cast<double>(vertices.size()))));
  const double size = longest > 0 ? longest / perSide : 1;
  inverse_ = 1 / size;
  std::size_t cells = 1;
  for (int a = 0; a < 3; ++a) {
    origin_[a] = lo[a];
    dims_[a] = static_cast<std::int32_t>(
        std::clamp(std::floor((hi[a] - lo[a]) * inverse_) + 1, 1.0, perSide + 1));
    cells *= static_cast<std::size_t>(dims_[a]);
  }
  head_.assign(cells, -1);
  for (const std::int32_t v : vertices) Moved(v, p + 3 * static_cast<std::size_t>(v));
}

std::int32_t TBrushGrid::Axis(double x, int a) const {
  const double c = std::floor((x - origin_[a]) * inverse_);
  if (!(c > 0)) return 0;  // also not a number
  return c >= dims_[a] - 1 ? dims_[a] - 1 : static_cast<std::int32_t>(c);
}

std::int32_t TBrushGrid::CellOf(const double* p) const {
  return (Axis(p[2], 2) * dims_[1] + Axis(p[1], 1)) * dims_[0] + Axis(p[0], 0);
}

void TBrushGrid::Moved(std::int32_t vertex, const double* p) {
  const auto v = static_cast<std::size_t>(vertex);
  const std::int32_t cell = CellOf(p);
  const std::int32_t was = cell_[v];
  if (cell == was) return;
  if (was >= 0) {
    if (prev_[v] >= 0)
      next_[static_cast<std::size_t>(prev_[v])] = next_[v];
    else
      head_[static_cast<std::size_t>(was)] = next_[v];
    if (next_[v] >= 0) prev_[static_cast<std::size_t>(next_[v])] = prev_[v];
  }
  cell_[v] = cell;
  prev_[v] = -1;
  next_[v] = head_[static_cast<std::size_t>(cell)];
  if (next_[v] >= 0) prev_[static_cast<std::size_t>(next_[v])] = vertex;
  head_[static_cast<std::size_t>(cell)] = vertex;
}

template <class F>
void TBrushGrid::Near(const double* c, double r, F&& f) const {
  if (head_.empty()) return;
  std::int32_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = Axis(c[a] - r, a);
    hi[a] = Axis(c[a] + r, a);
  }
  for (std::int32_t z = lo[2]; z <= hi[2]; ++z)
    for (std::int32_t y = lo[1]; y <= hi[1]; ++y)
      for (std::int32_t x = lo[0]; x <= hi[0]; ++x)
        for (std::int32_t v = head_[static_cast<std::size_t>((z * dims_[1] + y) * dims_[0] + x)];
             v >= 0; v = next_[static_cast<std::size_t>(v)])
          f(v);
}

// ---------------------------------------------------------------------------------------------
// Stored forms

TSCBrush::TSCBrush(TStackMng* manager) : TSCOrganic(manager, "Brush") {
  DisplayFlags = kPickVertexFlags;
}

TSCBrush::TSCBrush(TObjectStream& s) : TSCOrganic(s) {
  CaptionFormat = s.ReadString();
  MeshIndex = s.ReadInt32();
  MeshId = s.ReadInt32();
  MeshName = s.ReadString();
  std::int64_t at = s.Position();
  Amount = s.ReadDouble();
  if (!std::isfinite(Amount)) s.FailAt(at, "a brush amount that is not a number");
  const std::int32_t count = s.ReadCount(kStrokeBytes, "brush strokes");
  Strokes.resize(static_cast<std::size_t>(count));
  for (TBrushStroke& stroke : Strokes) {
    at = s.Position();
    stroke.Tool = static_cast<TBrushTool>(s.ReadByte());
    stroke.Radius = s.ReadDouble();
    stroke.Strength = s.ReadDouble();
    stroke.Symmetry = s.ReadBool();
    const std::int32_t dabs = s.ReadCount(kDabBytes, "brush dabs");
    stroke.Dabs.resize(3 * static_cast<std::size_t>(dabs));
    for (double& d : stroke.Dabs) d = s.ReadDouble();
    for (double& d : stroke.Drag) d = s.ReadDouble();
    if (const char* fault = StrokeFault(stroke)) s.FailAt(at, fault);
  }
}

void TSCBrush::Store(TObjectStream& s) const {
  TSCOrganic::Store(s);
  s.WriteString(CaptionFormat);
  s.WriteInt32(MeshIndex);
  s.WriteInt32(MeshId);
  s.WriteString(MeshName);
  s.WriteDouble(Amount);
  s.WriteInt32(static_cast<std::int32_t>(Strokes.size()));
  for (const TBrushStroke& stroke : Strokes) {
    s.WriteByte(static_cast<std::uint8_t>(stroke.Tool));
    s.WriteDouble(stroke.Radius);
    s.WriteDouble(stroke.Strength);
    s.WriteBool(stroke.Symmetry);
    s.WriteInt32(static_cast<std::int32_t>(stroke.Dabs.size() / 3));
    for (const double d : stroke.Dabs) s.WriteDouble(d);
    for (const double d : stroke.Drag) s.WriteDouble(d);
  }
}

void TSCBrush::Fields(ICommandFields& f) {
  f.Field("mesh", MeshName);
  f.Field("mesh-index", MeshIndex);
  f.Field("mesh-id", MeshId);
  f.Field("amount", Amount);
  f.Records(
      "strokes", Strokes.size(), [this](std::size_t n) { Strokes.assign(n, TBrushStroke()); },
      [this](ICommandFields& r, std::size_t i) {
        TBrushStroke& stroke = Strokes[i];
        std::uint8_t tool = static_cast<std::uint8_t>(stroke.Tool);
        r.Choice("tool", tool, kBrushToolNames);
        stroke.Tool = static_cast<TBrushTool>(tool);
        r.Field("radius", stroke.Radius);
        r.Field("strength", stroke.Strength);
        r.Field("symmetry", stroke.Symmetry);
        r.Points("dabs", stroke.Dabs);
        if (stroke.Tool == TBrushTool::Grab)
          r.Vector("drag", stroke.Drag[0], stroke.Drag[1], stroke.Drag[2]);
      });
  f.Field("caption-format", CaptionFormat);
  if (f.Reading()) {
    if (!std::isfinite(Amount)) Amount = 1;
    // A stroke that cannot be kept is left out rather than replayed.
    std::erase_if(Strokes, [](const TBrushStroke& s) { return StrokeFault(s) != nullptr; });
  }
}

void TSCBrush::UpdateCaption() {
  Caption = CaptionFormat + " " + std::to_string(Strokes.size()) +
            (Strokes.size() == 1 ? " stroke" : " strokes");
  if (Manager) Manager->UpdateCommandLine(*this);
}

// ---------------------------------------------------------------------------------------------
// The mesh

std::int32_t TSCBrush::FindMesh() const {
  TMultiObjData* live = Live();
  if (!live || live->MeshCount() == 0) return -1;
  auto* self = const_cast<TSCBrush*>(this);
  const TObjectRef ref{self->MeshIndex, self->MeshId, self->MeshName};
  if (TObjData* m = ref.At(live->Meshes)) return live->Meshes.IndexOf(m);
  if (TObjData* m = ref.ById(live->Meshes)) return live->Meshes.IndexOf(m);
  if (MeshName.empty() && MeshIndex < 0 && MeshId < 0) return 0;
  return -1;
}

void TSCBrush::Relink() {
  TMultiObjData* live = Live();
  if (!live) return;
  const TObjectRef ref{MeshIndex, MeshId, MeshName};
  if (MeshName.empty()) {
    if (live->MeshCount() > 0)
      ref.Link(live->Meshes, *live->Mesh(0));
    else
      ref.Unlink();
  } else if (TObjData* m = live->MeshByName(MeshName)) {
    ref.Link(live->Meshes, *m);
  } else {
    ref.Unlink();
  }
  UpdateCaption();
}

bool TSCBrush::TakesMesh(std::size_t index) const {
  return taken_ >= 0 && static_cast<std::size_t>(taken_) == index;
}

double TSCBrush::FigureHeight() const {
  TMultiObjData* live = Live();
  if (!live) return 1;
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  for (std::int32_t m = 0; m < live->MeshCount(); ++m)
    for (const TObjVertex& v : live->Mesh(m)->Vertices) {
      lo = std::min(lo, v.Y);
      hi = std::max(hi, v.Y);
    }
  return hi > lo ? hi - lo : 1;
}

void TSCBrush::Prepare() {
  if (TMultiObjData* live = Live()) live->UpdateVertexFlags();
  taken_ = FindMesh();
  // A new command belongs to the first mesh with a vertex taking part, else to the first one.
  if (taken_ >= 0 && MeshName.empty() && MeshIndex < 0 && MeshId < 0) {
    TMultiObjData* live = Live();
    for (std::int32_t m = 0; m < live->MeshCount(); ++m) {
      const TObjData& mesh = *live->Mesh(m);
      if (std::any_of(mesh.Vertices.begin(), mesh.Vertices.end(),
                      [](const TObjVertex& v) { return v.Selected || v.SoftWeight > 0; })) {
        taken_ = m;
        break;
      }
    }
    const TObjectRef ref{MeshIndex, MeshId, MeshName};
    ref.Link(live->Meshes, *live->Mesh(taken_));
    ref.Rename(*live->Mesh(taken_));
  }
  TSCOrganic::Prepare();
}

void TSCBrush::PrepareMesh(TOrganicMesh& w, std::size_t) {
  const std::size_t n = w.MoverOf.size();
  grid_.Build(w.Start.data(), w.Movers, n);
  faces_.Build(*w.Mesh);
  neighbours_.Build(*w.Mesh);
  p_.assign(w.Start.begin(), w.Start.end());
  moved_.assign(n, 0);
  touched_.clear();
}

void TSCBrush::ReleaseKind() {
  taken_ = -1;
  p_ = {};
  moved_ = {};
  touched_ = {};
  grid_ = {};
  faces_ = {};
  neighbours_ = {};
  hits_ = {};
  mirrored_ = {};
  moves_ = {};
  amountEdit_ = radiusEdit_ = strengthEdit_ = nullptr;
  countLine_ = nullptr;
  removeButton_ = addButton_ = nullptr;
  toolButtons_ = {};
  symmetryBox_ = nullptr;
  picked_ = -1;
}

// ---------------------------------------------------------------------------------------------
// The strokes

void TSCBrush::Gather(const TOrganicMesh& w, const double* c, double r,
                      std::vector<THit>& hits) const {
  hits.clear();
  const double* p = p_.data();
  grid_.Near(c, r, [&](std::int32_t v) {
    const double* q = p + 3 * static_cast<std::size_t>(v);
    const double dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
    const double t2 = (dx * dx + dy * dy + dz * dz) / (r * r);
    if (!(t2 < 1)) return;
    const std::int32_t mover = w.MoverOf[static_cast<std::size_t>(v)];
    const double a = w.Weights[static_cast<std::size_t>(mover)] * (1 - t2) * (1 - t2);
    if (a > 0) hits.push_back({v, mover, a});
  });
  // The cells list their vertices in the order they entered; the sums below are taken in
  // vertex order so that the result does not depend on the history of the cells.
  std::sort(hits.begin(), hits.end(),
            [](const THit& x, const THit& y) { return x.Vertex < y.Vertex; });
}

void TSCBrush::Normal(const TOrganicMesh& w, std::int32_t v, double* n) const {
  n[0] = n[1] = n[2] = 0;
  const auto& corners = w.Mesh->Faces.AllCorners();
  const std::size_t count = w.MoverOf.size();
  const double* p = p_.data();
  for (const std::int32_t fi : faces_.Of(v)) {
    const TObjFace& f = w.Mesh->Faces[fi];
    const TFaceVert* c = corners.data() + f.FirstCorner;
    double nx = 0, ny = 0, nz = 0;
    bool whole = true;
    for (std::int32_t k = 0; k < f.CornerCount; ++k) {
      const std::int32_t a = c[k].VertexIndex;
      const std::int32_t b = c[(k + 1) % f.CornerCount].VertexIndex;
      if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= count ||
          static_cast<std::size_t>(b) >= count) {
        whole = false;
        break;
      }
      const double* pa = p + 3 * static_cast<std::size_t>(a);
      const double* pb = p + 3 * static_cast<std::size_t>(b);
      nx += pa[1] * pb[2] - pa[2] * pb[1];
      ny += pa[2] * pb[0] - pa[0] * pb[2];
      nz += pa[0] * pb[1] - pa[1] * pb[0];
    }
    if (!whole) continue;
    n[0] += nx;
    n[1] += ny;
    n[2] += nz;
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0 && std::isfinite(length)) {
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  } else {
    n[0] = n[1] = n[2] = 0;  // a zero sum gives no move
  }
}

void TSCBrush::Apply(TOrganicMesh& w, const TBrushStroke& stroke, const double* c,
                     const double* drag, const std::vector<THit>& hits) {
  (void)c;
  if (hits.empty()) return;
  const double amount = std::isfinite(Amount) ? Amount : 0;
  const double ratio = std::min(1.0, std::fabs(amount * stroke.Strength));
  double* p = p_.data();
  // Every move of the dab is computed from the positions before it, then written at once.
  moves_.assign(3 * hits.size(), 0.0);
  double* d = moves_.data();
  switch (stroke.Tool) {
    case TBrushTool::Push: {
      const double f = amount * stroke.Strength;
      double n[3];
      for (std::size_t i = 0; i < hits.size(); ++i) {
        Normal(w, hits[i].Vertex, n);
        for (std::size_t a = 0; a < 3; ++a) d[3 * i + a] = f * hits[i].A * n[a];
      }
      break;
    }
    case TBrushTool::Smooth:
      for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::int32_t v = hits[i].Vertex;
        const std::int32_t first = neighbours_.First(v), end = neighbours_.End(v);
        if (first == end || neighbours_.OnBorder(v)) continue;
        double mean[3] = {0, 0, 0};
        for (std::int32_t k = first; k < end; ++k) {
          const double* q = p + 3 * static_cast<std::size_t>(neighbours_.At(k));
          for (std::size_t a = 0; a < 3; ++a) mean[a] += q[a];
        }
        const double* q = p + 3 * static_cast<std::size_t>(v);
        for (std::size_t a = 0; a < 3; ++a)
          d[3 * i + a] = ratio * hits[i].A * (mean[a] / (end - first) - q[a]);
      }
      break;
    case TBrushTool::Flatten: {
      double sa = 0, centre[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, n[3];
      for (const THit& h : hits) {
        const double* q = p + 3 * static_cast<std::size_t>(h.Vertex);
        Normal(w, h.Vertex, n);
        sa += h.A;
        for (std::size_t a = 0; a < 3; ++a) {
          centre[a] += h.A * q[a];
          normal[a] += h.A * n[a];
        }
      }
      const double length =
          std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      if (!(sa > 0) || !(length > 0) || !std::isfinite(length)) return;
      for (std::size_t a = 0; a < 3; ++a) {
        centre[a] /= sa;
        normal[a] /= length;
      }
      for (std::size_t i = 0; i < hits.size(); ++i) {
        const double* q = p + 3 * static_cast<std::size_t>(hits[i].Vertex);
        const double h = (q[0] - centre[0]) * normal[0] + (q[1] - centre[1]) * normal[1] +
                         (q[2] - centre[2]) * normal[2];
        for (std::size_t a = 0; a < 3; ++a) d[3 * i + a] = -ratio * hits[i].A * h * normal[a];
      }
      break;
    }
    case TBrushTool::Grab:
      for (std::size_t i = 0; i < hits.size(); ++i)
        for (std::size_t a = 0; a < 3; ++a) d[3 * i + a] = amount * hits[i].A * drag[a];
      break;
    case TBrushTool::Restore:
      for (std::size_t i = 0; i < hits.size(); ++i) {
        const std::size_t at = 3 * static_cast<std::size_t>(hits[i].Vertex);
        for (std::size_t a = 0; a < 3; ++a)
          d[3 * i + a] = ratio * hits[i].A * (w.Start[at + a] - p[at + a]);
      }
      break;
  }
  for (std::size_t i = 0; i < hits.size(); ++i) {
    double* q = p + 3 * static_cast<std::size_t>(hits[i].Vertex);
    // An X-locked vertex keeps its x.
    if (!w.XLocked[static_cast<std::size_t>(hits[i].Mover)]) q[0] += d[3 * i];
    q[1] += d[3 * i + 1];
    q[2] += d[3 * i + 2];
    grid_.Moved(hits[i].Vertex, q);
    if (!moved_[static_cast<std::size_t>(hits[i].Vertex)]) {
      moved_[static_cast<std::size_t>(hits[i].Vertex)] = 1;
      touched_.push_back(hits[i].Vertex);
    }
  }
}

void TSCBrush::ComputeMoves(TOrganicMesh& w, std::size_t) {
  // Back to the positions at Prepare: only the vertices the last run moved differ, and the
  // grid follows them.
  for (const std::int32_t v : touched_) {
    const std::size_t at = 3 * static_cast<std::size_t>(v);
    for (std::size_t a = 0; a < 3; ++a) p_[at + a] = w.Start[at + a];
    grid_.Moved(v, p_.data() + at);
    moved_[static_cast<std::size_t>(v)] = 0;
  }
  touched_.clear();
  for (const TBrushStroke& stroke : Strokes) {
    if (StrokeFault(stroke)) continue;
    const double r = stroke.Radius;
    for (std::size_t k = 0; k + 2 < stroke.Dabs.size(); k += 3) {
      const double* c = stroke.Dabs.data() + k;
      const double mc[3] = {-c[0], c[1], c[2]};
      const double* g = stroke.Drag.data();
      const double mg[3] = {-g[0], g[1], g[2]};
      if (stroke.Tool == TBrushTool::Grab) {
        // Both copies weigh the vertices on the positions at the start of the stroke.
        Gather(w, c, r, hits_);
        if (stroke.Symmetry) Gather(w, mc, r, mirrored_);
        Apply(w, stroke, c, g, hits_);
        if (stroke.Symmetry) Apply(w, stroke, mc, mg, mirrored_);
        continue;
      }
      Gather(w, c, r, hits_);
      Apply(w, stroke, c, g, hits_);
      if (!stroke.Symmetry) continue;
      Gather(w, mc, r, hits_);
      Apply(w, stroke, mc, mg, hits_);
    }
  }
  std::fill(w.Moves.begin(), w.Moves.end(), 0.0);
  for (const std::int32_t v : touched_) {
    const std::size_t at = 3 * static_cast<std::size_t>(v);
    const std::size_t i = 3 * static_cast<std::size_t>(w.MoverOf[static_cast<std::size_t>(v)]);
    for (std::size_t a = 0; a < 3; ++a) w.Moves[i + a] = p_[at + a] - w.Start[at + a];
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

void TSCBrush::Changed() {
  UpdateCaption();
  ShowCount();
  const TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
  Execute();
}

void TSCBrush::AddStroke(const double (&from)[3], const double (&to)[3]) {
  const double height = FigureHeight();
  TBrushStroke stroke;
  stroke.Tool = NewTool;
  stroke.Radius = NewRadius > 0 ? NewRadius : DefaultRadius(height);
  stroke.Strength = NewStrength != 0 ? NewStrength : DefaultStrength(NewTool, height);
  stroke.Symmetry = NewSymmetry;
  if (NewTool == TBrushTool::Grab) {
    stroke.Dabs.assign(from, from + 3);
    for (std::size_t a = 0; a < 3; ++a) stroke.Drag[a] = to[a] - from[a];
  } else {
    const double length =
        std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                  (to[2] - from[2]) * (to[2] - from[2]));
    const auto steps =
        static_cast<std::size_t>(std::min(10000.0, std::ceil(length / (0.25 * stroke.Radius))));
    for (std::size_t k = 0; k <= steps; ++k) {
      const double t = steps ? static_cast<double>(k) / static_cast<double>(steps) : 0;
      for (std::size_t a = 0; a < 3; ++a) stroke.Dabs.push_back(from[a] + t * (to[a] - from[a]));
    }
  }
  if (StrokeFault(stroke)) return;
  Strokes.push_back(std::move(stroke));
  Changed();
}

bool TSCBrush::RemoveLastStroke() {
  if (Strokes.empty()) return false;
  Strokes.pop_back();
  Changed();
  return true;
}

bool TSCBrush::PickVertex(TObjVertex& vertex) {
  if (!addButton_ || picked_ == -2) return false;
  const TBaseVertex& p =
      vertex.ShapedLink ? *vertex.ShapedLink : static_cast<const TBaseVertex&>(vertex);
  if (picked_ < 0) {
    from_[0] = p.X;
    from_[1] = p.Y;
    from_[2] = p.Z;
    picked_ = 1;
    ShowCount();
    return true;
  }
  const double to[3] = {p.X, p.Y, p.Z};
  picked_ = -1;
  AddStroke(from_, to);
  return true;
}

void TSCBrush::ShowCount() {
  if (countLine_) {
    std::string text = std::to_string(Strokes.size()) + " strokes";
    if (picked_ == 1) text += "; pick the end of the new stroke";
    countLine_->SetText(text);
  }
  if (removeButton_) removeButton_->SetEnabled(!Strokes.empty());
}

void TSCBrush::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  const double height = FigureHeight();
  int column = 0;
  amountEdit_ = &RatioEdit(panel, 3, 8, column, "Amount:", this, onChange);
  amountEdit_->SetRange(-100, 100);
  amountEdit_->SetValue(Amount);
  int top = amountEdit_->Bounds().Bottom() + 5;
  countLine_ = &panel.AddTextLine({5, top, 200, panel.LabelHeight()}, "");
  top += panel.LabelHeight() + 5;
  removeButton_ = &panel.AddButton({5, top, 140, 25}, "Remove last stroke");
  removeButton_->Tag = this;
  removeButton_->OnChange = onChange;
  top += 30;
  panel.AddLabel(5, top, "New stroke:");
  top += panel.LabelHeight() + 3;
  for (std::uint8_t t = 0; t < kBrushToolCount; ++t) {
    IRadioButton& b =
        panel.AddRadioButton(5 + 70 * (t % 3), top + 22 * (t / 3), kBrushToolNames[t], 1);
    b.SetChecked(t == static_cast<std::uint8_t>(NewTool));
    b.Tag = this;
    b.OnChange = onChange;
    toolButtons_[t] = &b;
  }
  top += 50;
  radiusEdit_ = &CoordinateEdit(panel, 3, top, column, "Radius:", this, onChange);
  radiusEdit_->SetValue(NewRadius > 0 ? NewRadius : DefaultRadius(height));
  strengthEdit_ = &CoordinateEdit(panel, 3, radiusEdit_->Bounds().Bottom() + 5, column,
                                  "Strength:", this, onChange);
  strengthEdit_->SetValue(NewStrength != 0 ? NewStrength : DefaultStrength(NewTool, height));
  ICheckBox& box = panel.AddCheckBox(5, strengthEdit_->Bounds().Bottom() + 5, "Symmetry");
  TRect b = box.Bounds();
  b.Width = 100;
  box.SetBounds(b);
  box.SetChecked(NewSymmetry);
  box.Tag = this;
  box.OnChange = onChange;
  symmetryBox_ = &box;
  addButton_ = &panel.AddButton({5, b.Bottom() + 5, 140, 25}, "Add stroke");
  addButton_->Tag = this;
  addButton_->OnChange = onChange;
  picked_ = -2;  // picks wait for "Add stroke"
  ShowCount();
}

void TSCBrush::ControlChanged(IParamControl& sender) {
  if (!amountEdit_) return;
  if (&sender == amountEdit_) {
    if (amountEdit_->IsBlank() || !std::isfinite(amountEdit_->Value())) return;
    Amount = amountEdit_->Value();
    Changed();
  } else if (&sender == removeButton_) {
    RemoveLastStroke();
  } else if (&sender == addButton_) {
    picked_ = -1;  // the next two picked vertices
    ShowCount();
  } else if (&sender == radiusEdit_) {
    if (!radiusEdit_->IsBlank() && radiusEdit_->Value() > 0 && std::isfinite(radiusEdit_->Value()))
      NewRadius = radiusEdit_->Value();
  } else if (&sender == strengthEdit_) {
    if (!strengthEdit_->IsBlank() && std::isfinite(strengthEdit_->Value()))
      NewStrength = strengthEdit_->Value();
  } else if (&sender == symmetryBox_) {
    NewSymmetry = symmetryBox_->Checked();
  } else {
    for (std::uint8_t t = 0; t < kBrushToolCount; ++t)
      if (&sender == toolButtons_[t] && toolButtons_[t]->Checked()) {
        NewTool = static_cast<TBrushTool>(t);
        // The strength of the new tool's kind, unless one was typed.
        if (strengthEdit_ && NewStrength == 0)
          strengthEdit_->SetValue(DefaultStrength(NewTool, FigureHeight()));
      }
  }
}

}  // namespace tarvel

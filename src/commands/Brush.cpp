/*
 * Implements a sculpting command that keeps a list of brush strokes and replays them onto one
 * mesh. TBrushGrid is a uniform grid of per-cell linked lists; it finds the vertices near a dab
 * and follows them as they move. Prepare picks the mesh, and PrepareMesh builds the grid and the
 * face caches from the start positions. Each ComputeMoves resets the vertices the last run moved,
 * replays every stroke dab by dab through Gather and Apply, and reports the changed movers with
 * their offsets. The stream constructor, Store and Fields keep the stored form, while the editing
 * methods add or remove strokes and run the command again.
 */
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
// A dab is three doubles. A stroke's smallest size counts its tool byte, radius, strength,
// symmetry byte, dab count and three drag doubles, in the order the stream constructor reads them.
constexpr std::size_t kDabBytes = 24;

bool Finite3(const double* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Why a stroke cannot be kept, and the key of the offending value; no key when it can.
struct TStrokeFault {
  // Key stays null when the stroke can be kept; callers test Key, not Why.
  const char* Key = nullptr;
  const char* Why = nullptr;
};

// The checks run in order and the first failure is returned. !(Radius > 0) also catches
// not-a-number. A Grab stroke needs exactly one dab, that is three numbers, while the other tools
// take any number of dabs, none included. Drag is checked for every tool.
TStrokeFault StrokeFault(const TBrushStroke& s) {
  if (static_cast<std::uint8_t>(s.Tool) >= kBrushToolCount)
    return {"tool", "an unknown brush tool"};
  if (!(s.Radius > 0) || !std::isfinite(s.Radius))
    return {"radius", "a brush radius that is not above 0"};
  if (!std::isfinite(s.Strength)) return {"strength", "a brush strength that is not a number"};
  if (s.Dabs.size() % 3 != 0) return {"dabs", "a brush dab without three coordinates"};
  for (std::size_t i = 0; i < s.Dabs.size(); i += 3)
    if (!Finite3(s.Dabs.data() + i)) return {"dabs", "a brush dab that is not a number"};
  if (!Finite3(s.Drag.data())) return {"drag", "a brush drag that is not a number"};
  if (s.Tool == TBrushTool::Grab && s.Dabs.size() != 3)
    return {"dabs", "a grab stroke with other than one dab"};
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grid

void TBrushGrid::Build(const double* p, const std::vector<std::int32_t>& vertices,
                       std::size_t vertexCount) {
  head_.clear();
  // The per-vertex arrays cover every vertex index, not only the listed ones; a cell of -1 marks a
  // vertex that is not in the grid.
  next_.assign(vertexCount, -1);
  prev_.assign(vertexCount, -1);
  cell_.assign(vertexCount, -1);
  // With no vertices head_ stays empty, and Near then finds nothing.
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
  // Example: 1000 vertices give ceil(cbrt(2000)) = 13 cells on the longest side, each a thirteenth
  // of that side. When all vertices share one point, the cell size falls back to 1.
  const double size = longest > 0 ? longest / perSide : 1;
  inverse_ = 1 / size;
  std::size_t cells = 1;
  for (int a = 0; a < 3; ++a) {
    origin_[a] = lo[a];
    // Each axis gets floor(extent / size) + 1 cells. The longest side, whose extent is exactly 13
    // cells in the example, gets 14, and a flat axis gets 1; the clamp bounds the rounding.
    dims_[a] = static_cast<std::int32_t>(
        std::clamp(std::floor((hi[a] - lo[a]) * inverse_) + 1, 1.0, perSide + 1));
    cells *= static_cast<std::size_t>(dims_[a]);
  }
  head_.assign(cells, -1);
  // Every cell_ is -1 here, so Moved inserts each listed vertex.
  for (const std::int32_t v : vertices) Moved(v, p + 3 * static_cast<std::size_t>(v));
}

// Positions outside the box fall into the border cells; these come from vertices moved by strokes
// or from a dab's reach. Not-a-number goes to cell 0.
std::int32_t TBrushGrid::Axis(double x, int a) const {
  const double c = std::floor((x - origin_[a]) * inverse_);
  if (!(c > 0)) return 0;  // also not a number
  return c >= dims_[a] - 1 ? dims_[a] - 1 : static_cast<std::int32_t>(c);
}

std::int32_t TBrushGrid::CellOf(const double* p) const {
  // x varies fastest, then y, then z.
  return (Axis(p[2], 2) * dims_[1] + Axis(p[1], 1)) * dims_[0] + Axis(p[0], 0);
}

// Each cell holds a doubly linked list through next_ and prev_, with its first vertex in head_. A
// move unlinks the vertex from its old cell and pushes it on the front of the new one; a move
// within the same cell changes nothing.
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

// Reads in exactly the order Store writes; the base class reads its part first.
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
    // A stroke that StrokeFault refuses fails the whole read at the position where that stroke
    // began.
    if (const TStrokeFault fault = StrokeFault(stroke); fault.Key) s.FailAt(at, fault.Why);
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
    // The count of dabs, not of doubles: Dabs holds three doubles per dab.
    s.WriteInt32(static_cast<std::int32_t>(stroke.Dabs.size() / 3));
    for (const double d : stroke.Dabs) s.WriteDouble(d);
    for (const double d : stroke.Drag) s.WriteDouble(d);
  }
}

// One method serves both directions: ICommandFields either fills the fields or takes them, as
// Reading() tells.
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
        // Only a Grab stroke exchanges its drag; the other tools keep whatever a new TBrushStroke
        // holds.
        if (stroke.Tool == TBrushTool::Grab)
          r.Vector("drag", stroke.Drag[0], stroke.Drag[1], stroke.Drag[2]);
        // The checks run only when reading, where the reader may refuse the stroke by its key.
        if (!r.Reading()) return;
        if (const TStrokeFault fault = StrokeFault(stroke); fault.Key)
          r.Refuse(fault.Key, fault.Why);
      });
  f.Field("caption-format", CaptionFormat);
  if (f.Reading()) {
    // A non-finite amount read in becomes 1.
    if (!std::isfinite(Amount)) Amount = 1;
    // A reader that does not refuse it leaves out a stroke that cannot be kept.
    std::erase_if(Strokes, [](const TBrushStroke& s) { return StrokeFault(s).Key != nullptr; });
  }
}

namespace {
// "1 stroke", "12 strokes".
std::string StrokeCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " stroke" : " strokes");
}
}  // namespace

void TSCBrush::UpdateCaption() {
  // With CaptionFormat "Brush" and three strokes, the caption reads "Brush 3 strokes".
  Caption = CaptionFormat + " " + StrokeCount(Strokes.size());
  if (Manager) Manager->UpdateCommandLine(*this);
}

// ---------------------------------------------------------------------------------------------
// The mesh

std::int32_t TSCBrush::FindMesh() const {
  // The stored reference is tried by its index, then by its id, and a command with no reference at
  // all takes mesh 0. The result is an index into the live meshes, or -1.
  TMultiObjData* live = Live();
  if (!live || live->MeshCount() == 0) return -1;
  auto* self = const_cast<TSCBrush*>(this);
  const TObjectRef ref{self->MeshIndex, self->MeshId, self->MeshName};
  if (TObjData* m = ref.At(live->Meshes)) return live->Meshes.IndexOf(m);
  if (TObjData* m = ref.ById(live->Meshes)) return live->Meshes.IndexOf(m);
  if (MeshName.empty() && MeshIndex < 0 && MeshId < 0) return 0;
  return -1;
}

// Links by name only: an empty name means mesh 0 and an unknown name unlinks. The caption is
// refreshed either way.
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

// The height of all meshes together along Y. It is 1 when there is no live data, no vertex or no
// height, so the defaults derived from it are never given 0.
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
  // Vertex flags are brought up to date before the selection test below reads them.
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
    // Linking and renaming write the chosen mesh into the command's own index, id and name, so a
    // later Prepare no longer treats the command as new.
    const TObjectRef ref{MeshIndex, MeshId, MeshName};
    ref.Link(live->Meshes, *live->Mesh(taken_));
    ref.Rename(*live->Mesh(taken_));
  }
  TSCOrganic::Prepare();
}

void TSCBrush::PrepareMesh(TOrganicMesh& w, std::size_t) {
  // MoverOf has an entry for each vertex of the mesh, so n is its vertex count; the grid holds
  // only the movers, at their start positions.
  const std::size_t n = w.MoverOf.size();
  grid_.Build(w.Start.data(), w.Movers, n);
  faces_.Build(*w.Mesh);
  const auto faces = static_cast<std::size_t>(w.Mesh->Faces.Count());
  faceDab_.assign(faces, 0);
  // faceDab_ is zeroed and dab_ starts at 0. Apply raises dab_ before its first Normal, so every
  // face stamp mismatches and each face is computed afresh.
  dab_ = 0;
  // Written before read, face by face and vertex by vertex: only what the strokes reach is
  // ever touched.
  faceNewell_ = std::make_unique_for_overwrite<double[]>(3 * faces);
  p_ = std::make_unique_for_overwrite<double[]>(3 * n);
  moved_.assign(n, kUnmoved);
  touched_.clear();
  previous_.clear();
}

void TSCBrush::ReleaseKind() {
  // Frees every buffer and control pointer; picked_ -1 leaves no half-picked stroke.
  taken_ = -1;
  p_ = {};
  moved_ = {};
  touched_ = {};
  previous_ = {};
  grid_ = {};
  faces_ = {};
  faceDab_ = {};
  faceNewell_ = {};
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
  grid_.Near(c, r, [&](std::int32_t v) {
    const double* q = Pos(w, v);
    const double dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
    // t2 is the squared distance over r squared, and the weight is the mover's weight times (1 -
    // t2)^2. For example, distance 1 with r = 2 gives t2 = 0.25 and 0.5625 times the weight. A
    // point at or beyond r, a not-a-number and a zero weight add no hit.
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

// The sum of the Newell vectors of the faces around v, made unit length. A Newell vector's length
// grows with its face's area, so larger faces weigh more.
void TSCBrush::Normal(const TOrganicMesh& w, std::int32_t v, double* n) {
  n[0] = n[1] = n[2] = 0;
  const auto& corners = w.Mesh->Faces.AllCorners();
  const std::size_t count = w.MoverOf.size();
  // Each face's Newell vector is computed once per dab, for the first of its corners asked.
  for (const std::int32_t fi : faces_.Of(v)) {
    const auto f = static_cast<std::size_t>(fi);
    double* newell = faceNewell_.get() + 3 * f;
    // The stamp keeps a face computed once per dab; in the next dab, when positions may have
    // moved, it is computed again.
    if (faceDab_[f] != dab_) {
      faceDab_[f] = dab_;
      // A face with a corner outside the mesh counts as none.
      if (!NewellVector(
              w.Mesh->Faces[fi], corners.data(), count, [&](std::int32_t u) { return Pos(w, u); },
              newell))
        newell[0] = newell[1] = newell[2] = 0;
    }
    n[0] += newell[0];
    n[1] += newell[1];
    n[2] += newell[2];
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

bool TSCBrush::NeighbourMean(const TOrganicMesh& w, std::int32_t v, double* mean) {
  // The vertices joined to v by an edge of one of its faces, each with the number of faces
  // the edge is part of; an edge of exactly one face puts v on an open border.
  near_.clear();
  const auto& corners = w.Mesh->Faces.AllCorners();
  const std::size_t count = w.MoverOf.size();
  std::int32_t previous = -1;
  for (const std::int32_t fi : faces_.Of(v)) {
    if (fi == previous) continue;  // a face that holds v twice is listed twice
    previous = fi;
    const TObjFace& f = w.Mesh->Faces[fi];
    const TFaceVert* c = corners.data() + f.FirstCorner;
    for (std::int32_t k = 0; k < f.CornerCount; ++k) {
      const std::int32_t a = c[k].VertexIndex;
      // Corner k and the next one, wrapping to the first, form an edge. Only edges with v at one
      // end and both indices inside the mesh count.
      const std::int32_t b = c[(k + 1) % f.CornerCount].VertexIndex;
      if (a == b || a < 0 || b < 0 || static_cast<std::size_t>(a) >= count ||
          static_cast<std::size_t>(b) >= count || (a != v && b != v))
        continue;
      const std::int32_t u = a == v ? b : a;
      auto it = std::find_if(
          near_.begin(), near_.end(),
          [u](const std::pair<std::int32_t, std::int32_t>& e) { return e.first == u; });
      if (it == near_.end())
        near_.emplace_back(u, 1);
      else
        ++it->second;
    }
  }
  if (near_.empty()) return false;
  mean[0] = mean[1] = mean[2] = 0;
  for (const auto& [u, uses] : near_) {
    // A neighbour seen through just one face puts v on a border, and Smooth then leaves v where it
    // is. An inner vertex of a closed surface sees each neighbour twice.
    if (uses == 1) return false;
    const double* q = Pos(w, u);
    for (std::size_t a = 0; a < 3; ++a) mean[a] += q[a];
  }
  // The mean is unweighted over the distinct neighbours.
  for (std::size_t a = 0; a < 3; ++a) mean[a] /= static_cast<double>(near_.size());
  return true;
}

void TSCBrush::Apply(TOrganicMesh& w, const TBrushStroke& stroke, const double* drag,
                     const std::vector<THit>& hits) {
  if (hits.empty()) return;
  ++dab_;
  const double amount = std::isfinite(Amount) ? Amount : 0;
  // ratio caps |Amount × Strength| at 1 for the tools that pull toward a target, so a vertex never
  // passes it: Amount 2 and Strength 0.8 give 1.6, which is used as 1. Push uses the signed
  // product uncapped, and Grab uses the amount alone with the drag.
  const double ratio = std::min(1.0, std::fabs(amount * stroke.Strength));
  // Every move of the dab is computed from the positions before it, then written at once.
  moves_.assign(3 * hits.size(), 0.0);
  double* d = moves_.data();
  switch (stroke.Tool) {
    case TBrushTool::Push: {
      // Push moves each vertex along its normal by Amount × Strength × its weight; a negative
      // product moves it the other way.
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
        double mean[3];
        if (!NeighbourMean(w, hits[i].Vertex, mean)) continue;
        const double* q = Pos(w, hits[i].Vertex);
        for (std::size_t a = 0; a < 3; ++a) d[3 * i + a] = ratio * hits[i].A * (mean[a] - q[a]);
      }
      break;
    case TBrushTool::Flatten: {
      // Flatten fits a plane through the weighted mean position and the weighted mean normal of
      // the hit vertices. It then moves each vertex toward that plane, along the normal, by ratio
      // × weight × its height above the plane.
      double sa = 0, centre[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, n[3];
      for (const THit& h : hits) {
        const double* q = Pos(w, h.Vertex);
        Normal(w, h.Vertex, n);
        sa += h.A;
        for (std::size_t a = 0; a < 3; ++a) {
          centre[a] += h.A * q[a];
          normal[a] += h.A * n[a];
        }
      }
      const double length =
          std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
      // No weight or a zero normal sum gives no plane, and the dab moves nothing.
      if (!(sa > 0) || !(length > 0) || !std::isfinite(length)) return;
      for (std::size_t a = 0; a < 3; ++a) {
        centre[a] /= sa;
        normal[a] /= length;
      }
      for (std::size_t i = 0; i < hits.size(); ++i) {
        const double* q = Pos(w, hits[i].Vertex);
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
        const double* q = Pos(w, hits[i].Vertex);
        for (std::size_t a = 0; a < 3; ++a)
          d[3 * i + a] = ratio * hits[i].A * (w.Start[at + a] - q[a]);
      }
      break;
  }
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const auto v = static_cast<std::size_t>(hits[i].Vertex);
    double* q = p_.get() + 3 * v;
    // p_ is not cleared between runs; moved_ == kMovedNow marks the entries that are valid for
    // this run.
    if (moved_[v] != kMovedNow) {
      // The first move of this run starts from the position at Prepare.
      touched_.push_back(hits[i].Vertex);
      moved_[v] = kMovedNow;
      for (std::size_t a = 0; a < 3; ++a) q[a] = w.Start[3 * v + a];
    }
    // An X-locked vertex keeps its x.
    if (!w.XLocked[static_cast<std::size_t>(hits[i].Mover)]) q[0] += d[3 * i];
    q[1] += d[3 * i + 1];
    q[2] += d[3 * i + 2];
    // The grid follows the move, so later dabs gather the vertex where it now is.
    grid_.Moved(hits[i].Vertex, q);
  }
}

void TSCBrush::ComputeMoves(TOrganicMesh& w, std::size_t) {
  // Back to the positions at Prepare: only the vertices the last run moved differ, and the
  // grid follows them. They stay listed as changed until this run is done.
  std::swap(previous_, touched_);
  touched_.clear();
  for (const std::int32_t v : previous_) {
    // p_ keeps their old positions; kMovedBefore makes their next first move reload them from
    // Start.
    moved_[static_cast<std::size_t>(v)] = kMovedBefore;
    grid_.Moved(v, w.Start.data() + 3 * static_cast<std::size_t>(v));
  }
  for (const TBrushStroke& stroke : Strokes) {
    if (StrokeFault(stroke).Key) continue;
    const double r = stroke.Radius;
    // k + 2 < size skips a trailing partial dab.
    for (std::size_t k = 0; k + 2 < stroke.Dabs.size(); k += 3) {
      const double* c = stroke.Dabs.data() + k;
      // The mirror dab and drag flip x, reflecting across x = 0.
      const double mc[3] = {-c[0], c[1], c[2]};
      const double* g = stroke.Drag.data();
      const double mg[3] = {-g[0], g[1], g[2]};
      if (stroke.Tool == TBrushTool::Grab) {
        // Both copies weigh the vertices on the positions at the start of the stroke.
        Gather(w, c, r, hits_);
        if (stroke.Symmetry) Gather(w, mc, r, mirrored_);
        Apply(w, stroke, g, hits_);
        if (stroke.Symmetry) Apply(w, stroke, mg, mirrored_);
        continue;
      }
      // Unlike Grab, the mirror copy gathers after the first copy has moved the vertices, so a dab
      // near x = 0 can move a vertex twice.
      Gather(w, c, r, hits_);
      Apply(w, stroke, g, hits_);
      if (!stroke.Symmetry) continue;
      Gather(w, mc, r, hits_);
      Apply(w, stroke, mg, hits_);
    }
  }
  // The changed movers, ascending: those this run moved and those the last one moved and this
  // one not, which go back to where they were.
  w.Changed.clear();
  // A vertex moved last run but not this one still reads kMovedBefore. One moved again reads
  // kMovedNow and comes from touched_, so no mover is listed twice.
  for (const std::int32_t v : previous_)
    if (moved_[static_cast<std::size_t>(v)] == kMovedBefore)
      w.Changed.push_back(w.MoverOf[static_cast<std::size_t>(v)]);
  for (const std::int32_t v : touched_) w.Changed.push_back(w.MoverOf[static_cast<std::size_t>(v)]);
  std::sort(w.Changed.begin(), w.Changed.end());
  w.ChangedMoves.resize(3 * w.Changed.size());
  for (std::size_t k = 0; k < w.Changed.size(); ++k) {
    // Movers maps each changed mover back to its vertex.
    const auto v = static_cast<std::size_t>(w.Movers[static_cast<std::size_t>(w.Changed[k])]);
    double* d = w.ChangedMoves.data() + 3 * k;
    if (moved_[v] == kMovedNow) {
      for (std::size_t a = 0; a < 3; ++a) d[a] = p_[3 * v + a] - w.Start[3 * v + a];
    } else {
      // A vertex sent back to its start moves by zero and is unmarked for the next run.
      moved_[v] = kUnmoved;
      d[0] = d[1] = d[2] = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Editing

void TSCBrush::Changed() {
  // The caption and count are refreshed, then the whole command runs again under the wait cursor.
  UpdateCaption();
  ShowCount();
  const TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
  Execute();
}

void TSCBrush::AddStroke(const double (&from)[3], const double (&to)[3]) {
  const double height = FigureHeight();
  TBrushStroke stroke;
  stroke.Tool = NewTool;
  // A radius of zero or less, or a strength of exactly 0, means the default for the figure's
  // height.
  stroke.Radius = NewRadius > 0 ? NewRadius : DefaultRadius(height);
  stroke.Strength = NewStrength != 0 ? NewStrength : DefaultStrength(NewTool, height);
  stroke.Symmetry = NewSymmetry;
  // A Grab stroke keeps one dab at the start and a drag from start to end.
  if (NewTool == TBrushTool::Grab) {
    stroke.Dabs.assign(from, from + 3);
    for (std::size_t a = 0; a < 3; ++a) stroke.Drag[a] = to[a] - from[a];
  } else {
    const double length =
        std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                  (to[2] - from[2]) * (to[2] - from[2]));
    // Dabs fall every quarter radius, with at most 10000 steps. Length 1 and radius 0.2 give 20
    // steps, hence 21 dabs including both ends; a zero length gives one dab.
    const auto steps =
        static_cast<std::size_t>(std::min(10000.0, std::ceil(length / (0.25 * stroke.Radius))));
    for (std::size_t k = 0; k <= steps; ++k) {
      const double t = steps ? static_cast<double>(k) / static_cast<double>(steps) : 0;
      for (std::size_t a = 0; a < 3; ++a) stroke.Dabs.push_back(from[a] + t * (to[a] - from[a]));
    }
  }
  // A stroke that StrokeFault refuses is dropped without a word.
  if (StrokeFault(stroke).Key) return;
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
  // picked_ is -2 until "Add stroke" is pressed, -1 while waiting for the start and 1 while
  // waiting for the end. Without controls nothing is picked.
  if (!addButton_ || picked_ == -2) return false;
  // A vertex with a ShapedLink is taken at that linked position.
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
  // picked_ returns to -1 before the stroke is added, so the next pick starts another stroke.
  picked_ = -1;
  AddStroke(from_, to);
  return true;
}

void TSCBrush::ShowCount() {
  if (countLine_) {
    std::string text = StrokeCount(Strokes.size());
    if (picked_ == 1) text += "; pick the end of the new stroke";
    countLine_->SetText(text);
  }
  // Remove is enabled only while strokes remain.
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
    // Three tool buttons per row, 70 pixels apart, with rows 22 pixels apart.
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

// Only the amount runs the command again. The new-stroke settings are stored and take effect at
// the next AddStroke. A blank or invalid value is ignored, leaving the last good one.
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
    // A strength of 0 is stored as typed, and AddStroke then falls back to the default.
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

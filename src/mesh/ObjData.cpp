/*
 * Keeps the state of a loaded mesh consistent: vertex colours, per-face corner lists, groups with
 * sorted vertex lists and per-material entries, and lookups by id and by name. Groups and
 * materials set face flags (selected, shown, editable), and UpdateVertexFlags then folds those
 * into every vertex and recolours it. Two pieces of state are shared: a process-wide table of kept
 * colours and a per-thread id generator. Rebuilding and VertexFlagsDeferred let a caller make many
 * face changes and recompute the vertex flags only once at the end.
 */
#include "mesh/ObjData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <unordered_map>

#include "mesh/ViewModes.h"

namespace tarvel {

namespace {

// One generator per thread, so that workers that each read their own figures draw their ids
// independently and, once seeded, repeatably.
std::mt19937& IdGenerator() {
  // Each thread's generator is seeded once from random_device on first use; SeedRandomIds reseeds
  // only the calling thread's generator.
  thread_local std::mt19937 gen{std::random_device{}()};
  return gen;
}

}  // namespace

// The low byte becomes the first component, the next byte the second and the third byte the third,
// each scaled to 0..1; the top byte is ignored and alpha is 1. Example: 0x00800040 gives {64/255 ≈
// 0.251, 0, 128/255 ≈ 0.502, 1}.
TColorVector ColorVectorOf(std::int32_t colorValue) {
  return {static_cast<float>(colorValue & 0xFF) / 255.0f,
          static_cast<float>((colorValue >> 8) & 0xFF) / 255.0f,
          static_cast<float>((colorValue >> 16) & 0xFF) / 255.0f, 1.0f};
}

// Function-local statics are built once, on the first call, and are shared by every caller
// afterwards.
const TColorVector& SelectedVertexColour() {
  static const TColorVector c = ColorVectorOf(RGBValue(128, 0, 128));
  return c;
}
const TColorVector& PlainVertexColour() {
  static const TColorVector c = ColorVectorOf(RGBValue(255, 0, 128));
  return c;
}
const TColorVector& FarVertexColour() {
  static const TColorVector c = ColorVectorOf(RGBValue(255, 157, 255));
  return c;
}

// The distribution spans 0..2147483636, and adding 1 gives ids in 1..2147483637, so an id is never
// zero or negative.
std::int32_t RandomId() {
  std::uniform_int_distribution<std::int32_t> below(0, 2147483637 - 1);
  return below(IdGenerator()) + 1;
}
void SeedRandomIds(std::uint32_t seed) { IdGenerator().seed(seed); }

// Compares case-insensitively for ASCII letters only. Bytes outside A–Z, including any byte of 128
// or more, must match exactly, and strings of different length never match. Example: "Ab" and "aB"
// match.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Vertices and points

void TObjVertex::SetSelected(bool selected) {
  Selected = selected;
  UpdateColour();
}

void TObjVertex::SetSoftWeight(float weight) {
  SoftWeight = weight;
  UpdateColour();
}

namespace {

// The colours kept apart from the vertices: each distinct colour once, for the whole process.
class TKeptColours {
 public:
  // The key is the raw bits of the four floats, so 0.0 and -0.0 are separate entries. try_emplace
  // offers the current table size as the index, and only a new key is appended, so that index is
  // the new colour's position. Entries are never removed, so an index stays valid for the whole
  // process. The mutex lets several threads call Keep and At.
  std::uint32_t Keep(const TColorVector& c) {
    const std::array<std::uint32_t, 4> key = std::bit_cast<std::array<std::uint32_t, 4>>(c);
    const std::lock_guard lock(mutex_);
    const auto [it, added] = positions_.try_emplace(key, static_cast<std::uint32_t>(kept_.size()));
    if (added) kept_.push_back(c);
    return it->second;
  }
  TColorVector At(std::uint32_t i) const {
    const std::lock_guard lock(mutex_);
    return kept_[i];
  }

 private:
  struct THash {
    std::size_t operator()(const std::array<std::uint32_t, 4>& k) const {
      std::uint64_t h = 0;
      // Each 32-bit word is XORed in and the result multiplied, so the order of the components
      // changes the hash.
      for (std::uint32_t w : k) h = (h ^ w) * 0x100000001b3ull;
      return static_cast<std::size_t>(h);
    }
  };
  mutable std::mutex mutex_;
  std::deque<TColorVector> kept_;
  std::unordered_map<std::array<std::uint32_t, 4>, std::uint32_t, THash> positions_;
};

TKeptColours& KeptColours() {
  static TKeptColours kept;
  return kept;
}

bool SameBits(const TColorVector& a, const TColorVector& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Interpolates each channel linearly; k = 0.5 gives the midpoint of each channel between the two
// colours.
TColorVector BlendColour(float k, float alpha) {
  // k 0 gives the selected colour, 1 the far one.
  const TColorVector& sel = SelectedVertexColour();
  const TColorVector& far = FarVertexColour();
  return {(far.R - sel.R) * k + sel.R, (far.G - sel.G) * k + sel.G, (far.B - sel.B) * k + sel.B,
          alpha};
}

}  // namespace

// Only an alpha whose bits equal 1.0f stores k's bits directly and adds nothing to the table; any
// other alpha puts the blended colour into the process-wide table.
TVertexColour TVertexColour::Blend(float k, float alpha) {
  TVertexColour c;
  if (std::bit_cast<std::uint32_t>(alpha) == std::bit_cast<std::uint32_t>(1.0f)) {
    c.kind_ = EKind::Blend;
    c.value_ = std::bit_cast<std::uint32_t>(k);
  } else {
    c.kind_ = EKind::Kept;
    c.value_ = KeptColours().Keep(BlendColour(k, alpha));
  }
  return c;
}

// The colour is classified by exact bits: a default TColorVector, the plain colour, the selected
// colour, or else a table index. Assignment never produces a Blend kind, so a blended colour
// assigned here becomes a kept one. value_ is zeroed first so that only Kept carries an index.
TVertexColour& TVertexColour::operator=(const TColorVector& c) {
  value_ = 0;
  if (SameBits(c, TColorVector{}))
    kind_ = EKind::White;
  else if (SameBits(c, PlainVertexColour()))
    kind_ = EKind::Plain;
  else if (SameBits(c, SelectedVertexColour()))
    kind_ = EKind::Selected;
  else {
    kind_ = EKind::Kept;
    value_ = KeptColours().Keep(c);
  }
  return *this;
}

// A Blend is recomputed from its stored k with alpha 1; BlendColour is deterministic, so it
// returns the same colour that Blend built.
TVertexColour::operator TColorVector() const {
  switch (kind_) {
    case EKind::White:
      return {};
    case EKind::Plain:
      return PlainVertexColour();
    case EKind::Selected:
      return SelectedVertexColour();
    case EKind::Blend:
      return BlendColour(std::bit_cast<float>(value_), 1.0f);
    case EKind::Kept:
      break;
  }
  return KeptColours().At(value_);
}

// Only a kept colour can have an alpha other than 1, so only that kind reads the table.
float TVertexColour::Alpha() const {
  switch (kind_) {
    case EKind::White:
    case EKind::Plain:
    case EKind::Selected:
    case EKind::Blend:
      return 1.0f;
    case EKind::Kept:
      break;
  }
  return KeptColours().At(value_).A;
}

// Clears only the flags that last for one operation; Selected, Shown, SoftWeight and the colour
// are left as they are.
void TObjVertex::ResetWorkingFlags() {
  Editable = true;
  Anchor = Highlight = Visited = false;
  ShapedLink = nullptr;
  XLocked = false;
}

// The band is lopsided, -1e-6 < x < 1e-7, and UpdateFaceVisibility uses the same two bounds.
// Example: x = 5e-7 is not on the centre line.
bool IsOnCentreLine(const TBaseVertex& p) { return -0.000001 < p.X && p.X < 0.0000001; }

// Mirrors across x = 0: a.X = 2 and b.X = -2 give |-2 - (-2)| = 0. The test is strict, so a
// tolerance of 0 matches nothing.
bool IsMirrorOf(const TBaseVertex& a, const TBaseVertex& b, float tolerance) {
  return std::fabs(-a.X - b.X) < tolerance && std::fabs(a.Y - b.Y) < tolerance &&
         std::fabs(a.Z - b.Z) < tolerance;
}

// Coordinates are narrowed to float before subtracting, so the distance is computed entirely in
// single precision.
float Distance(const TBaseVertex& a, const TBaseVertex& b) {
  const float dx = static_cast<float>(a.X) - static_cast<float>(b.X);
  const float dy = static_cast<float>(a.Y) - static_cast<float>(b.Y);
  const float dz = static_cast<float>(a.Z) - static_cast<float>(b.Z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---------------------------------------------------------------------------------------------
// Faces

TObjFace& TFaceList::Add(TObjFace face, std::span<const TFaceVert> corners) {
  // Corners are appended to the one shared corner array, and the face records its offset and
  // count. The returned reference lives in faces_ and can be invalidated by the next Add.
  face.FirstCorner = static_cast<std::uint32_t>(corners_.size());
  face.CornerCount = static_cast<std::int32_t>(corners.size());
  corners_.insert(corners_.end(), corners.begin(), corners.end());
  faces_.push_back(face);
  return faces_.back();
}

// All corners are pushed before any normal is set, because SetNormalIndex reads corners_[k] when
// normals_ has to grow.
TObjFace& TFaceList::Add(TObjFace face, std::span<const TFaceVertRecord> corners) {
  const std::size_t first = corners_.size();
  for (const TFaceVertRecord& c : corners) corners_.push_back(c.Corner());
  for (std::size_t k = 0; k < corners.size(); ++k)
    SetNormalIndex(first + k, corners[k].NormalIndex);
  return AddWithCorners(face, first, static_cast<std::int32_t>(corners.size()));
}

TObjFace& TFaceList::AddWithCorners(TObjFace face, std::size_t first, std::int32_t count) {
  face.FirstCorner = static_cast<std::uint32_t>(first);
  face.CornerCount = count;
  faces_.push_back(face);
  return faces_.back();
}

// normals_ stays shorter than corners_ until a corner's normal differs from its vertex index, and
// is then filled with vertex indices up to k. Example: corners 0–4 each use their vertex index and
// corner 5 has normal 7 against vertex 3, so normals_ gets five vertex indices followed by 7. k
// must be below corners_.size().
void TFaceList::SetNormalIndex(std::size_t k, std::int32_t normal) {
  if (k < normals_.size()) {
    normals_[k] = normal;
    return;
  }
  if (normal == corners_[k].VertexIndex) return;
  normals_.reserve(corners_.capacity());
  for (std::size_t i = normals_.size(); i < k; ++i) normals_.push_back(corners_[i].VertexIndex);
  normals_.push_back(normal);
}

// The face's index is derived from its address, so f must be an element of faces_. capacities_ is
// searched as a list sorted by face index; pairing with INT32_MIN makes lower_bound land on the
// first pair for that face.
std::int32_t TFaceList::CornerCapacity(const TObjFace& f) const {
  if (!capacities_.empty()) {
    const auto fi = static_cast<std::int32_t>(&f - faces_.data());
    const auto it =
        std::lower_bound(capacities_.begin(), capacities_.end(), std::pair{fi, INT32_MIN});
    if (it != capacities_.end() && it->first == fi) return it->second;
  }
  return GrownCapacity(3, f.CornerCount, TCollection::kDelta);
}

// The capacity recorded at load is kept while it still covers Count.
std::int32_t TFaceList::Capacity() const {
  return loadedCapacity_ >= Count() ? loadedCapacity_
                                    : GrownCapacity(100, Count(), TCollection::kDelta);
}

// ---------------------------------------------------------------------------------------------
// Groups and materials

void TBaseGroup::SetColor(std::int32_t colorValue) {
  ColorValue = colorValue;
  ColorVector = ColorVectorOf(colorValue);
}

// The material's index is its position in Owner->Materials. Deselecting also zeroes the soft
// weight of each corner vertex of the matched faces.
void TMaterial::SelectFaces(bool selected) {
  if (!Owner) return;
  const std::int32_t self = Owner->Materials.IndexOf(this);
  for (TObjFace& f : Owner->Faces) {
    if (f.MaterialIndex != self) continue;
    f.SetSelected(selected);
    if (!selected)
      for (const TFaceVert& c : Owner->Faces.Corners(f)) Owner->CornerVertex(c).SetSoftWeight(0);
  }
}

std::string TGroupMatInfo::Name() const {
  if (!Group || MaterialIndex < 0 || !Group->Owner) return "NoName";
  const TMaterial* m = Group->Owner->Material(MaterialIndex);
  return m ? m->Name : "NoName";
}

// Requires List sorted by VertexIndex. index is set to the insertion point even when nothing is
// found, and AddVertex inserts there.
bool TGroupVertList::Search(std::int32_t vertexIndex, std::int32_t& index) const {
  // Lower bound, as the sorted collection's search does without duplicates.
  const auto& items = List.Items();
  auto it =
      std::lower_bound(items.begin(), items.end(), vertexIndex,
                       [](const TGroupVertex& e, std::int32_t key) { return e.VertexIndex < key; });
  index = static_cast<std::int32_t>(it - items.begin());
  return it != items.end() && it->VertexIndex == vertexIndex;
}

std::int32_t TGroupVertList::IndexOfVertex(std::int32_t vertexIndex) const {
  std::int32_t index;
  return Search(vertexIndex, index) ? index : -1;
}

void TGroup::SetName(std::string_view name) {
  Name = name;
  if (OnNameChanged) OnNameChanged(*this);
}

void TGroup::SetVisible(bool visible) {
  Visible = visible;
  GroupMats.ForEach([&](TGroupMatInfo& e) {
    e.Visible = visible;
    if (Owner) Owner->CheckTreeNode(e.TreeNode, visible);
  });
  UpdateFaceVisibility();
}

void TGroup::SetUnlocked(bool unlocked) {
  Unlocked = unlocked;
  if (Owner)
    for (std::int32_t f : Faces) Owner->Faces[f].SetGroupUnlocked(unlocked);
  if (!unlocked) SelectFaces(false);
}

void TGroup::SelectFaces(bool selected) {
  if (selected && !Unlocked) return;
  if (!Owner) return;
  for (std::int32_t f : Faces) Owner->Faces[f].SetSelected(selected);
  if (!selected)
    for (const TGroupVertex& e : Vertices)
      if (TObjVertex* v = VertexOf(e)) v->SetSoftWeight(0);
}

void TGroup::SelectFacesOfEntry(const TGroupMatInfo& entry, bool selected) {
  if (!Owner) return;
  for (std::int32_t fi : Faces) {
    TObjFace& f = Owner->Faces[fi];
    if (f.MaterialIndex != entry.MaterialIndex) continue;
    f.SetSelected(selected);
    if (!selected)
      for (const TFaceVert& c : Owner->Faces.Corners(f)) Owner->CornerVertex(c).SetSoftWeight(0);
  }
}

TObjVertex* TGroup::VertexOf(const TGroupVertex& entry) const {
  return Owner ? Owner->Vertices.Find(entry.VertexIndex) : nullptr;
}

// A vertex already present returns its existing entry, so no duplicate is added. Inserting at the
// lower-bound position keeps the list sorted, and the shaped position starts at the base position.
TGroupVertex& TGroup::AddVertex(const TObjVertex& vertex) {
  std::int32_t at;
  if (Vertices.Search(vertex.Index, at)) return Vertices[at];
  TGroupVertex entry;
  entry.Shaped.X = vertex.X;
  entry.Shaped.Y = vertex.Y;
  entry.Shaped.Z = vertex.Z;
  entry.VertexIndex = vertex.Index;
  auto& items = Vertices.List.Items();
  return *items.insert(items.begin() + at, entry);
}

// Returns the first entry whose material index matches, or null.
TGroupMatInfo* TGroup::EntryForMaterial(std::int32_t materialIndex) const {
  for (const auto& item : GroupMats) {
    auto* e = static_cast<TGroupMatInfo*>(item.get());
    if (e->MaterialIndex == materialIndex) return e;
  }
  return nullptr;
}

TGroupMatInfo* TGroup::AddEntryForMaterial(std::int32_t materialIndex) {
  if (TGroupMatInfo* e = EntryForMaterial(materialIndex)) return e;
  auto entry = std::make_unique<TGroupMatInfo>();
  entry->Group = this;
  entry->MaterialIndex = materialIndex;
  const TMaterial* m = Owner ? Owner->Material(materialIndex) : nullptr;
  entry->MaterialId = m ? m->Id : -1;
  entry->Id = NewEntryId();
  return GroupMats.Add(std::move(entry));
}

TGroupMatInfo* TGroup::EntryById(std::int32_t id) const {
  for (const auto& item : GroupMats)
    if (auto* e = static_cast<TGroupMatInfo*>(item.get()); e->Id == id) return e;
  return nullptr;
}

TMorphTarget* TGroup::MorphTargetById(std::int32_t id) const {
  for (const auto& item : MorphTargets)
    if (auto* m = static_cast<TMorphTarget*>(item.get()); m->Id == id) return m;
  return nullptr;
}

TGroupMatInfo* TGroup::EntryByName(std::string_view name) const {
  for (const auto& item : GroupMats)
    if (auto* e = static_cast<TGroupMatInfo*>(item.get()); SameText(e->Name(), name)) return e;
  return nullptr;
}

TMorphTarget* TGroup::MorphTargetByName(std::string_view name) const {
  for (const auto& item : MorphTargets)
    if (auto* m = static_cast<TMorphTarget*>(item.get()); SameText(m->Name, name)) return m;
  return nullptr;
}

// Redraws until no entry of this group has the id, so ids are unique within one group only.
std::int32_t TGroup::NewEntryId() const {
  std::int32_t id;
  do id = RandomId();
  while (EntryById(id));
  return id;
}

std::int32_t TGroup::NewMorphTargetId() const {
  std::int32_t id;
  do id = RandomId();
  while (MorphTargetById(id));
  return id;
}

void TGroup::ComputeBox() {
  TBox3f box;
  if (Owner)
    for (const TGroupVertex& e : Vertices)
      if (const TObjVertex* v = VertexOf(e))
        box.Take(static_cast<float>(v->X), static_cast<float>(v->Y), static_cast<float>(v->Z));
  BoxMin.X = box.MinX;
  BoxMin.Y = box.MinY;
  BoxMin.Z = box.MinZ;
  BoxMax.X = box.MaxX;
  BoxMax.Y = box.MaxY;
  BoxMax.Z = box.MaxZ;
}

// The midpoint is taken as l + (h - l) / 2 in float. Example: lo 1 and hi 3 give 2.
void TGroup::ComputeCentre() {
  ComputeBox();
  // The box is kept in single precision, and so is its centre.
  auto mid = [](double lo, double hi) {
    const float l = static_cast<float>(lo);
    const float h = static_cast<float>(hi);
    return static_cast<double>(l + (h - l) / 2);
  };
  Centre.X = mid(BoxMin.X, BoxMax.X);
  Centre.Y = mid(BoxMin.Y, BoxMax.Y);
  Centre.Z = mid(BoxMin.Z, BoxMax.Z);
}

void TGroup::Refresh() { ComputeCentre(); }

// A face is shown only when its group has an entry for the face's material and that entry is
// visible. With a side chosen, Right keeps a face only if every corner has x ≤ 1e-7, and any other
// side keeps it only if every corner has x ≥ -1e-6. A single corner across the line hides the
// face, while faces lying on the centre line stay on both sides.
void TGroup::UpdateFaceVisibility() {
  if (!Owner) return;
  TObjData& mesh = *Owner;
  for (std::int32_t fi : Faces) {
    TObjFace& f = mesh.Faces[fi];
    const TGroupMatInfo* entry = EntryForMaterial(f.MaterialIndex);
    f.Shown = entry ? entry->Visible : false;
    if (f.Shown && mesh.Side != Byte(TSide::Whole)) {
      for (const TFaceVert& c : mesh.Faces.Corners(f)) {
        const double x = mesh.CornerVertex(c).X;
        const bool keep = mesh.Side == Byte(TSide::Right) ? x <= 0.0000001 : x >= -0.000001;
        if (!keep) {
          f.Shown = false;
          break;
        }
      }
    }
  }
  // Skipped while Rebuilding is set, which SetSide uses to recompute the vertex flags only once.
  mesh.UpdateVertexFlags();
}

// An index of -1 passes; any value below -1 or at or beyond the vertex count raises EObjectStream,
// naming the group.
void TGroup::ResolveVertices(const TRecordList<TObjVertex>& vertices) {
  for (const TGroupVertex& e : Vertices)
    if (e.VertexIndex < -1 || e.VertexIndex >= vertices.Count())
      throw EObjectStream("Damaged mesh: group \"" + Name + "\" refers to vertex " +
                          std::to_string(e.VertexIndex) + " of " +
                          std::to_string(vertices.Count()));
}

// ---------------------------------------------------------------------------------------------
// The mesh

TGroup* TObjData::GroupById(std::int32_t id) const {
  for (const auto& g : Groups)
    if (auto* group = static_cast<TGroup*>(g.get()); group->Id == id) return group;
  return nullptr;
}

TMaterial* TObjData::MaterialById(std::int32_t id) const {
  for (const auto& m : Materials)
    if (auto* mat = static_cast<TMaterial*>(m.get()); mat->Id == id) return mat;
  return nullptr;
}

// The fast path checks the vertex at position id and confirms its Id before falling back to a
// linear scan.
TObjVertex* TObjData::VertexById(std::int32_t id) {
  // Ids are load indices, so the vertex at that index is the usual answer.
  if (TObjVertex* v = Vertices.Find(id); v && v->Id == id) return v;
  for (TObjVertex& v : Vertices)
    if (v.Id == id) return &v;
  return nullptr;
}

TGroup* TObjData::GroupByName(std::string_view name) const {
  for (const auto& g : Groups)
    if (auto* group = static_cast<TGroup*>(g.get()); SameText(group->Name, name)) return group;
  return nullptr;
}

TMaterial* TObjData::MaterialByName(std::string_view name) const {
  for (const auto& m : Materials)
    if (auto* mat = static_cast<TMaterial*>(m.get()); SameText(mat->Name, name)) return mat;
  return nullptr;
}

// Rebuilding makes every group's UpdateFaceVisibility skip its own vertex pass, so the flags are
// recomputed once, at the end.
void TObjData::SetSide(std::uint8_t side) {
  Side = side;
  Rebuilding = true;
  Groups.ForEach([](TGroup& g) { g.UpdateFaceVisibility(); });
  Rebuilding = false;
  UpdateVertexFlags();
}

bool TObjData::HasKeptColours() const {
  return std::any_of(Vertices.begin(), Vertices.end(),
                     [](const TObjVertex& v) { return v.Colour.IsKept(); });
}

// While deferred, this only marks the flags stale for a later call. Otherwise a vertex ends up
// selected, shown or editable if any face using it has that flag; a vertex in no such face gets
// all three cleared. bits is indexed by corner VertexIndex but read in vertex order, so the i-th
// vertex must have index i. The thread_local buffer is reused between calls.
void TObjData::UpdateVertexFlags() {
  if (Rebuilding) return;
  if (VertexFlagsDeferred) {
    VertexFlagsStale = true;
    return;
  }
  VertexFlagsStale = false;
  // The flags of the faces are gathered into one byte per vertex (a small array that stays in
  // the cache), then every vertex takes its flags and colour in one sequential pass.
  enum : std::uint8_t { kSelected = 1, kShown = 2, kEditable = 4 };
  thread_local std::vector<std::uint8_t> gathered;
  gathered.assign(static_cast<std::size_t>(Vertices.Count()), 0);
  std::uint8_t* const bits = gathered.data();
  const TFaceVert* corners = Faces.AllCorners().data();
  for (const TObjFace& f : Faces) {
    const bool editable = f.IsEditable();
    const auto b = static_cast<std::uint8_t>((f.Selected ? kSelected : 0) | (f.Shown ? kShown : 0) |
                                             (editable ? kEditable : 0));
    if (b == 0) continue;
    for (const TFaceVert* c = corners + f.FirstCorner; c != corners + f.FirstCorner + f.CornerCount;
         ++c)
      bits[c->VertexIndex] |= b;
  }
  // The colour follows the final selection; the result is the same as recolouring at every
  // change of the flag.
  std::size_t i = 0;
  for (TObjVertex& v : Vertices) {
    const std::uint8_t b = bits[i++];
    v.Selected = (b & kSelected) != 0;
    v.Shown = (b & kShown) != 0;
    v.Editable = (b & kEditable) != 0;
    v.UpdateColour();
  }
}

// Faces take the requested state, but every vertex's selection, soft weight, highlight and anchor
// are cleared either way.
void TObjData::SelectAllFaces(bool selected) {
  for (TObjFace& f : Faces) f.SetSelected(selected);
  for (TObjVertex& v : Vertices) {
    v.SetSoftWeight(0);
    v.SetSelected(false);
    v.Highlight = false;
    v.Anchor = false;
  }
}

void TObjData::InvertFaceSelection() {
  for (TObjFace& f : Faces) f.SetSelected(!f.Selected);
}

void TObjData::SetAllVisible(bool visible) {
  Visible = visible;
  Groups.ForEach([&](TGroup& g) {
    g.SetVisible(visible);
    CheckTreeNode(g.TreeNode, visible);
  });
  Materials.ForEach([&](TMaterial& m) {
    m.SetVisible(visible);
    CheckTreeNode(m.TreeNode, visible);
  });
}

void TObjData::ApplyMaterialVisibility(const TMaterial& material) {
  const std::int32_t index = Materials.IndexOf(&material);
  Groups.ForEach([&](TGroup& g) {
    if (TGroupMatInfo* e = g.EntryForMaterial(index)) {
      e->Visible = material.Visible;
      CheckTreeNode(e->TreeNode, material.Visible);
    }
    g.UpdateFaceVisibility();
  });
}

// Every group except `except` is marked as tracking; a null `except` marks them all.
void TObjData::BeginTracking(const TGroup* except) {
  TrackingActive = true;
  Groups.ForEach([&](TGroup& g) { g.Tracking = &g != except; });
}

void TObjData::EndTracking() {
  TrackingActive = false;
  Groups.ForEach([](TGroup& g) { g.Tracking = false; });
}

// The flags are brought up to date before TakesPart is asked of each vertex.
std::unique_ptr<TVertCopy> TObjData::BackupSelection() {
  UpdateVertexFlags();
  auto copy = std::make_unique<TVertCopy>();
  copy->Mesh = this;
  // Each copy is made by writing the vertex to a memory stream and reading it back, so it
  // carries exactly the stored fields; working flags and the shaped link are not copied.
  TObjectStream s;
  for (const TObjVertex& v : Vertices) {
    if (!v.TakesPart()) continue;
    s.Clear();
    v.Store(s);
    s.Seek(0);
    copy->Copies.Add(TObjVertex{}).Load(s);
  }
  return copy;
}

// Links are cleared first, so a vertex in no group keeps a null link. A vertex in several groups
// ends up linked to the shaped position of the last group visited.
void TObjData::LinkShapedPositions() {
  for (TObjVertex& v : Vertices) v.ShapedLink = nullptr;
  Groups.ForEach([&](TGroup& g) {
    for (TGroupVertex& e : g.Vertices)
      if (TObjVertex* v = Vertices.Find(e.VertexIndex)) v->ShapedLink = &e.Shaped;
  });
}

// Each group's centre is refreshed first. The result is the centre of the box around the group
// centres, not their mean.
TPoint3f TObjData::GroupsCentre() {
  TBox3f box;
  Groups.ForEach([&](TGroup& g) {
    g.Refresh();
    box.Take(static_cast<float>(g.Centre.X), static_cast<float>(g.Centre.Y),
             static_cast<float>(g.Centre.Z));
  });
  return box.Centre();
}

// Uses the shaped position when a vertex is linked, otherwise its base position. With no vertex
// taking part, found stays false and a default point is returned.
TPoint3f TObjData::SelectionCentre(bool& found) const {
  found = false;
  TBox3f box;
  for (const TObjVertex& v : Vertices) {
    if (!v.TakesPart()) continue;
    found = true;
    const TBaseVertex& p = v.ShapedLink ? *v.ShapedLink : static_cast<const TBaseVertex&>(v);
    box.Take(static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(p.Z));
  }
  return found ? box.Centre() : TPoint3f{};
}

// Makes a deep copy by writing the whole mesh to a memory stream and reading it back as a new
// TObjData.
std::unique_ptr<TObjData> CopyMesh(const TObjData& mesh) {
  TObjectStream s;
  s.Put(mesh);
  s.Seek(0);
  return s.GetAs<TObjData>();
}

}  // namespace tarvel

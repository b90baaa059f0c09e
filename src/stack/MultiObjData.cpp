/*
 * Holds the meshes being edited together with the display modes they share, and answers questions
 * across all of them. Each mode setter stores the mode here and copies it into every mesh, and
 * AddMesh gives a new mesh the current modes, a fresh id and the tree sink, so a mesh added later
 * matches the others. Lookups search the meshes in order and convert between object pointers and
 * positions within a mesh. The constructor and Store use the same field order, and the copy
 * functions copy a whole state by writing it to a stream and reading it back.
 */
#include "stack/MultiObjData.h"

#include "mesh/PoserFigure.h"

#include <filesystem>

#include "mesh/Platform.h"

namespace tarvel {

// Fields are read in exactly the order Store writes them; a change to one must be made in the
// other, or older streams and copies read the wrong fields.
TMultiObjData::TMultiObjData(TObjectStream& s) {
  Reserved = s.ReadInt32();
  Name = s.ReadString();
  s.GetHeader(ClassOf<TCollection>());
  Meshes.LoadFrom(s);
  TrackingMode = s.ReadByte();
  ColourMode = s.ReadByte();
  DisplayMode = s.ReadByte();
  Side = s.ReadByte();
}

void TMultiObjData::Store(TObjectStream& s) const {
  s.WriteInt32(Reserved);
  s.WriteString(Name);
  s.Put(Meshes);
  s.WriteByte(TrackingMode);
  s.WriteByte(ColourMode);
  s.WriteByte(DisplayMode);
  s.WriteByte(Side);
}

void TMultiObjData::SetTrackingMode(std::uint8_t mode) {
  TrackingMode = mode;
  Meshes.ForEach([&](TObjData& m) { m.TrackingMode = mode; });
}

void TMultiObjData::SetColourMode(std::uint8_t mode) {
  ColourMode = mode;
  Meshes.ForEach([&](TObjData& m) { m.ColourMode = mode; });
}

void TMultiObjData::SetDisplayMode(std::uint8_t mode) {
  DisplayMode = mode;
  Meshes.ForEach([&](TObjData& m) { m.DisplayMode = mode; });
}

void TMultiObjData::SetSide(std::uint8_t side) {
  Side = side;
  Meshes.ForEach([&](TObjData& m) { m.SetSide(side); });
}

TObjData* TMultiObjData::AddObjFile(const std::string& fileName, const TObjReadOptions& options,
                                    TPoserFigureReport* poser) {
  std::error_code ec;
  // A missing file returns nullptr without raising; a file that exists but fails to load raises
  // from LoadFigureFile instead.
  if (!std::filesystem::exists(platform::PathOf(fileName), ec)) return nullptr;
  auto mesh = std::make_unique<TObjData>();
  // A file that cannot be read raises here; the partly built mesh goes with the exception.
  LoadFigureFile(*mesh, fileName, options, poser);
  return AddMesh(std::move(mesh));
}

TObjData* TMultiObjData::AddMesh(std::unique_ptr<TObjData> mesh) {
  mesh->ColourMode = ColourMode;
  // NewMeshId retries until the id is unused, so ids stay unique among the meshes held here, which
  // RestoreViewState and MeshById rely on.
  mesh->Id = NewMeshId();
  mesh->TrackingMode = TrackingMode;
  mesh->DisplayMode = DisplayMode;
  mesh->SetSide(Side);
  mesh->TreeNodes = treeNodes_;
  return Meshes.Add(std::move(mesh));
}

void TMultiObjData::SetTreeNodes(ITreeNodeSink* tree) {
  treeNodes_ = tree;
  Meshes.ForEach([&](TObjData& m) { m.TreeNodes = tree; });
}

std::int32_t TMultiObjData::GroupCount() const {
  std::int32_t n = 0;
  Meshes.ForEach([&](const TObjData& m) { n += m.Groups.Count(); });
  return n;
}

std::int32_t TMultiObjData::VertexCount() const {
  std::int32_t n = 0;
  Meshes.ForEach([&](const TObjData& m) { n += m.Vertices.Count(); });
  return n;
}

void TMultiObjData::BeginTracking(const TGroup* except) {
  Meshes.ForEach([&](TObjData& m) { m.BeginTracking(except); });
}

void TMultiObjData::EndTracking() {
  Meshes.ForEach([](TObjData& m) { m.EndTracking(); });
}

void TMultiObjData::Render(IMeshRenderer& renderer) const {
  bool tracking = false;
  Meshes.ForEach([&](const TObjData& m) {
    renderer.DrawMesh(m);
    tracking = tracking || m.TrackingActive;
  });
  // Vertex points are drawn in a second pass after every mesh, and not at all while any mesh is
  // tracking or when the renderer hides them.
  if (tracking || !renderer.VertexPointsShown()) return;
  Meshes.ForEach([&](const TObjData& m) { renderer.DrawVertexPoints(m); });
}

TPoint3f TMultiObjData::SceneCentre() const {
  // An edit state without meshes has its centre at the origin.
  TBox3f box;
  // The box takes each mesh's group centre, not its vertices, so the result is the centre of the
  // box around those centres.
  Meshes.ForEach([&](TObjData& m) { box.Take(m.GroupsCentre()); });
  // With no meshes the box stays empty, so the origin is returned instead of the centre of an
  // empty box.
  return Meshes.Count() > 0 ? box.Centre() : TPoint3f{};
}

bool TMultiObjData::AnyVertexTakesPart() const {
  for (std::int32_t m = 0; m < Meshes.Count(); ++m)
    for (const TObjVertex& v : Meshes[m]->Vertices)
      if (v.TakesPart()) return true;
  return false;
}

TPoint3f TMultiObjData::SelectionCentre() const {
  TBox3f box;
  bool any = false;
  Meshes.ForEach([&](const TObjData& m) {
    bool found = false;
    const TPoint3f c = m.SelectionCentre(found);
    // Only meshes that report a selection add to the box; when none does, the origin is returned.
    if (found) box.Take(c);
    any = any || found;
  });
  return any ? box.Centre() : TPoint3f{};
}

TMeshPos TMultiObjData::GroupIndexOf(const TGroup* group) const {
  // The first mesh holding the group wins; when no mesh holds it, the default TMeshPos is
  // returned.
  for (std::int32_t m = 0; m < Meshes.Count(); ++m)
    if (const std::int32_t i = Meshes[m]->Groups.IndexOf(group); i >= 0) return {m, i};
  return {};
}

TMeshPos TMultiObjData::MaterialIndexOf(const TMaterial* material) const {
  for (std::int32_t m = 0; m < Meshes.Count(); ++m)
    if (const std::int32_t i = Meshes[m]->Materials.IndexOf(material); i >= 0) return {m, i};
  return {};
}

TEntryPos TMultiObjData::GroupMatIndexOf(const TGroupMatInfo* entry) const {
  for (std::int32_t m = 0; m < Meshes.Count(); ++m) {
    const TObjData& mesh = *Meshes[m];
    for (std::int32_t g = 0; g < mesh.Groups.Count(); ++g)
      if (const std::int32_t e = mesh.Groups[g]->GroupMats.IndexOf(entry); e >= 0) return {m, g, e};
  }
  return {};
}

TGroup* TMultiObjData::GroupAt(std::int32_t mesh, std::int32_t index) const {
  const TObjData* m = Mesh(mesh);
  return m ? m->Group(index) : nullptr;
}

TMaterial* TMultiObjData::MaterialAt(std::int32_t mesh, std::int32_t index) const {
  const TObjData* m = Mesh(mesh);
  return m ? m->Material(index) : nullptr;
}

TGroupMatInfo* TMultiObjData::GroupMatAt(std::int32_t mesh, std::int32_t group,
                                         std::int32_t entry) const {
  const TGroup* g = GroupAt(mesh, group);
  // An entry index outside the group's list, or a group that cannot be found, gives nullptr
  // instead of indexing out of range.
  if (!g || entry < 0 || entry >= g->GroupMats.Count()) return nullptr;
  return g->GroupMats[entry];
}

TMeshPos TMultiObjData::VertexIndexOf(const TObjVertex* vertex) const {
  TMeshPos found;
  for (std::int32_t m = 0; m < Meshes.Count(); ++m) {
    const auto& items = Meshes[m]->Vertices.Items();
    // The vertex is located by pointer address within each mesh's contiguous vertex storage, and
    // its index is the distance from the start; a pointer that lies in no mesh's storage keeps the
    // default position.
    if (!items.empty() && vertex >= items.data() && vertex < items.data() + items.size())
      found = {m, static_cast<std::int32_t>(vertex - items.data())};
  }
  return found;
}

TObjVertex* TMultiObjData::VertexAt(std::int32_t mesh, std::int32_t index) const {
  TObjData* m = Mesh(mesh);
  return m ? m->Vertices.Find(index) : nullptr;
}

TObjData* TMultiObjData::MeshById(std::int32_t id) const {
  for (const auto& m : Meshes)
    if (auto* mesh = static_cast<TObjData*>(m.get()); mesh->Id == id) return mesh;
  return nullptr;
}

TObjData* TMultiObjData::MeshByName(std::string_view name) const {
  for (const auto& m : Meshes)
    if (auto* mesh = static_cast<TObjData*>(m.get()); SameText(mesh->Name, name)) return mesh;
  // When no mesh matches, an empty name stands for mesh 0; a name that is not empty gives nullptr.
  return name.empty() ? Mesh(0) : nullptr;
}

TObjData* TMultiObjData::MeshOf(const TGroup* group) const {
  const TMeshPos pos = GroupIndexOf(group);
  return Mesh(pos.Mesh);
}

std::int32_t TMultiObjData::NewMeshId() const {
  std::int32_t id;
  do id = RandomId();
  while (MeshById(id));
  return id;
}

void TMultiObjData::SelectAllFaces(bool selected) {
  Meshes.ForEach([&](TObjData& m) { m.SelectAllFaces(selected); });
}

void TMultiObjData::InvertFaceSelection() {
  Meshes.ForEach([](TObjData& m) { m.InvertFaceSelection(); });
}

void TMultiObjData::UpdateVertexFlags() {
  Meshes.ForEach([](TObjData& m) { m.UpdateVertexFlags(); });
}

void TMultiObjData::DeferVertexFlags(bool deferred) {
  Meshes.ForEach([&](TObjData& m) { m.VertexFlagsDeferred = deferred; });
}

bool TMultiObjData::HasKeptColours() const {
  bool kept = false;
  Meshes.ForEach([&](const TObjData& m) { kept = kept || m.HasKeptColours(); });
  return kept;
}

void TMultiObjData::FlushVertexFlags() {
  Meshes.ForEach([](TObjData& m) {
    // Flags are rebuilt only for meshes marked stale that are not deferred; a deferred mesh stays
    // stale until it is no longer deferred and this is called again.
    if (m.VertexFlagsStale && !m.VertexFlagsDeferred) m.UpdateVertexFlags();
  });
}

void TMultiObjData::LinkShapedPositions() {
  Meshes.ForEach([](TObjData& m) { m.LinkShapedPositions(); });
}

std::vector<std::unique_ptr<TVertCopy>> TMultiObjData::BackupSelection() {
  std::vector<std::unique_ptr<TVertCopy>> copies;
  // One copy per mesh, in mesh order, so the vector's positions line up with the mesh indices.
  Meshes.ForEach([&](TObjData& m) { copies.push_back(m.BackupSelection()); });
  return copies;
}

std::vector<std::unique_ptr<TMTGroupInfoList>> TMultiObjData::MorphInfoList() const {
  std::vector<std::unique_ptr<TMTGroupInfoList>> lists;
  Meshes.ForEach([&](const TObjData& m) { m.MorphInfoList(lists); });
  return lists;
}

void TMultiObjData::ResetMorphDials() {
  Meshes.ForEach([](TObjData& m) { m.ResetMorphDials(); });
}

std::unique_ptr<TTypedCollection<TInfoObjData>> TMultiObjData::SaveViewState() const {
  auto snapshot = std::make_unique<TTypedCollection<TInfoObjData>>(Meshes.Count());
  Meshes.ForEach([&](const TObjData& m) { snapshot->Add(TInfoObjData::Take(m)); });
  return snapshot;
}

void TMultiObjData::RestoreViewState(const TTypedCollection<TInfoObjData>& snapshot) {
  snapshot.ForEach([&](const TInfoObjData& info) {
    // Snapshots are matched to meshes by id, not position; a snapshot whose mesh has since gone is
    // skipped, and meshes with no snapshot are left as they are.
    if (TObjData* mesh = MeshById(info.Id)) info.RestoreInto(*mesh);
  });
}

std::unique_ptr<TMultiObjData> CopyEditState(const TMultiObjData& state, TObjectStream* reuse) {
  TObjectStream local;
  TObjectStream& s = reuse ? *reuse : local;
  // A reused stream is cleared and overwritten, so whatever the caller held in it is lost; reusing
  // one lets repeated copies share its buffer.
  s.Clear();
  s.Put(state);
  s.Seek(0);
  return s.GetAs<TMultiObjData>();
}

std::unique_ptr<TMultiObjData> CopyEditStateOver(const TMultiObjData& state,
                                                 std::unique_ptr<TMultiObjData> replaced,
                                                 TObjectStream* reuse) {
  TObjectStream local;
  TObjectStream& s = reuse ? *reuse : local;
  s.Clear();
  // state is written to the stream before the replaced meshes give up their arrays, so the copy is
  // taken before anything in replaced is destroyed.
  s.Put(state);
  s.Seek(0);
  TSpareArrays spare;
  if (replaced) {
    replaced->Meshes.ForEach([&](TObjData& mesh) { spare.Collect(mesh); });
    replaced.reset();
  }
  // The spare arrays collected from the replaced meshes are in effect while the copy is read back,
  // so reading can use them.
  const TSpareArraysScope scope(spare);
  return s.GetAs<TMultiObjData>();
}

}  // namespace tarvel

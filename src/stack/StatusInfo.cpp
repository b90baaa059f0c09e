/*
 * Writes and reads the view-state snapshot, and moves it between a live mesh and its snapshot.
 * Each record's Store and its Load or stream constructor handle the same fields in the same order,
 * so a field added on one side must be added at the same place on the other. TInfoObjData::Take
 * builds the Id-sorted lists from a mesh, and RestoreInto walks the mesh and copies back only what
 * has an entry. TStatusInfo wraps the option bytes, a collection of per-mesh snapshots and three
 * points.
 */
#include "stack/StatusInfo.h"

namespace tarvel {

namespace {

// A colour is the 32-bit value followed by the vector StoreColour writes; ReadColour reads them
// back in this order.
void WriteColour(TObjectStream& s, std::int32_t value, const TColorVector& c) {
  s.WriteInt32(value);
  StoreColour(s, c);
}

void ReadColour(TObjectStream& s, std::int32_t& value, TColorVector& c) {
  value = s.ReadInt32();
  c = LoadColour(s, "TStatusInfo");
}

// A point takes 12 bytes: three singles, X then Y then Z.
void WritePoint(TObjectStream& s, const TPoint3& p) {
  s.WriteSingle(p.X);
  s.WriteSingle(p.Y);
  s.WriteSingle(p.Z);
}

TPoint3 ReadPoint(TObjectStream& s) {
  TPoint3 p;
  p.X = s.ReadSingle();
  p.Y = s.ReadSingle();
  p.Z = s.ReadSingle();
  return p;
}

}  // namespace

void TInfoVert::Store(TObjectStream& s) const {
  s.WriteInt32(Id);
  s.WriteBool(Shown);
}
void TInfoVert::Load(TObjectStream& s) {
  Id = s.ReadInt32();
  Shown = s.ReadBool();
}

void TInfoFace::Store(TObjectStream& s) const {
  s.WriteInt32(Id);
  s.WriteBool(Shown);
}
void TInfoFace::Load(TObjectStream& s) {
  Id = s.ReadInt32();
  Shown = s.ReadBool();
}

void TInfoGMat::Store(TObjectStream& s) const {
  s.WriteInt32(Id);
  s.WriteBool(Visible);
  s.WriteBool(Expanded);
}
void TInfoGMat::Load(TObjectStream& s) {
  Id = s.ReadInt32();
  Visible = s.ReadBool();
  Expanded = s.ReadBool();
}

void TInfoMat::Store(TObjectStream& s) const {
  s.WriteInt32(Id);
  s.WriteBool(Visible);
  s.WriteBool(Expanded);
  WriteColour(s, ColorValue, ColorVector);
}
void TInfoMat::Load(TObjectStream& s) {
  Id = s.ReadInt32();
  Visible = s.ReadBool();
  Expanded = s.ReadBool();
  ReadColour(s, ColorValue, ColorVector);
}

// The group's material entries are nested as a list with its own class header, between the flags
// and the colour.
void TInfoGroup::Store(TObjectStream& s) const {
  s.WriteInt32(Id);
  s.WriteBool(Visible);
  s.WriteBool(Expanded);
  TInfoListGMat::PutList(s, GroupMats);
  WriteColour(s, ColorValue, ColorVector);
}
void TInfoGroup::Load(TObjectStream& s) {
  Id = s.ReadInt32();
  Visible = s.ReadBool();
  Expanded = s.ReadBool();
  TInfoListGMat::GetList(s, GroupMats);
  ReadColour(s, ColorValue, ColorVector);
}

// The order must match Store below: reserved word, id, visibility, then the vertex, group,
// material and face lists, each behind its header.
TInfoObjData::TInfoObjData(TObjectStream& s) {
  Reserved = s.ReadInt32();
  Id = s.ReadInt32();
  Visible = s.ReadBool();
  TInfoListVert::GetList(s, Vertices);
  TInfoListGroups::GetList(s, Groups);
  TInfoListMat::GetList(s, Materials);
  TInfoListFaces::GetList(s, Faces);
}

void TInfoObjData::Store(TObjectStream& s) const {
  s.WriteInt32(Reserved);
  s.WriteInt32(Id);
  s.WriteBool(Visible);
  TInfoListVert::PutList(s, Vertices);
  TInfoListGroups::PutList(s, Groups);
  TInfoListMat::PutList(s, Materials);
  TInfoListFaces::PutList(s, Faces);
}

std::unique_ptr<TInfoObjData> TInfoObjData::Take(const TObjData& mesh) {
  auto info = std::make_unique<TInfoObjData>();
  info->Id = mesh.Id;
  info->Visible = mesh.Visible;
  // Vertices go in in mesh order; Insert appends without a search while Ids ascend, so a mesh
  // whose vertex Ids already rise costs no shifting.
  info->Vertices.Reserve(static_cast<std::size_t>(mesh.Vertices.Count()));
  for (const TObjVertex& v : mesh.Vertices) info->Vertices.Insert({v.Id, v.Shown});
  mesh.Groups.ForEach([&](const TGroup& g) {
    TInfoGroup ig;
    ig.Id = g.Id;
    ig.Visible = g.Visible;
    ig.Expanded = mesh.IsTreeNodeExpanded(g.TreeNode);
    // Entries are gathered first and inserted together, since InsertAll sorts once instead of
    // shifting the list for each entry.
    std::vector<TInfoGMat> entries;
    entries.reserve(static_cast<std::size_t>(g.GroupMats.Count()));
    g.GroupMats.ForEach([&](const TGroupMatInfo& e) {
      entries.push_back({e.Id, e.Visible, mesh.IsTreeNodeExpanded(e.TreeNode)});
    });
    ig.GroupMats.InsertAll(std::move(entries));
    ig.ColorValue = g.ColorValue;
    ig.ColorVector = g.ColorVector;
    info->Groups.Insert(ig);
  });
  info->Faces.Reserve(static_cast<std::size_t>(mesh.Faces.Count()));
  for (const TObjFace& f : mesh.Faces) info->Faces.Insert({f.Id, f.Shown});
  mesh.Materials.ForEach([&](const TMaterial& m) {
    info->Materials.Insert(
        {m.Id, m.Visible, mesh.IsTreeNodeExpanded(m.TreeNode), m.ColorValue, m.ColorVector});
  });
  return info;
}

// Id and Reserved are not written back; only visibility, tree-node check and expansion, and
// colours are.
void TInfoObjData::RestoreInto(TObjData& mesh) const {
  mesh.Visible = Visible;
  // The hint holds the position after the last match, so a mesh whose vertex Ids rise like the
  // snapshot's is restored in one pass; it goes back to 0 before the faces because it indexes
  // another list.
  std::int32_t hint = 0;
  for (TObjVertex& v : mesh.Vertices)
    if (const TInfoVert* iv = Vertices.FindNext(v.Id, hint)) v.Shown = iv->Shown;
  hint = 0;
  for (TObjFace& f : mesh.Faces)
    if (const TInfoFace* iface = Faces.FindNext(f.Id, hint)) f.Shown = iface->Shown;
  mesh.Groups.ForEach([&](TGroup& g) {
    const TInfoGroup* ig = Groups.Find(g.Id);
    if (!ig) return;
    g.Visible = ig->Visible;
    // The tree node's check mark follows the restored visibility.
    mesh.CheckTreeNode(g.TreeNode, g.Visible);
    mesh.ExpandTreeNode(g.TreeNode, ig->Expanded);
    // SetColor runs before the vector is assigned, so the group ends with the stored vector.
    g.SetColor(ig->ColorValue);
    g.ColorVector = ig->ColorVector;
    g.GroupMats.ForEach([&](TGroupMatInfo& e) {
      const TInfoGMat* ie = ig->GroupMats.Find(e.Id);
      if (!ie) return;
      e.Visible = ie->Visible;
      mesh.CheckTreeNode(e.TreeNode, e.Visible);
      mesh.ExpandTreeNode(e.TreeNode, ie->Expanded);
    });
  });
  mesh.Materials.ForEach([&](TMaterial& m) {
    const TInfoMat* im = Materials.Find(m.Id);
    if (!im) return;
    m.Visible = im->Visible;
    mesh.CheckTreeNode(m.TreeNode, m.Visible);
    mesh.ExpandTreeNode(m.TreeNode, im->Expanded);
    m.SetColor(im->ColorValue);
    m.ColorVector = im->ColorVector;
  });
}

TStatusInfo::TStatusInfo(TObjectStream& s) {
  Reserved = s.ReadInt32();
  Options.PickMode = s.ReadByte();
  Options.CameraMode = s.ReadByte();
  Options.TrackingMode = s.ReadByte();
  Options.ColourMode = s.ReadByte();
  Options.DisplayMode = s.ReadByte();
  Options.FaceCulling = s.ReadByte();
  Options.BackFaceMode = s.ReadByte();
  Options.Side = s.ReadByte();
  // The mesh snapshots are read as the generic collection's header and then its body, which is
  // what Put writes in Store; after this constructor Objects is never null, even for an empty
  // collection.
  s.GetHeader(ClassOf<TCollection>());
  Objects = std::make_unique<TTypedCollection<TInfoObjData>>();
  Objects->LoadFrom(s);
  CameraPosition = ReadPoint(s);
  LightPosition = ReadPoint(s);
  TargetPosition = ReadPoint(s);
}

void TStatusInfo::Store(TObjectStream& s) const {
  s.WriteInt32(Reserved);
  s.WriteByte(Options.PickMode);
  s.WriteByte(Options.CameraMode);
  s.WriteByte(Options.TrackingMode);
  s.WriteByte(Options.ColourMode);
  s.WriteByte(Options.DisplayMode);
  s.WriteByte(Options.FaceCulling);
  s.WriteByte(Options.BackFaceMode);
  s.WriteByte(Options.Side);
  // A snapshot that was never taken is written as an empty one, which restores nothing.
  if (Objects)
    s.Put(*Objects);
  else
    s.Put(TTypedCollection<TInfoObjData>());
  // The three points come last, camera, light and target, in the order the stream constructor
  // reads them.
  WritePoint(s, CameraPosition);
  WritePoint(s, LightPosition);
  WritePoint(s, TargetPosition);
}

// All twelve snapshot classes of this file are registered, including the list classes that PutList
// writes as nested headers.
void RegisterEditStateStreamClasses(TStreamRegistry& r) {
  r.Register(ClassOf<TStatusInfo>());
  r.Register(ClassOf<TInfoObjData>());
  r.Register(ClassOf<TInfoListVert>());
  r.Register(ClassOf<TInfoListGroups>());
  r.Register(ClassOf<TInfoListMat>());
  r.Register(ClassOf<TInfoListFaces>());
  r.Register(ClassOf<TInfoListGMat>());
  r.Register(ClassOf<TInfoMat>());
  r.Register(ClassOf<TInfoFace>());
  r.Register(ClassOf<TInfoGroup>());
  r.Register(ClassOf<TInfoGMat>());
  r.Register(ClassOf<TInfoVert>());
}

}  // namespace tarvel

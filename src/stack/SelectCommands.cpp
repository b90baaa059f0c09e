#include "stack/SelectCommands.h"

#include "stack/CommandFields.h"
#include "stack/ObjectRef.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

// Put into the caption where the name of an object that cannot be found would go.
constexpr std::string_view kMissing = "???";
// Prefix of a failed caption; SelectFound tests for it to decide whether the caption needs
// rebuilding.
constexpr std::string_view kRed = "<c:Red>";

// Vertex selection follows the faces, and the display shows it at once.
void RefreshVertexFlags(TObjData* mesh) {
  // A null mesh, as from an object whose owner is unset, is skipped.
  if (mesh) mesh->UpdateVertexFlags();
}

// What every command that selects one object does when it runs: it applies itself to the
// object found (`apply` gives the object's mesh, whose vertex flags then follow), or fails and
// shows its caption in red; a red caption comes back once the object is found again.
template <class T, class F>
void SelectFound(TStackCommand& c, T* found, F&& apply) {
  // Failed is set on every run, so a command that failed once is cleared as soon as its object is
  // found again.
  c.Failed = !found;
  if (found) {
    RefreshVertexFlags(apply(*found));
    // A caption that is already normal is left alone, sparing a second lookup and command-line
    // update; only a red one is rebuilt with the found name.
    if (c.Caption.starts_with(kRed)) c.UpdateCaption();
  } else {
    // Every failure rebuilds the caption, so it turns red even if the object disappeared after the
    // caption was last made.
    c.UpdateCaption();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Group

TSCSelectGroup::TSCSelectGroup(TStackMng* manager) : TSCSelect(manager) {}

// Reads after the base part, in exactly the order Store writes; a change to one must be made in
// both.
TSCSelectGroup::TSCSelectGroup(TObjectStream& s) : TSCSelect(s) {
  MeshIndex = s.ReadInt32();
  GroupIndex = s.ReadInt32();
  MeshId = s.ReadInt32();
  GroupId = s.ReadInt32();
  CaptionFormat = s.ReadString();
  GroupName = s.ReadString();
  MeshName = s.ReadString();
}

void TSCSelectGroup::Store(TObjectStream& s) const {
  TSCSelect::Store(s);
  s.WriteInt32(MeshIndex);
  s.WriteInt32(GroupIndex);
  s.WriteInt32(MeshId);
  s.WriteInt32(GroupId);
  s.WriteString(CaptionFormat);
  s.WriteString(GroupName);
  s.WriteString(MeshName);
}

// Only a non-null group, with a live state, is taken; any other object leaves the command
// unchanged. If the group belongs to no mesh, the mesh name is left empty and the mesh id is -1.
void TSCSelectGroup::SetObject(const TSceneObject& object) {
  TGroup* const* group = std::get_if<TGroup*>(&object);
  TMultiObjData* live = Live();
  if (!group || !*group || !live) return;
  const TMeshPos pos = live->GroupIndexOf(*group);
  const TObjData* mesh = live->Mesh(pos.Mesh);
  GroupName = (*group)->Name;
  MeshName = mesh ? mesh->Name : std::string();
  MeshIndex = pos.Mesh;
  GroupIndex = pos.Index;
  GroupId = (*group)->Id;
  MeshId = mesh ? mesh->Id : -1;
  UpdateCaption();
  Execute();
}

// Returns null when there is no live state; otherwise the mesh and group references are resolved
// by FindByRef.
TGroup* TSCSelectGroup::FindGroup() {
  TMultiObjData* live = Live();
  return live ? FindByRef(live->Meshes, {MeshIndex, MeshId, MeshName}, &TObjData::Groups,
                          {GroupIndex, GroupId, GroupName})
              : nullptr;
}

// Applies the base's selection to the group and returns its owning mesh, whose vertex flags
// SelectFound then refreshes.
void TSCSelectGroup::Execute() {
  SelectFound(*this, FindGroup(), [this](TGroup& g) {
    Apply(g);
    return g.Owner;
  });
}

// The found group's current name is used, so a renamed group shows its new name; the manager is
// told so the command line matches.
void TSCSelectGroup::UpdateCaption() {
  if (TGroup* g = FindGroup())
    Caption = FormatCaption(CaptionFormat, {g->Name});
  else
    Caption = std::string(kRed) + FormatCaption(CaptionFormat, {kMissing});
  if (Manager) Manager->UpdateCommandLine(*this);
}

// The same members that Store writes, each under its own key.
void TSCSelectGroup::Fields(ICommandFields& f) {
  f.Field("mesh", MeshName);
  f.Field("group", GroupName);
  f.Field("mesh-index", MeshIndex);
  f.Field("group-index", GroupIndex);
  f.Field("mesh-id", MeshId);
  f.Field("group-id", GroupId);
  f.Field("caption-format", CaptionFormat);
}

// Uses the stored name without looking the group up, so it needs no live state.
std::string TSCSelectGroup::NamedCaption() const {
  return FormatCaption(CaptionFormat, {GroupName});
}

// RelinkByName is given the mesh found by name, ignoring case. Without a live state, the
// references and the caption stay as they were.
void TSCSelectGroup::Relink() {
  TMultiObjData* live = Live();
  if (!live) return;
  RelinkByName(live->Meshes, live->MeshByName(MeshName), {MeshIndex, MeshId, MeshName},
               &TObjData::Groups, {GroupIndex, GroupId, GroupName});
  // A missing object shows at once, in red.
  UpdateCaption();
}

// Only the caption format differs from the group command.
TSCDeselectGroup::TSCDeselectGroup(TStackMng* manager) : TSCSelectGroup(manager) {
  CaptionFormat = "Deselect group <b>%0:s</b>";
}

// ---------------------------------------------------------------------------------------------
// Material

TSCSelectMaterial::TSCSelectMaterial(TStackMng* manager) : TSCSelect(manager) {}

TSCSelectMaterial::TSCSelectMaterial(TObjectStream& s) : TSCSelect(s) {
  MeshIndex = s.ReadInt32();
  MaterialIndex = s.ReadInt32();
  MeshId = s.ReadInt32();
  MaterialId = s.ReadInt32();
  CaptionFormat = s.ReadString();
  MaterialName = s.ReadString();
  MeshName = s.ReadString();
}

void TSCSelectMaterial::Store(TObjectStream& s) const {
  TSCSelect::Store(s);
  s.WriteInt32(MeshIndex);
  s.WriteInt32(MaterialIndex);
  s.WriteInt32(MeshId);
  s.WriteInt32(MaterialId);
  s.WriteString(CaptionFormat);
  s.WriteString(MaterialName);
  s.WriteString(MeshName);
}

// The material counterpart of the group's SetObject, with the same empty-name and -1 fallbacks.
void TSCSelectMaterial::SetObject(const TSceneObject& object) {
  TMaterial* const* material = std::get_if<TMaterial*>(&object);
  TMultiObjData* live = Live();
  if (!material || !*material || !live) return;
  const TMeshPos pos = live->MaterialIndexOf(*material);
  const TObjData* mesh = live->Mesh(pos.Mesh);
  MaterialName = (*material)->Name;
  MeshName = mesh ? mesh->Name : std::string();
  MeshIndex = pos.Mesh;
  MaterialIndex = pos.Index;
  MaterialId = (*material)->Id;
  MeshId = mesh ? mesh->Id : -1;
  UpdateCaption();
  Execute();
}

TMaterial* TSCSelectMaterial::FindMaterial() {
  TMultiObjData* live = Live();
  return live ? FindByRef(live->Meshes, {MeshIndex, MeshId, MeshName}, &TObjData::Materials,
                          {MaterialIndex, MaterialId, MaterialName})
              : nullptr;
}

// The material selects or deselects its faces as Selects() says, then returns its mesh.
void TSCSelectMaterial::Execute() {
  SelectFound(*this, FindMaterial(), [this](TMaterial& m) {
    m.SelectFaces(Selects());
    return m.Owner;
  });
}

void TSCSelectMaterial::UpdateCaption() {
  if (TMaterial* m = FindMaterial())
    Caption = FormatCaption(CaptionFormat, {m->Name});
  else
    Caption = std::string(kRed) + FormatCaption(CaptionFormat, {kMissing});
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCSelectMaterial::Fields(ICommandFields& f) {
  f.Field("mesh", MeshName);
  f.Field("material", MaterialName);
  f.Field("mesh-index", MeshIndex);
  f.Field("material-index", MaterialIndex);
  f.Field("mesh-id", MeshId);
  f.Field("material-id", MaterialId);
  f.Field("caption-format", CaptionFormat);
}

std::string TSCSelectMaterial::NamedCaption() const {
  return FormatCaption(CaptionFormat, {MaterialName});
}

void TSCSelectMaterial::Relink() {
  TMultiObjData* live = Live();
  if (!live) return;
  RelinkByName(live->Meshes, live->MeshByName(MeshName), {MeshIndex, MeshId, MeshName},
               &TObjData::Materials, {MaterialIndex, MaterialId, MaterialName});
  // A missing object shows at once, in red.
  UpdateCaption();
}

// Only the caption format differs from the material command.
TSCDeselectMaterial::TSCDeselectMaterial(TStackMng* manager) : TSCSelectMaterial(manager) {
  CaptionFormat = "Deselect material <b>%0:s</b>";
}

// ---------------------------------------------------------------------------------------------
// Group-material entry

TSCSelectGroupMat::TSCSelectGroupMat(TStackMng* manager) : TSCSelect(manager) {}

// Reads three levels of index, then id, then name, matching Store.
TSCSelectGroupMat::TSCSelectGroupMat(TObjectStream& s) : TSCSelect(s) {
  MeshIndex = s.ReadInt32();
  GroupIndex = s.ReadInt32();
  EntryIndex = s.ReadInt32();
  MeshId = s.ReadInt32();
  GroupId = s.ReadInt32();
  EntryId = s.ReadInt32();
  CaptionFormat = s.ReadString();
  EntryName = s.ReadString();
  GroupName = s.ReadString();
  MeshName = s.ReadString();
}

void TSCSelectGroupMat::Store(TObjectStream& s) const {
  TSCSelect::Store(s);
  s.WriteInt32(MeshIndex);
  s.WriteInt32(GroupIndex);
  s.WriteInt32(EntryIndex);
  s.WriteInt32(MeshId);
  s.WriteInt32(GroupId);
  s.WriteInt32(EntryId);
  s.WriteString(CaptionFormat);
  s.WriteString(EntryName);
  s.WriteString(GroupName);
  s.WriteString(MeshName);
}

// The group is taken from the entry itself, not from the position. An entry without a group gets
// group id -1 and an empty group name.
void TSCSelectGroupMat::SetObject(const TSceneObject& object) {
  TGroupMatInfo* const* entry = std::get_if<TGroupMatInfo*>(&object);
  TMultiObjData* live = Live();
  if (!entry || !*entry || !live) return;
  const TEntryPos pos = live->GroupMatIndexOf(*entry);
  const TObjData* mesh = live->Mesh(pos.Mesh);
  const TGroup* group = (*entry)->Group;
  MeshIndex = pos.Mesh;
  GroupIndex = pos.Group;
  EntryIndex = pos.Entry;
  EntryId = (*entry)->Id;
  GroupId = group ? group->Id : -1;
  MeshId = mesh ? mesh->Id : -1;
  EntryName = (*entry)->Name();
  GroupName = group ? group->Name : std::string();
  MeshName = mesh ? mesh->Name : std::string();
  UpdateCaption();
  Execute();
}

// Two passes. The first uses the stored indices at each level. The second uses the ids, and on a
// match calls Rename on each reference with the object found. There is no name pass, so an object
// lost by both index and id is not found.
TGroupMatInfo* TSCSelectGroupMat::FindEntry() {
  TMultiObjData* live = Live();
  if (!live) return nullptr;
  const TObjectRef mesh{MeshIndex, MeshId, MeshName};
  const TObjectRef group{GroupIndex, GroupId, GroupName};
  const TObjectRef entry{EntryIndex, EntryId, EntryName};
  if (TObjData* m = mesh.At(live->Meshes))
    if (TGroup* g = group.At(m->Groups))
      if (TGroupMatInfo* e = entry.At(g->GroupMats); e && e->Group == g) return e;
  if (TObjData* m = mesh.ById(live->Meshes))
    if (TGroup* g = group.ById(m->Groups))
      if (TGroupMatInfo* e = entry.ById(g->GroupMats)) {
        entry.Rename(*e);
        group.Rename(*g);
        mesh.Rename(*m);
        return e;
      }
  return nullptr;
}

void TSCSelectGroupMat::Execute() {
  // The faces are selected through the entry's own group, and that group's mesh is returned.
  SelectFound(*this, FindEntry(), [this](TGroupMatInfo& e) {
    e.Group->SelectFacesOfEntry(e, Selects());
    return e.Group->Owner;
  });
}

void TSCSelectGroupMat::UpdateCaption() {
  if (TGroupMatInfo* e = FindEntry())
    Caption = FormatCaption(CaptionFormat, {e->Name(), e->Group->Name});
  else
    Caption = std::string(kRed) + FormatCaption(CaptionFormat, {kMissing, kMissing});
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCSelectGroupMat::Fields(ICommandFields& f) {
  f.Field("mesh", MeshName);
  f.Field("group", GroupName);
  f.Field("material", EntryName);
  f.Field("mesh-index", MeshIndex);
  f.Field("group-index", GroupIndex);
  f.Field("entry-index", EntryIndex);
  f.Field("mesh-id", MeshId);
  f.Field("group-id", GroupId);
  f.Field("entry-id", EntryId);
  f.Field("caption-format", CaptionFormat);
}

std::string TSCSelectGroupMat::NamedCaption() const {
  return FormatCaption(CaptionFormat, {EntryName, GroupName});
}

// The lookup is by name at every level. All three references are linked only when all three
// objects are found; otherwise all three are unlinked.
void TSCSelectGroupMat::Relink() {
  TMultiObjData* live = Live();
  if (!live) return;
  const TObjectRef mesh{MeshIndex, MeshId, MeshName};
  const TObjectRef group{GroupIndex, GroupId, GroupName};
  const TObjectRef entry{EntryIndex, EntryId, EntryName};
  TObjData* m = live->MeshByName(MeshName);
  TGroup* g = m ? group.ByName(m->Groups) : nullptr;
  if (TGroupMatInfo* e = g ? entry.ByName(g->GroupMats) : nullptr) {
    mesh.Link(live->Meshes, *m);
    group.Link(m->Groups, *g);
    entry.Link(g->GroupMats, *e);
  } else {
    mesh.Unlink();
    group.Unlink();
    entry.Unlink();
  }
  UpdateCaption();
}

TSCDeselectGroupMat::TSCDeselectGroupMat(TStackMng* manager) : TSCSelectGroupMat(manager) {
  CaptionFormat = "Deselect material <b>%0:s</b> of group <b>%1:s</b>";
}

// ---------------------------------------------------------------------------------------------
// Select all, clear, invert

TSCWholeSelection::TSCWholeSelection(TStackMng* manager, std::string captionText)
    : TSCSelect(manager), CaptionText(std::move(captionText)) {}

TSCWholeSelection::TSCWholeSelection(TObjectStream& s) : TSCSelect(s) {
  CaptionText = s.ReadString();
}

void TSCWholeSelection::Store(TObjectStream& s) const {
  TSCSelect::Store(s);
  s.WriteString(CaptionText);
}

// The object is ignored, since these commands act on every mesh.
void TSCWholeSelection::SetObject(const TSceneObject&) {
  UpdateCaption();
  Execute();
}

void TSCWholeSelection::Fields(ICommandFields& f) { f.Field("caption-text", CaptionText); }

// The caption is always the fixed text and never turns red.
void TSCWholeSelection::UpdateCaption() {
  Caption = CaptionText;
  if (Manager) Manager->UpdateCommandLine(*this);
}

// Every mesh's vertex flags are refreshed after the face change, as SelectFound does for one mesh.
void TSCSelectAll::Execute() {
  if (TMultiObjData* live = Live()) {
    live->SelectAllFaces(true);
    live->UpdateVertexFlags();
  }
}

void TSCClearSelection::Execute() {
  if (TMultiObjData* live = Live()) {
    live->SelectAllFaces(false);
    live->UpdateVertexFlags();
  }
}

// Inverts the face selection of every mesh, then refreshes the vertex flags to follow it.
void TSCInvertSelection::Execute() {
  if (TMultiObjData* live = Live()) {
    live->InvertFaceSelection();
    live->UpdateVertexFlags();
  }
}

}  // namespace tarvel

/*
 * Defines the streamed records of stack targets and their command descriptors, the registry of
 * targets, and the lookups from command ids and kind names to TKindInfo entries. It also holds the
 * goal that turns shaped mesh groups into morph targets. Each record's Store writes its fields in
 * exactly the order its stream constructor reads them, so the two must change together. Targets
 * live in one process-wide collection, created on first use and keyed by Id. TSGCreateMorph::Run
 * compares live meshes with pristine ones, asks an IMorphNamer for names, and only then adds
 * targets to the pristine groups.
 */
#include "stack/StackTarget.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "mesh/NumberText.h"
#include "stack/MultiObjData.h"
#include "stack/SelectCommands.h"
#include "stack/StackMng.h"
#include "stack/StatusInfo.h"

namespace tarvel {

TCommandDescriptor::TCommandDescriptor(std::int32_t commandId, std::string name,
                                       std::string summary, std::int32_t flagBits)
    : Summary(std::move(summary)), Flags(flagBits), Name(std::move(name)), CommandId(commandId) {}

// The field order here matches Store below: Reserved, Summary, Flags, Name, CommandId.
TCommandDescriptor::TCommandDescriptor(TObjectStream& s) {
  Reserved = s.ReadInt32();
  Summary = s.ReadString();
  Flags = s.ReadInt32();
  Name = s.ReadString();
  CommandId = s.ReadInt32();
}

void TCommandDescriptor::Store(TObjectStream& s) const {
  s.WriteInt32(Reserved);
  s.WriteString(Summary);
  s.WriteInt32(Flags);
  s.WriteString(Name);
  s.WriteInt32(CommandId);
}

TStackTarget::TStackTarget(TObjectStream& s) {
  Reserved = s.ReadInt32();
  Id = s.ReadInt32();
  Name = s.ReadString();
  Description = s.ReadString();
  // Each of the two collections is expected to begin with a collection header.
  s.GetHeader(ClassOf<TCollection>());
  Commands.LoadFrom(s);
  s.GetHeader(ClassOf<TCollection>());
  Goals.LoadFrom(s);
}

void TStackTarget::Store(TObjectStream& s) const {
  s.WriteInt32(Reserved);
  s.WriteInt32(Id);
  s.WriteString(Name);
  s.WriteString(Description);
  s.Put(Commands);
  s.Put(Goals);
}

const TCommandDescriptor* TStackTarget::FindDescriptor(std::int32_t commandId) const {
  // Every item of Commands is taken to be a TCommandDescriptor, and the first with a matching id
  // is returned.
  for (const auto& item : Commands)
    if (auto* d = static_cast<const TCommandDescriptor*>(item.get()); d->CommandId == commandId)
      return d;
  return nullptr;
}

const TKindInfo* TStackTarget::FindKind(std::int32_t commandId) const {
  for (const TKindInfo& k : Kinds)
    if (k.CommandId == commandId) return &k;
  return nullptr;
}

const TKindInfo* TStackTarget::FindKind(std::string_view kindName) const {
  for (const TKindInfo& k : Kinds)
    if (kindName == k.KindName) return &k;
  return nullptr;
}

std::unique_ptr<TStackCommand> TStackTarget::CreateCommand(std::int32_t commandId,
                                                           TStackMng* manager) const {
  const TKindInfo* kind = FindKind(commandId);
  return kind && kind->Factory ? kind->Factory(manager) : nullptr;
}

std::int32_t TKindInfo::Flags() const {
  // Each object kind adds its own menu bit to Bits; None adds nothing.
  switch (Takes) {
    case TKindObject::Group:
      return Bits | flags::Bit(flags::kGroupMenu);
    case TKindObject::Material:
      return Bits | flags::Bit(flags::kMaterialMenu);
    case TKindObject::Entry:
      return Bits | flags::Bit(flags::kGroupMatMenu);
    case TKindObject::MorphTarget:
      return Bits | flags::Bit(flags::kMorphTargetMenu);
    case TKindObject::None:
      break;
  }
  return Bits;
}

namespace {
TTypedCollection<TStackTarget>& Targets() {
  // The function-local static is built on the first call, whatever the order of static
  // initialisation.
  static TTypedCollection<TStackTarget> targets(10);
  return targets;
}
}  // namespace

const TTypedCollection<TStackTarget>& StackTargets() { return Targets(); }

void RegisterStackTarget(std::unique_ptr<TStackTarget> target) {
  // A second target whose Id is already registered is dropped, and the first one stays.
  if (FindStackTarget(target->Id)) return;
  Targets().Add(std::move(target));
}

const TStackTarget* FindStackTarget(std::int32_t id) {
  for (const auto& item : StackTargets())
    if (auto* t = static_cast<const TStackTarget*>(item.get()); t->Id == id) return t;
  return nullptr;
}

std::optional<std::vector<std::optional<std::string>>> IMorphNamer::AskMorphNames(
    const TMorphGoalRequest& request) {
  // Asks once per group, in order, with a count line such as "Morph 2 of 3"; any single answer may
  // be absent to skip its group, and this default never cancels the whole request.
  std::vector<std::optional<std::string>> names;
  const std::size_t n = request.Groups.size();
  for (std::size_t k = 0; k < n; ++k) {
    TMorphNameRequest one;
    one.Title = request.Title;
    one.MeshLine = request.MeshLine;
    one.CountLine = "Morph " + std::to_string(k + 1) + " of " + std::to_string(n);
    one.Proposed = request.Groups[k].Proposed;
    names.push_back(AskMorphName(one));
  }
  return names;
}

namespace {

std::string Trimmed(const std::string& text) {
  // For "  ab \n", b is 2 and the last non-blank character is at 3, giving "ab"; text made only of
  // blanks gives an empty string.
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// The groups of mesh m whose shaped positions differ from the pristine ones.
std::vector<std::int32_t> ChangedGroups(const TObjData& pm, const TObjData& lm) {
  std::vector<std::int32_t> changed;
  // Groups are paired by index, up to the smaller count.
  const std::int32_t groups = std::min(pm.Groups.Count(), lm.Groups.Count());
  for (std::int32_t g = 0; g < groups; ++g) {
    const TGroupVertList& pv = pm.Groups[g]->Vertices;
    const TGroupVertList& lv = lm.Groups[g]->Vertices;
    // Exact comparison: a vertex that moved and came back to the very same coordinates is
    // unchanged.
    bool differs = pv.Count() != lv.Count();
    for (std::int32_t k = 0; !differs && k < pv.Count(); ++k) {
      const TBaseVertex& a = pv[k].Shaped;
      const TBaseVertex& b = lv[k].Shaped;
      differs = a.X != b.X || a.Y != b.Y || a.Z != b.Z;
    }
    // A group holding a position that is not a finite number, or one beyond the limit of
    // coordinates, never becomes a target.
    bool finite = true;
    // std::fabs of NaN compares false, so NaN fails this test just as infinity does.
    for (std::int32_t k = 0; finite && k < lv.Count(); ++k) {
      const TBaseVertex& b = lv[k].Shaped;
      finite = std::fabs(b.X) <= kCoordinateLimit && std::fabs(b.Y) <= kCoordinateLimit &&
               std::fabs(b.Z) <= kCoordinateLimit;
    }
    // A target must have the vertices of the pristine group.
    if (differs && finite && pv.Count() == lv.Count()) changed.push_back(g);
  }
  return changed;
}

}  // namespace

TGoalOutcome TSGCreateMorph::Run(IMorphNamer& namer, TMultiObjData& live, TMultiObjData& pristine) {
  struct TNew {
    TGroup* Owner;
    const TGroup* Source;
    std::string Name;
  };
  // Every mesh is asked before any target is made, so a cancel in any dialog makes none.
  std::vector<TNew> made;
  bool anyChanged = false;
  // Meshes are paired by index, up to the smaller count.
  const std::int32_t meshes = std::min(live.MeshCount(), pristine.MeshCount());
  for (std::int32_t m = 0; m < meshes; ++m) {
    TObjData& pm = *pristine.Mesh(m);
    const TObjData& lm = *live.Mesh(m);
    const std::vector<std::int32_t> changed = ChangedGroups(pm, lm);
    if (changed.empty()) continue;
    anyChanged = true;
    TMorphGoalRequest request;
    request.Title = "Create a morph target";
    request.MeshLine = "Mesh:" + pm.Name;
    for (const std::int32_t g : changed) {
      TMorphGoalGroup group;
      group.GroupName = lm.Groups[g]->Name;
      // The proposed name is the group name with "_" appended, and the names of existing targets
      // are passed along as taken.
      group.Proposed = group.GroupName + "_";
      pm.Groups[g]->MorphTargets.ForEach(
          [&](const TMorphTarget& t) { group.TakenNames.push_back(t.Name); });
      request.Groups.push_back(std::move(group));
    }
    const auto answers = namer.AskMorphNames(request);
    if (!answers) return TGoalOutcome::Cancelled;
    // Answers beyond the changed groups are ignored, and an absent answer skips its group.
    for (std::size_t k = 0; k < changed.size() && k < answers->size(); ++k) {
      const std::optional<std::string>& answer = (*answers)[k];
      if (!answer) continue;
      const TGroup& source = *lm.Groups[changed[k]];
      const std::string trimmed = Trimmed(*answer);
      // A blank answer falls back to the group name with "_"; any other answer is kept as typed,
      // including its surrounding blanks.
      made.push_back(
          {pm.Groups[changed[k]], &source, trimmed.empty() ? source.Name + "_" : *answer});
    }
  }
  // NothingChanged is returned only when no mesh had a changed group; skipping every group still
  // returns Done with no target made.
  if (!anyChanged) return TGoalOutcome::NothingChanged;
  for (TNew& n : made) {
    // Each new target belongs to the pristine group and copies the shaped positions of the live
    // one, reserving room for their count first.
    auto target = std::make_unique<TMorphTarget>(n.Owner);
    target->Name = std::move(n.Name);
    target->Positions.Reserve(static_cast<std::size_t>(n.Source->Vertices.Count()));
    for (const TGroupVertex& e : n.Source->Vertices) target->Positions.Add(e.Shaped);
    n.Owner->MorphTargets.Add(std::move(target));
  }
  return TGoalOutcome::Done;
}

void RegisterStackStreamClasses(TStreamRegistry& r) {
  // Edit-state classes are registered before this layer's own.
  RegisterEditStateStreamClasses(r);
  r.Register(ClassOf<TMultiObjData>());
  // The base is known to the stream by name; no file the program writes holds it. A bare
  // command record is refused. The classes of the command kinds, the selections of this layer
  // among them, are registered from the kinds table.
  r.Register(ClassOf<TStackCommand>());
  r.Register(ClassOf<TSCInit>());
  r.Register(ClassOf<TStackMng>());
  r.Register(ClassOf<TStackTarget>());
  r.Register(ClassOf<TCommandDescriptor>());
}

}  // namespace tarvel

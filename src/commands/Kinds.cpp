/*
 * Holds one constant table of command kinds. Each row joins fixed menu, page and help data with
 * three things KindOf takes from the command class: its stream id, its stream class and its
 * factory. Every lookup here walks that table linearly, by command id, kind name, stream id or
 * page bit, and returns the first match. BuildTarget turns the rows into the stack target's
 * command descriptors in table order. AssembleCore fills the stream registry and registers that
 * target once, and it must run before either is used.
 */
#include "commands/Kinds.h"

#include <algorithm>
#include <mutex>

#include "commands/Brush.h"
#include "commands/Organic.h"
#include "commands/Padlocks.h"
#include "commands/Sculpt.h"
#include "commands/SoftSelection.h"
#include "commands/Specular.h"
#include "commands/Transforms.h"
#include "commands/UseMorphTarget.h"
#include "stack/SelectCommands.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

// The factory kept in each row, with one instantiation per command class. It builds the class for
// the given manager and hands ownership to the caller as a TStackCommand. KindOf stores its
// address, so no command is built while the table is initialized.
template <class T>
std::unique_ptr<TStackCommand> Make(TStackMng* manager) {
  return std::make_unique<T>(manager);
}

// A row of the table with what the command class itself tells: its stream id and class, and how
// to make one.
template <class T>
constexpr TKindInfo KindOf(TKindInfo row) {
  // The row arrives by value holding the written fields. These three are then set from T, whatever
  // the literal held, so a row's stream id, stream class and factory all belong to the class named
  // in KindOf<T>. Because the function is constexpr, the whole table can be constinit.
  row.StreamId = T::kStreamId;
  // Stores the address of ClassOf<T>, not its result. The stream class is only fetched when
  // RegisterCommandStreamClasses calls it, so constant initialization runs none of the class's
  // code.
  row.StreamClass = &ClassOf<T>;
  row.Factory = &Make<T>;
  return row;
}

using namespace flags;

// The command kinds of the one target, in menu order; a kind with a picture has a button on the
// page of its page bit, at its slot. A new kind is one row here (its class, a new stream id
// after the existing ones, its picture and a golden record in tests/data).
// Constant-initialized: programs assemble the core while other files are still being initialized.
constinit const TKindInfo kKinds[] = {
    KindOf<TSCLockAllGroups>({.CommandId = 500,
                              .KindName = "lock-all",
                              .Name = "Lock edit of all groups",
                              .Summary = nullptr,
                              .Bits = Bit(kPadlocks),
                              .Takes = TKindObject::None,
                              .PreparesOnAdd = true,
                              .Picture = "lock-all",
                              .Hint = "Lock edit of all groups",
                              .Slot = 0,
                              .WhatsThis = nullptr,
                              .GuidePage = nullptr}),
    KindOf<TSCUnLockAllGroups>({.CommandId = 501,
                                .KindName = "unlock-all",
                                .Name = "Unlock edit of all groups",
                                .Summary = nullptr,
                                .Bits = Bit(kPadlocks),
                                .Takes = TKindObject::None,
                                .PreparesOnAdd = true,
                                .Picture = "unlock-all",
                                .Hint = "Unlock edit of all groups",
                                .Slot = 1,
                                .WhatsThis = nullptr,
                                .GuidePage = nullptr}),
    KindOf<TSCLockRightSide>({.CommandId = 504,
                              .KindName = "lock-right",
                              .Name = "Lock edit of right side",
                              .Summary = nullptr,
                              .Bits = Bit(kPadlocks),
                              .Takes = TKindObject::None,
                              .PreparesOnAdd = true,
                              .Picture = "lock-right",
                              .Hint = "Lock edit of right side",
                              .Slot = 2,
                              .WhatsThis = nullptr,
                              .GuidePage = nullptr}),
    KindOf<TSCUnlockRightSide>({.CommandId = 505,
                                .KindName = "unlock-right",
                                .Name = "Unlock edit of right side",
                                .Summary = nullptr,
                                .Bits = Bit(kPadlocks),
                                .Takes = TKindObject::None,
                                .PreparesOnAdd = true,
                                .Picture = "unlock-right",
                                .Hint = "Unlock edit of right side",
                                .Slot = 3,
                                .WhatsThis = nullptr,
                                .GuidePage = nullptr}),
    KindOf<TSCLockLeftSide>({.CommandId = 506,
                             .KindName = "lock-left",
                             .Name = "Lock edit of left side",
                             .Summary = nullptr,
                             .Bits = Bit(kPadlocks),
                             .Takes = TKindObject::None,
                             .PreparesOnAdd = true,
                             .Picture = "lock-left",
                             .Hint = "Lock edit of left side",
                             .Slot = 4,
                             .WhatsThis = nullptr,
                             .GuidePage = nullptr}),
    KindOf<TSCUnlockLeftSide>({.CommandId = 507,
                               .KindName = "unlock-left",
                               .Name = "Unlock edit of left side",
                               .Summary = nullptr,
                               .Bits = Bit(kPadlocks),
                               .Takes = TKindObject::None,
                               .PreparesOnAdd = true,
                               .Picture = "unlock-left",
                               .Hint = "Unlock edit of left side",
                               .Slot = 5,
                               .WhatsThis = nullptr,
                               .GuidePage = nullptr}),
    KindOf<TSCSelectGroup>({.CommandId = 1,
                            .KindName = "select-group",
                            .Name = "Select Group",
                            .Summary = "Group %1 selected",
                            .Bits = Bit(kOnlyUnlockedGroup),
                            .Takes = TKindObject::Group,
                            .PreparesOnAdd = false,
                            .Picture = "select-group",
                            .Hint = "Select group",
                            .Slot = 0,
                            .WhatsThis = nullptr,
                            .GuidePage = nullptr,
                            .ChooserPage = kSelections}),
    KindOf<TSCDeselectGroup>({.CommandId = 2,
                              .KindName = "deselect-group",
                              .Name = "Deselect Group",
                              .Summary = "Group %1 deselected",
                              .Bits = Bit(kOnlyUnlockedGroup),
                              .Takes = TKindObject::Group,
                              .PreparesOnAdd = false,
                              .Picture = "deselect-group",
                              .Hint = "Deselect group",
                              .Slot = 0,
                              .WhatsThis = nullptr,
                              .GuidePage = nullptr,
                              .ChooserPage = kSelections}),
    KindOf<TSCLockGroup>({.CommandId = 502,
                          .KindName = "lock-group",
                          .Name = "Lock edit of group",
                          .Summary = nullptr,
                          .Bits = Bit(kOnlyUnlockedGroup),
                          .Takes = TKindObject::Group,
                          .PreparesOnAdd = true,
                          .Picture = "lock-group",
                          .Hint = "Lock edit of a group",
                          .Slot = 0,
                          .WhatsThis = nullptr,
                          .GuidePage = nullptr,
                          .ChooserPage = kPadlocks}),
    KindOf<TSCUnlockGroup>({.CommandId = 503,
                            .KindName = "unlock-group",
                            .Name = "Unlock edit of group",
                            .Summary = nullptr,
                            .Bits = Bit(kOnlyLockedGroup),
                            .Takes = TKindObject::Group,
                            .PreparesOnAdd = true,
                            .Picture = "unlock-group",
                            .Hint = "Unlock edit of a group",
                            .Slot = 0,
                            .WhatsThis = nullptr,
                            .GuidePage = nullptr,
                            .ChooserPage = kPadlocks}),
    KindOf<TSCLockX0>({.CommandId = 508,
                       .KindName = "lock-x0",
                       .Name = "Lock coordinates X=0",
                       .Summary = nullptr,
                       .Bits = Bit(kPadlocks),
                       .Takes = TKindObject::None,
                       .PreparesOnAdd = true,
                       .Picture = "lock-x0",
                       .Hint = "Lock coordinates X=0",
                       .Slot = 6,
                       .WhatsThis = nullptr,
                       .GuidePage = nullptr}),
    KindOf<TSCUnlockX0>({.CommandId = 509,
                         .KindName = "unlock-x0",
                         .Name = "Unlock coordinates X=0",
                         .Summary = nullptr,
                         .Bits = Bit(kPadlocks),
                         .Takes = TKindObject::None,
                         .PreparesOnAdd = true,
                         .Picture = "unlock-x0",
                         .Hint = "Unlock coordinates X=0",
                         .Slot = 7,
                         .WhatsThis = nullptr,
                         .GuidePage = nullptr}),
    KindOf<TSCSelectMaterial>({.CommandId = 3,
                               .KindName = "select-material",
                               .Name = "Select material",
                               .Summary = "Material %1 selected",
                               .Bits = 0,
                               .Takes = TKindObject::Material,
                               .PreparesOnAdd = false,
                               .Picture = "select-material",
                               .Hint = "Select material",
                               .Slot = 0,
                               .WhatsThis = nullptr,
                               .GuidePage = nullptr,
                               .ChooserPage = kSelections}),
    KindOf<TSCDeselectMaterial>({.CommandId = 4,
                                 .KindName = "deselect-material",
                                 .Name = "Deselect material",
                                 .Summary = "Material %1 deselected",
                                 .Bits = 0,
                                 .Takes = TKindObject::Material,
                                 .PreparesOnAdd = false,
                                 .Picture = "deselect-material",
                                 .Hint = "Deselect material",
                                 .Slot = 0,
                                 .WhatsThis = nullptr,
                                 .GuidePage = nullptr,
                                 .ChooserPage = kSelections}),
    KindOf<TSCSelectGroupMat>({.CommandId = 5,
                               .KindName = "select-group-material",
                               .Name = "Select material",
                               .Summary = "Material %1 selected",
                               .Bits = 0,
                               .Takes = TKindObject::Entry,
                               .PreparesOnAdd = false,
                               .Picture = "select-group-material",
                               .Hint = "Select material of a group",
                               .Slot = 0,
                               .WhatsThis = nullptr,
                               .GuidePage = nullptr,
                               .ChooserPage = kSelections}),
    KindOf<TSCDeselectGroupMat>({.CommandId = 6,
                                 .KindName = "deselect-group-material",
                                 .Name = "Deselect material",
                                 .Summary = "Material %1 deselected",
                                 .Bits = 0,
                                 .Takes = TKindObject::Entry,
                                 .PreparesOnAdd = false,
                                 .Picture = "deselect-group-material",
                                 .Hint = "Deselect material of a group",
                                 .Slot = 0,
                                 .WhatsThis = nullptr,
                                 .GuidePage = nullptr,
                                 .ChooserPage = kSelections}),
    KindOf<TSCSelectAll>({.CommandId = 7,
                          .KindName = "select-all",
                          .Name = "Select all",
                          .Summary = nullptr,
                          .Bits = Bit(kSelections),
                          .Takes = TKindObject::None,
                          .PreparesOnAdd = false,
                          .Picture = "select-all",
                          .Hint = "Select all",
                          .Slot = 0,
                          .WhatsThis = nullptr,
                          .GuidePage = nullptr}),
    KindOf<TSCClearSelection>({.CommandId = 8,
                               .KindName = "clear-selection",
                               .Name = "Clear selection",
                               .Summary = nullptr,
                               .Bits = Bit(kSelections),
                               .Takes = TKindObject::None,
                               .PreparesOnAdd = false,
                               .Picture = "select-clear",
                               .Hint = "Clear selection",
                               .Slot = 1,
                               .WhatsThis = nullptr,
                               .GuidePage = nullptr}),
    KindOf<TSCInvertSelection>({.CommandId = 9,
                                .KindName = "invert-selection",
                                .Name = "Invert selection",
                                .Summary = nullptr,
                                .Bits = Bit(kSelections),
                                .Takes = TKindObject::None,
                                .PreparesOnAdd = false,
                                .Picture = "select-invert",
                                .Hint = "Invert selection",
                                .Slot = 2,
                                .WhatsThis = nullptr,
                                .GuidePage = nullptr}),
    KindOf<TSCSoftSelection>({.CommandId = 10,
                              .KindName = "soft-selection",
                              .Name = "Soft selection",
                              .Summary = nullptr,
                              .Bits = Bit(kSelections),
                              .Takes = TKindObject::None,
                              .PreparesOnAdd = true,
                              .Picture = "select-soft",
                              .Hint = "Soft selection",
                              .Slot = 4,
                              .WhatsThis = nullptr,
                              .GuidePage = nullptr}),
    KindOf<TSCSelectSurface>({.CommandId = 13,
                              .KindName = "select-surface",
                              .Name = "Select surface",
                              .Summary = nullptr,
                              .Bits = Bit(kSelections),
                              .Takes = TKindObject::None,
                              .PreparesOnAdd = true,
                              .Picture = "select-surface",
                              .Hint = "Surface selection",
                              .Slot = 3,
                              .WhatsThis = nullptr,
                              .GuidePage = nullptr}),
    KindOf<TSCTranslateToZero>({.CommandId = 100,
                                .KindName = "translate-zero",
                                .Name = "Translate to 0,0,0",
                                .Summary = nullptr,
                                .Bits = Bit(kTransformers),
                                .Takes = TKindObject::None,
                                .PreparesOnAdd = true,
                                .Picture = "translate-zero",
                                .Hint = "Translate selection to (0,0,0)",
                                .Slot = 0,
                                .WhatsThis = nullptr,
                                .GuidePage = nullptr}),
    KindOf<TSCTranslate>({.CommandId = 101,
                          .KindName = "translate",
                          .Name = "Translate",
                          .Summary = nullptr,
                          .Bits = Bit(kTransformers),
                          .Takes = TKindObject::None,
                          .PreparesOnAdd = true,
                          .Picture = "translate",
                          .Hint = "Translate selection",
                          .Slot = 1,
                          .WhatsThis = nullptr,
                          .GuidePage = nullptr}),
    KindOf<TSCRotate>({.CommandId = 102,
                       .KindName = "rotate",
                       .Name = "Rotate",
                       .Summary = nullptr,
                       .Bits = Bit(kTransformers),
                       .Takes = TKindObject::None,
                       .PreparesOnAdd = true,
                       .Picture = "rotate",
                       .Hint = "Rotate selection",
                       .Slot = 2,
                       .WhatsThis = nullptr,
                       .GuidePage = nullptr}),
    KindOf<TSCScale>({.CommandId = 103,
                      .KindName = "scale",
                      .Name = "Scale",
                      .Summary = nullptr,
                      .Bits = Bit(kTransformers),
                      .Takes = TKindObject::None,
                      .PreparesOnAdd = true,
                      .Picture = "scale",
                      .Hint = "Scale selection",
                      .Slot = 3,
                      .WhatsThis = nullptr,
                      .GuidePage = nullptr}),
    KindOf<TSCUseMorphTarget>({.CommandId = 1000,
                               .KindName = "use-morph",
                               .Name = "Use morph target",
                               .Summary = nullptr,
                               .Bits = 0,
                               .Takes = TKindObject::MorphTarget,
                               .PreparesOnAdd = true,
                               .Picture = "use-morph",
                               .Hint = "Use morph target",
                               .Slot = 0,
                               .WhatsThis = nullptr,
                               .GuidePage = nullptr,
                               .ChooserPage = kModifiers}),
    KindOf<TSCSpecular>({.CommandId = 1500,
                         .KindName = "mirror",
                         .Name = "Mirror selection",
                         .Summary = nullptr,
                         .Bits = Bit(kModifiers),
                         .Takes = TKindObject::None,
                         .PreparesOnAdd = true,
                         .Picture = "mirror",
                         .Hint = "Mirror selection",
                         .Slot = 0,
                         .WhatsThis = nullptr,
                         .GuidePage = nullptr}),
    KindOf<TSCInflate>(
        {.CommandId = 1501,
         .KindName = "inflate",
         .Name = "Inflate",
         .Summary = nullptr,
         .Bits = Bit(kModifiers),
         .Takes = TKindObject::None,
         .PreparesOnAdd = true,
         .Picture = "inflate",
         .Hint = "Inflate selection",
         .Slot = 1,
         .WhatsThis =
             "<b>Inflate</b><br>Pushes the selection out along the surface normals by the distance "
             "you type; a negative distance deflates. Soft-selected vertices move by their weight.",
         .GuidePage = "organic.html#inflate"}),
    KindOf<TSCSmooth>(
        {.CommandId = 1502,
         .KindName = "smooth",
         .Name = "Smooth",
         .Summary = nullptr,
         .Bits = Bit(kModifiers),
         .Takes = TKindObject::None,
         .PreparesOnAdd = true,
         .Picture = "smooth",
         .Hint = "Smooth selection",
         .Slot = 2,
         .WhatsThis =
             "<b>Smooth</b><br>Pulls every selected vertex towards the mean of its neighbours, the "
             "given number of times with the given strength. Open borders stay where they are "
             "while "
             "\"Keep borders\" is checked.",
         .GuidePage = "organic.html#smooth"}),
    KindOf<TSCUseSculpt>({.CommandId = 1503,
                          .KindName = "use-sculpt",
                          .Name = "Use sculpted shape",
                          .Summary = nullptr,
                          .Bits = Bit(kModifiers),
                          .Takes = TKindObject::None,
                          .PreparesOnAdd = true,
                          .Picture = "use-sculpt",
                          .Hint = "Use sculpted shape",
                          .Slot = 3,
                          .WhatsThis = nullptr,
                          .GuidePage = nullptr}),
    KindOf<TSCBrush>(
        {.CommandId = 1504,
         .KindName = "brush",
         .Name = "Brush strokes",
         .Summary = nullptr,
         .Bits = Bit(kModifiers),
         .Takes = TKindObject::None,
         .PreparesOnAdd = true,
         .Picture = "brush",
         .Hint = "Brush strokes",
         .Slot = 4,
         .WhatsThis = "<b>Brush strokes</b><br>Pushes, smooths, flattens, grabs or restores the "
                      "surface under brush strokes kept in the stack. \"Amount\" scales every "
                      "stroke; strokes can be removed one by one and mirrored across x = 0.",
         .GuidePage = nullptr}),
};

// Builds the program's one target from the table. It gets id 1, with its name doubling as its
// description, and a single goal. It then gets one command descriptor per row, added in table
// order, which becomes the menu order.
std::unique_ptr<TStackTarget> BuildTarget() {
  auto target = std::make_unique<TStackTarget>();
  target->Id = 1;
  target->Name = "Modify geometries to create a morph target";
  target->Description = target->Name;
  // The goal's ownership passes to the target's goal list.
  target->Goals.Add(std::make_unique<TSGCreateMorph>());
  for (const TKindInfo& k : kKinds) {
    // A row without Summary uses its Name as the summary. The lock-all descriptor gets "Lock edit
    // of all groups" for both. The select-group descriptor gets "Group %1 selected", whose %1
    // stands for the chosen object. The flags are whatever the row's Flags() derives from its
    // fields.
    target->Commands.Add(std::make_unique<TCommandDescriptor>(
        k.CommandId, k.Name, k.Summary ? k.Summary : k.Name, k.Flags()));
  }
  // The target also receives the table itself, so code holding the target can reach each row's
  // kind name, picture, page and factory. kKinds has static storage duration, so the rows remain
  // for the whole run.
  target->Kinds = kKinds;
  return target;
}

}  // namespace

// A view of every row in table order. It stays valid after the call because kKinds is a
// namespace-scope array.
std::span<const TKindInfo> CommandKinds() { return kKinds; }

std::span<const TCommandPage> CommandPages() {
  // Static constexpr storage keeps the returned span valid after the call. The order written here
  // is the window order of the pages, and each Bit is the flag that PageKinds and PageChooserKinds
  // test for.
  static constexpr TCommandPage kPages[] = {{"Padlocks", flags::kPadlocks},
                                            {"Selections", flags::kSelections},
                                            {"Transformers", flags::kTransformers},
                                            {"Modifiers", flags::kModifiers}};
  return kPages;
}

// Keeps the rows that have a Picture and whose flags carry the page's bit, as HasFlag tests it. A
// row without a Picture never gets a button, whatever its bits.
std::vector<const TKindInfo*> PageKinds(const TCommandPage& page) {
  std::vector<const TKindInfo*> kinds;
  for (const TKindInfo& k : kKinds)
    if (k.Picture && k.HasFlag(page.Bit)) kinds.push_back(&k);
  // Sorts by Slot, because table order and button order differ. Among the rows with
  // Bit(kSelections), soft-selection (slot 4) precedes select-surface (slot 3) in the table. The
  // sort puts surface before soft, giving select-all, clear, invert, surface, soft. stable_sort
  // keeps table order among rows that share a slot.
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const TKindInfo* a, const TKindInfo* b) { return a->Slot < b->Slot; });
  return kinds;
}

// Compares ChooserPage with the page bit by plain equality, not as a mask. Table order is kept
// with no sort. For kSelections this yields the six group, material and group-material select and
// deselect rows. kPadlocks yields lock-group and unlock-group, and kModifiers yields only
// use-morph.
std::vector<const TKindInfo*> PageChooserKinds(const TCommandPage& page) {
  std::vector<const TKindInfo*> kinds;
  for (const TKindInfo& k : kKinds)
    if (k.ChooserPage == page.Bit) kinds.push_back(&k);
  return kinds;
}

// Linear search by command id, returning the first row that matches. For example, 1500 gives
// "mirror", and an id absent from the table, such as 11, gives nullptr.
const char* CommandKindName(std::int32_t commandId) {
  for (const TKindInfo& k : kKinds)
    if (k.CommandId == commandId) return k.KindName;
  return nullptr;
}

// Exact, case-sensitive comparison of the whole name: "mirror" gives 1500, while "Mirror" or
// "mirror " give -1. This is the inverse of CommandKindName for every row, since the table's ids
// and names differ row by row.
std::int32_t CommandKindOfName(std::string_view name) {
  for (const TKindInfo& k : kKinds)
    if (name == k.KindName) return k.CommandId;
  return -1;
}

// Returns nullptr for an id absent from the table, and also for a row whose Factory is empty.
// Every row built through KindOf has a Factory, so in practice only an unknown id gives nullptr.
std::unique_ptr<TStackCommand> CreateCommand(std::int32_t commandId, TStackMng* manager) {
  for (const TKindInfo& k : kKinds)
    if (k.CommandId == commandId) return k.Factory ? k.Factory(manager) : nullptr;
  return nullptr;
}

// Maps a stream id back to its row, first match first. CommandIdOf dereferences the result without
// a check, so it may only be used with classes that have a row here.
const TKindInfo* KindOfStreamId(std::uint16_t streamId) {
  for (const TKindInfo& k : kKinds)
    if (k.StreamId == streamId) return &k;
  return nullptr;
}

void RegisterCommandStreamClasses(TStreamRegistry& r) {
  // The base of the transforms is known to the stream by name; no file the program writes
  // holds it, and a bare one loads and moves nothing.
  r.Register(ClassOf<TSCTrasform>());
  // Calls each row's stored ClassOf<T> in table order. This registers the stream class of every
  // kind after the transforms' base class.
  for (const TKindInfo& k : kKinds) r.Register(k.StreamClass());
}

// kKinds is constant-initialized, so a call made from another file's dynamic initializer already
// finds the whole table filled.
void AssembleCore() {
  static std::once_flag once;
  // std::call_once runs the lambda a single time. Concurrent callers wait until it finishes, and
  // if it throws, the next call runs it again.
  std::call_once(once, [] {
    TStreamRegistry& registry = StreamRegistry();
    // Stack classes are registered first, then the command classes, and the target only after
    // both, once the registry holds every class the kinds need.
    RegisterStackStreamClasses(registry);
    RegisterCommandStreamClasses(registry);
    RegisterStackTarget(BuildTarget());
  });
}

}  // namespace tarvel

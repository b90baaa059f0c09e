// The command kinds of the program: one table from which its stack target, the tool pages,
// the menus, the Add command dialog and the text forms of stacks are all built.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "stack/StackTarget.h"

namespace tarvel {

class TStackCommand;
class TStackMng;

// The name of a command kind in the text forms of a stack ("select-group"), or nullptr for an
// unknown kind; and the kind of such a name, or -1.
const char* CommandKindName(std::int32_t commandId);
std::int32_t CommandKindOfName(std::string_view name);

// A tool page of command buttons, which is also a heading of the Add command dialog: it holds
// the kinds whose flags carry its bit.
struct TCommandPage {
  const char* Caption;
  int Bit;
};

// The command kinds of the one target, in registry (menu) order, and the command pages in
// window order.
std::span<const TKindInfo> CommandKinds();
std::span<const TCommandPage> CommandPages();
// The kinds with a button on this page, in button order.
std::vector<const TKindInfo*> PageKinds(const TCommandPage& page);

// The kinds that take an object (a group, material, group-material entry or morph target) and
// are offered on this tool page too, besides the scene tree's pop-up menu, in button order
// (after the page's other buttons): their button there, and their entry under the page's
// heading of "Add command in stack" (captioned with the button's hint), open the chooser of
// their objects.
std::vector<const TKindInfo*> PageChooserKinds(const TCommandPage& page);

// The kind whose commands are of the stream class with this id, or none.
const TKindInfo* KindOfStreamId(std::uint16_t streamId);
// The command id of the kind of a command class.
template <class T>
std::int32_t CommandIdOf() {
  return KindOfStreamId(T::kStreamId)->CommandId;
}

// A new command of this kind for the manager, or none when the kind is not built.
// (The same as asking the program's target, FindStackTarget(1)->CreateCommand.)
std::unique_ptr<TStackCommand> CreateCommand(std::int32_t commandId, TStackMng* manager);

// Registers the stream class of every kind of the table, and the transforms' base class.
void RegisterCommandStreamClasses(TStreamRegistry& registry);

// Assembles the core of the program: every stream class of the three layers in the stream
// registry, and the stack target with the kinds above. Every program (window, batch tool,
// tests, benchmarks, fuzz targets) calls it once at start; later calls do nothing.
void AssembleCore();

}  // namespace tarvel

/*
 * Converts a stack to and from JSON text, and picks the JSON or the binary form for a file by its
 * extension. For each command, writing emits only the fields that differ from those of a freshly
 * made command of the same kind, and a caption only when the reader would not rebuild the same
 * one. Reading starts each command fresh, lets the JSON override it and rebuilds what was left
 * out. Kinds map to commands through the target's TKindInfo table, by stream id when writing and
 * by kind name when reading. The initial command may be left out, and reading restores it at the
 * front.
 */
#include "stack/StackJson.h"

#include <fstream>
#include <iterator>
#include <map>

#include "mesh/SafeFile.h"
#include "stack/JsonFields.h"
#include "stack/SelectCommands.h"
#include "stack/StackFile.h"
#include "stack/ViewJson.h"

namespace tarvel {

using namespace json;

namespace {

// The kind of every command class the target offers, by stream id.
std::map<std::uint16_t, const TKindInfo*> KindsByStreamId(const TStackTarget& target) {
  // Kinds without a Factory are left out, and when two kinds share a stream id, emplace keeps the
  // first one found.
  std::map<std::uint16_t, const TKindInfo*> kinds;
  for (const auto& item : target.Commands) {
    const auto& d = static_cast<const TCommandDescriptor&>(*item);
    if (const TKindInfo* kind = target.FindKind(d.CommandId); kind && kind->Factory)
      kinds.emplace(kind->StreamId, kind);
  }
  return kinds;
}

// The caption the reader gives a command whose "caption" is left out.
void BuildCaption(TStackCommand& c) {
  // A named caption wins; otherwise the command builds its own through UpdateCaption.
  std::string named = c.NamedCaption();
  if (named.empty())
    c.UpdateCaption();
  else
    c.Caption = std::move(named);
}

void ReadFieldsInto(TStackCommand& c, const TJson& fields, const std::string& path,
                    const std::string& source);

TJson CommandJson(const TStackMng& stack, std::int32_t index,
                  const std::map<std::uint16_t, const TKindInfo*>& kinds) {
  TStackCommand& c = *stack.Command(index);
  const std::string path = Element("commands", static_cast<std::size_t>(index));
  TJson j;
  std::unique_ptr<TStackCommand> fresh;
  const bool initial = c.StreamId() == TSCInit::kStreamId;
  if (initial) {
    j["kind"] = stackjson::kInitialKind;
    fresh = std::make_unique<TSCInit>(nullptr);
  } else {
    const auto kind = kinds.find(c.StreamId());
    if (kind == kinds.end())
      throw EStackJson(path + ": a command of stream class " + std::to_string(c.StreamId()) +
                       ", a kind the JSON form has no name for");
    j["kind"] = kind->second->KindName;
    fresh = kind->second->Factory(nullptr);
  }
  // now holds the command's fields as they are and start holds those of a fresh command; a field
  // is written when its name is required, when the fresh command lacks it, or when the dumped
  // texts differ.
  TJsonOut now(path), start(path);
  c.Fields(now);
  fresh->Fields(start);
  TJson fields = TJson::object();
  for (auto& [key, value] : now.Object.items()) {
    const auto was = start.Object.find(key);
    if (IsRequiredName(key) || was == start.Object.end() || was->dump() != value.dump())
      fields[key] = value;
  }
  // The caption is left out when the reader would build the same one.
  std::string built;
  if (initial) {
    built = stack.Target ? stack.Target->Description : std::string();
  } else {
    // The fresh command is fed the fields just chosen, so its built caption is the one a reader of
    // this output would make.
    ReadFieldsInto(*fresh, fields, path, path);
    BuildCaption(*fresh);
    built = fresh->Caption;
  }
  j.update(fields);
  if (c.Caption != built) j["caption"] = Latin1ToUtf8(c.Caption);
  if (c.DisplayFlags != fresh->DisplayFlags) j["display-flags"] = c.DisplayFlags;
  if (c.Reserved) j["reserved"] = c.Reserved;
  if (c.Reserved2) j["reserved2"] = c.Reserved2;
  if (c.StatusInfo) {
    TJson view = ViewJson(*c.StatusInfo, path + ".view");
    // A view equal to a default TStatusInfo is left out.
    if (view.dump() != ViewJson(TStatusInfo(), path).dump()) j["view"] = std::move(view);
  }
  return j;
}

void ReadFieldsInto(TStackCommand& c, const TJson& fields, const std::string& path,
                    const std::string& source) {
  TJsonIn in(fields, path, source, "command");
  c.Fields(in);
}

std::unique_ptr<TStackCommand> ReadCommand(const TJson& j, std::size_t index, TStackMng& stack,
                                           const std::string& source) {
  const std::string path = Element("commands", index);
  if (!j.is_object()) Fail(source, path, "expected an object, found " + std::string(TypeName(j)));
  const auto kindAt = j.find("kind");
  if (kindAt == j.end()) Fail(source, path, "a command needs its \"kind\"");
  if (!kindAt->is_string())
    Fail(source, Member(path, "kind"),
         "expected a string, found " + std::string(TypeName(*kindAt)));
  const std::string& kind = kindAt->get_ref<const std::string&>();
  std::unique_ptr<TStackCommand> c;
  // The initial command takes the target's description as its caption; a "caption" member may
  // still replace it below.
  if (kind == stackjson::kInitialKind) {
    if (index != 0)
      Fail(source, Member(path, "kind"), "only the first command can be the initial one");
    c = std::make_unique<TSCInit>(&stack);
    c->Caption = stack.Target->Description;
  } else {
    const TKindInfo* known = stack.Target->FindKind(kind);
    if (!known) Fail(source, Member(path, "kind"), "unknown command kind \"" + kind + "\"");
    const std::int32_t id = known->CommandId;
    // A kind name can be known but belong to another target; the descriptor check refuses that
    // before any command is made.
    if (!stack.Target->FindDescriptor(id))
      Fail(source, Member(path, "kind"),
           "\"" + kind + "\" is not a command of this stack's target");
    c = stack.Target->CreateCommand(id, &stack);
    // CreateCommand yields null when the kind has no Factory.
    if (!c) Fail(source, Member(path, "kind"), "\"" + kind + "\" is not built in this program");
  }
  TJsonIn in(j, path, source, kind);
  in.Take("kind");
  c->Fields(in);
  try {
    c->FieldsRead(source);
  } catch (const std::exception& e) {
    Fail(source, path, e.what());
  }
  // Without a "caption", a non-initial command builds its caption the same way the writer assumed,
  // so a caption that was left out reads back unchanged.
  if (const TJson* caption = in.Take("caption"))
    c->Caption = in.String(*caption, in.At("caption"));
  else if (kind != stackjson::kInitialKind)
    BuildCaption(*c);
  in.Field("display-flags", c->DisplayFlags);
  in.Field("reserved", c->Reserved);
  in.Field("reserved2", c->Reserved2);
  if (const TJson* view = in.Take("view")) c->StatusInfo = ReadView(*view, in.At("view"), source);
  in.CheckAllUsed();
  return c;
}

}  // namespace

std::string StackToJson(const TStackMng& stack) {
  TJson root;
  root["format"] = stackjson::kFormat;
  root["version"] = stackjson::kVersion;
  root["target"] = stack.TargetId;
  if (stack.Reserved) root["reserved"] = stack.Reserved;
  const std::int32_t count = stack.Count();
  // The capacity is written only when it differs from what GrownCapacity gives for the command
  // count, and the reader restores it only when it is present.
  if (stack.Commands.Capacity() != GrownCapacity(10, count, TCollection::kDelta))
    root["capacity"] = stack.Commands.Capacity();
  // Without a resolved Target, the kinds come from the registered target with the same id; with
  // neither, the map is empty and any command other than the initial one throws.
  const TStackTarget* target = stack.Target ? stack.Target : FindStackTarget(stack.TargetId);
  const auto kinds =
      target ? KindsByStreamId(*target) : std::map<std::uint16_t, const TKindInfo*>();
  TJson commands = TJson::array();
  for (std::int32_t i = 0; i < count; ++i) {
    TJson c = CommandJson(stack, i, kinds);
    // The initial command is implied while it holds nothing of its own.
    if (i == 0 && c.size() == 1 && stack.Command(0)->StreamId() == TSCInit::kStreamId) continue;
    commands.push_back(std::move(c));
  }
  root["commands"] = std::move(commands);
  std::string out;
  Layout(root, out, 0);
  return out + "\n";
}

std::unique_ptr<TStackMng> StackFromJson(std::string_view text, const std::string& source) {
  TJson root;
  TParser parser(root);
  // A parse failure is reported at the line and column of the parser's position.
  if (!TJson::sax_parse(text.begin(), text.end(), &parser) || !parser.Error.empty())
    Fail(source, LineAndColumn(text, parser.Position), parser.Error);
  if (!root.is_object())
    Fail(source, "", "expected an object at the top, found " + std::string(TypeName(root)));
  TJsonIn top(root, "", source, "stack");
  const TJson* format = top.Take("format");
  if (!format || !format->is_string() ||
      format->get_ref<const std::string&>() != stackjson::kFormat)
    Fail(source, "format", "expected \"format\": \"" + std::string(stackjson::kFormat) + "\"");
  // The value stays -1 when "version" is absent, so a missing version is refused just like a wrong
  // one.
  std::int32_t version = -1;
  top.Field("version", version);
  if (version != stackjson::kVersion)
    Fail(source, "version",
         top.Take("version")
             ? "version " + std::to_string(version) + " is not one this program reads (" +
                   std::to_string(stackjson::kVersion) + ")"
             : "expected \"version\": " + std::to_string(stackjson::kVersion));
  // A stack without a "target" reads as target 1.
  std::int32_t targetId = 1;
  top.Field("target", targetId);
  const TStackTarget* target = FindStackTarget(targetId);
  if (!target)
    Fail(source, "target", "target " + std::to_string(targetId) + " is not one this program knows");
  auto stack = std::make_unique<TStackMng>(*target);
  top.Field("reserved", stack->Reserved);
  std::int32_t capacity = -1;
  top.Field("capacity", capacity);
  // Only a present, non-negative capacity is applied, and only after all the commands have been
  // added.
  const bool hasCapacity = top.Take("capacity") != nullptr;
  if (hasCapacity && capacity < 0) Fail(source, "capacity", "a capacity cannot be negative");
  const TJson* commands = top.Take("commands");
  if (!commands)
    Fail(source, "commands", "a stack needs its \"commands\" (an empty array is fine)");
  const TJson& list = top.Array(*commands, "commands");
  // CheckAllUsed runs on the top level before any command is read.
  top.CheckAllUsed();
  for (std::size_t i = 0; i < list.size(); ++i)
    stack->Commands.Add(ReadCommand(list[i], i, *stack, source));
  // An empty array, or one whose first command is not the initial one, gets a fresh initial
  // command at the front, with the target's description as its caption.
  if (!stack->Command(0) || stack->Command(0)->StreamId() != TSCInit::kStreamId) {
    auto init = std::make_unique<TSCInit>(stack.get());
    init->Caption = target->Description;
    stack->Commands.AtInsert(0, std::move(init));
  }
  if (hasCapacity) stack->Commands.SetCapacity(capacity);
  return stack;
}

void WriteStackJson(const std::string& fileName, const TStackMng& stack, IProgress* progress) {
  // Progress spans one step per command and is reset to 0 once the file is committed; nothing
  // advances it in between.
  if (progress) progress->SetRange(0, stack.Count());
  const std::string text = StackToJson(stack);
  TSafeFileWriter out(fileName);
  out.Write(text);
  out.Commit();
  if (progress) progress->SetPosition(0);
}

std::unique_ptr<TStackMng> ReadStackJson(const std::string& fileName, IProgress* progress) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EStackJson(fileName + ": the file cannot be opened");
  // The whole file is read as bytes; bad() catches a failure during reading, which reaching the
  // end alone does not signal.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw EStackJson(fileName + ": the file cannot be read");
  auto stack = StackFromJson(text, fileName);
  if (progress) progress->SetPosition(0);
  return stack;
}

std::string JsonText(std::string_view text) {
  // Text that is already valid UTF-8 passes through; any other text is taken as Latin-1 and
  // converted.
  return IsUtf8(text) ? std::string(text) : Latin1ToUtf8(text);
}

bool IsJsonStackFile(std::string_view fileName) {
  const std::string_view ext = stackjson::kExtension;
  // A name shorter than the extension cannot end with it; otherwise the tail of the name is
  // compared through SameText.
  if (fileName.size() < ext.size()) return false;
  return SameText(fileName.substr(fileName.size() - ext.size()), ext);
}

std::unique_ptr<TStackMng> ReadAnyStackFile(const std::string& fileName, IProgress* progress) {
  return IsJsonStackFile(fileName) ? ReadStackJson(fileName, progress)
                                   : ReadStackFile(fileName, progress);
}

void WriteAnyStackFile(const std::string& fileName, const TStackMng& stack, IProgress* progress) {
  if (IsJsonStackFile(fileName))
    WriteStackJson(fileName, stack, progress);
  else
    WriteStackFile(fileName, stack, progress);
}

}  // namespace tarvel

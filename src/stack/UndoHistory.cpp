/*
 * Keeps undo and redo for a stack as a list of states, each an ordered list of entries pairing a
 * serial, which follows one live command across states, with a shared buffer of that command's
 * stored bytes without its view. Start takes the first state; Record adds a finished step, while
 * BeginEdit opens a step whose bytes Flush takes later, so a run of edits from one control becomes
 * one step. SetLine, Record, BeginEdit, Undo, Redo and Bytes flush an open step first. Undo and
 * Redo rebuild the stack through Apply, reusing live commands whose bytes did not change. A failed
 * capture clears the history, after which every operation does nothing until Start.
 */
#include "stack/UndoHistory.h"

#include <exception>
#include <map>
#include <set>
#include <utility>

#include "stack/StackCommand.h"
#include "stack/StackMng.h"
#include "stack/StackTarget.h"

namespace tarvel {

// The view is left out so that moving the camera or toggling visibility never counts as a change
// of a command; the aside object puts the view back in its destructor, even when Put throws.
std::vector<std::uint8_t> CommandBytesWithoutView(TStackCommand& command) {
  // The command is written with an empty view snapshot, and gets its own back whatever happens.
  struct TViewAside {
    explicit TViewAside(TStackCommand& c) : c_(c), view_(std::move(c.StatusInfo)) {}
    ~TViewAside() { c_.StatusInfo = std::move(view_); }
    TViewAside(const TViewAside&) = delete;
    TViewAside& operator=(const TViewAside&) = delete;
    TStackCommand& c_;
    std::unique_ptr<TStatusInfo> view_;
  } aside(command);
  TObjectStream s;
  s.Put(command);
  return s.TakeBytes();
}

// The copy is made by writing and reading back, so it carries the view snapshot too, and is
// attached to the given stack.
std::unique_ptr<TStackCommand> CopyCommand(const TStackCommand& command, TStackMng& stack) {
  TObjectStream s;
  s.Put(command);
  s.Seek(0);
  std::unique_ptr<TStackCommand> copy = s.GetAs<TStackCommand>();
  copy->Manager = &stack;
  return copy;
}

// A temporary command is made with each kind's factory and matched by stream id, so a call can
// build one command per kind; the caption of the first match is returned, else the command's own
// plain caption.
std::string KindNameOf(const TStackTarget* target, const TStackCommand& command) {
  if (target)
    for (const TKindInfo& kind : target->Kinds)
      if (kind.Factory)
        if (const auto made = kind.Factory(nullptr); made && made->StreamId() == command.StreamId())
          return kind.Name;
  return command.PlainCaption();
}

void TUndoHistory::Start(TStackMng& stack, int line) {
  stack_ = &stack;
  states_.clear();
  known_.clear();
  index_ = 0;
  stale_ = false;
  mergeControl_ = nullptr;
  TryCapture(line);
}

// Any exception while capturing turns the history off through Clear, so no half-built state is
// kept.
bool TUndoHistory::TryCapture(int line, std::string name) {
  try {
    TState next = Capture(line);
    next.Name = std::move(name);
    states_.push_back(std::move(next));
    return true;
  } catch (const std::exception&) {
    Clear();
    return false;
  }
}

void TUndoHistory::Clear() {
  stack_ = nullptr;
  states_.clear();
  known_.clear();
  index_ = 0;
  stale_ = false;
  mergeControl_ = nullptr;
}

void TUndoHistory::SetLine(int line) {
  if (!stack_) return;
  // Flush can drop the open step and lower index_, so it must run before index_ is used.
  Flush();
  states_[index_].Line = line;
}

void TUndoHistory::Record(int line, std::string name) {
  if (!stack_) return;
  Flush();
  mergeControl_ = nullptr;
  // The states after the current one, the redo branch, are dropped before the new state is added;
  // index_ moves only when the capture succeeded.
  states_.resize(index_ + 1);
  if (TryCapture(line, std::move(name))) ++index_;
}

void TUndoHistory::BeginEdit(int line, const void* control, std::string name) {
  if (!stack_) return;
  // Another edit from the same control while its step is still open just extends that step, so
  // typing in one field makes one undo step.
  if (control && control == mergeControl_ && stale_) return;
  // The state before the edit, then the step whose bytes follow once its run of changes ends.
  Flush();
  states_[index_].Line = line;
  states_.resize(index_ + 1);
  // The new step starts with the current entries, sharing their buffers, until Flush takes its
  // real bytes.
  TState next;
  next.Commands = states_[index_].Commands;
  next.Line = line;
  next.Name = std::move(name);
  states_.push_back(std::move(next));
  ++index_;
  stale_ = true;
  mergeControl_ = control;
}

void TUndoHistory::Flush() {
  if (!stale_) return;
  stale_ = false;
  TState& present = states_[index_];
  TState now;
  try {
    now = Capture(present.Line);
  } catch (const std::exception&) {
    Clear();
    return;
  }
  // Capture hands bytes equal to held ones the held buffer, so the loop below compares buffer
  // pointers rather than contents.
  present.Commands = std::move(now.Commands);
  // An edit that changed no stored byte is no step.
  const TState& before = states_[index_ - 1];
  bool same = before.Commands.size() == present.Commands.size();
  for (std::size_t k = 0; same && k < before.Commands.size(); ++k)
    same = before.Commands[k].Bytes == present.Commands[k].Bytes;
  if (same) {
    states_.pop_back();
    --index_;
  }
}

TUndoHistory::TState TUndoHistory::Capture(int line) {
  TState state;
  state.Line = line;
  const TState* previous = states_.empty() ? nullptr : &states_[index_];
  std::unordered_map<const TStackCommand*, TEntry> known;
  for (std::int32_t i = 0; i < stack_->Count(); ++i) {
    TStackCommand& command = *stack_->Command(i);
    std::vector<std::uint8_t> bytes = CommandBytesWithoutView(command);
    TEntry entry;
    // A command is recognised across captures by its address in known_; it keeps its serial, and
    // keeps its buffer when its bytes are unchanged.
    if (const auto it = known_.find(&command); it != known_.end()) {
      entry.Serial = it->second.Serial;
      if (*it->second.Bytes == bytes) entry.Bytes = it->second.Bytes;
    } else {
      entry.Serial = nextSerial_++;
    }
    // A command that came back to bytes held before (a duplicate, an edit taken back by hand)
    // shares them.
    if (!entry.Bytes && previous)
      for (const TEntry& held : previous->Commands)
        if (held.Bytes->size() == bytes.size() && *held.Bytes == bytes) {
          entry.Bytes = held.Bytes;
          break;
        }
    if (!entry.Bytes)
      entry.Bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    known.emplace(&command, entry);
    state.Commands.push_back(std::move(entry));
  }
  known_ = std::move(known);
  return state;
}

int TUndoHistory::Undo() {
  if (!stack_) return -1;
  Flush();
  mergeControl_ = nullptr;
  if (index_ == 0) return -1;
  --index_;
  // With three states and index_ at 2, Undo moves to state 1 and returns the line stored with it;
  // at state 0 it returns -1 and changes nothing.
  return Apply(index_);
}

int TUndoHistory::Redo() {
  if (!stack_) return -1;
  Flush();
  mergeControl_ = nullptr;
  if (index_ + 1 >= states_.size()) return -1;
  ++index_;
  return Apply(index_);
}

int TUndoHistory::Apply(std::size_t index) {
  const TState& state = states_[index];
  // The live commands by serial, with the bytes last taken of them.
  std::map<std::uint64_t, std::pair<TStackCommand*, TBytes>> live;
  for (std::int32_t i = 0; i < stack_->Count(); ++i) {
    TStackCommand* command = stack_->Command(i);
    if (const auto it = known_.find(command); it != known_.end())
      live[it->second.Serial] = {command, it->second.Bytes};
  }
  // Every command the state needs anew is read before the stack changes.
  std::vector<std::unique_ptr<TStackCommand>> made(state.Commands.size());
  for (std::size_t k = 0; k < state.Commands.size(); ++k) {
    const TEntry& entry = state.Commands[k];
    const auto it = live.find(entry.Serial);
    // A live command of the same serial whose last bytes are the very buffer this state holds is
    // reused as it stands.
    if (it != live.end() && it->second.second == entry.Bytes) continue;
    stream_.Clear();
    stream_.WriteBytes(entry.Bytes->data(), entry.Bytes->size());
    stream_.Seek(0);
    made[k] = stream_.GetAs<TStackCommand>();
    made[k]->Manager = stack_;
    // A command given back without a view of its own keeps the view of now.
    made[k]->StatusInfo.reset();
  }
  // Every command is taken off the stack and held here; those the state does not place again are
  // destroyed when the map goes out of scope.
  std::map<const TStackCommand*, std::unique_ptr<TStackCommand>> taken;
  while (stack_->Count() > 0) {
    std::unique_ptr<TStreamableObject> item = stack_->Commands.AtDelete(stack_->Count() - 1);
    auto* command = static_cast<TStackCommand*>(item.release());
    taken[command] = std::unique_ptr<TStackCommand>(command);
  }
  std::unordered_map<const TStackCommand*, TEntry> known;
  for (std::size_t k = 0; k < state.Commands.size(); ++k) {
    const TEntry& entry = state.Commands[k];
    const auto it = live.find(entry.Serial);
    std::unique_ptr<TStackCommand> command;
    if (made[k]) {
      command = std::move(made[k]);
      if (it != live.end()) command->StatusInfo = std::move(it->second.first->StatusInfo);
    } else {
      // made[k] is empty only when the first loop found a live command with this serial, so the
      // lookup here finds it.
      command = std::move(taken[it->second.first]);
    }
    known.emplace(command.get(), entry);
    stack_->Commands.Insert(std::move(command));
  }
  // known_ now maps the rebuilt commands to the state's entries, so the next Capture keeps their
  // serials.
  known_ = std::move(known);
  return state.Line;
}

// An estimate of the memory held: the states, their entries and names, and each byte buffer
// counted once however many states share it.
std::size_t TUndoHistory::Bytes() {
  Flush();
  std::set<const std::vector<std::uint8_t>*> distinct;
  std::size_t bytes = states_.capacity() * sizeof(TState);
  for (const TState& state : states_) {
    bytes += state.Commands.capacity() * sizeof(TEntry) + state.Name.capacity();
    for (const TEntry& entry : state.Commands)
      if (distinct.insert(entry.Bytes.get()).second) bytes += entry.Bytes->capacity();
  }
  return bytes;
}

}  // namespace tarvel

// The undo history of a stack: the states the stack went through, step by step. A state holds
// every command's stored bytes without its view snapshot (the view a command takes when its line
// is left is no step) and the line that was current. The bytes of a command that a step did not
// change are shared with the state before it, so a step costs only the commands it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/ObjectStream.h"

namespace tarvel {

class TStackCommand;
class TStackMng;
class TStackTarget;

// The stored bytes of a command without its view snapshot (written as an empty one).
std::vector<std::uint8_t> CommandBytesWithoutView(TStackCommand& command);
// A copy of the command for the stack, view snapshot included, made through its stored bytes.
std::unique_ptr<TStackCommand> CopyCommand(const TStackCommand& command, TStackMng& stack);
// The name of the command's kind among the kinds of the target ("Translate"), or its plain
// caption when the target has no kind for it.
std::string KindNameOf(const TStackTarget* target, const TStackCommand& command);

class TUndoHistory {
 public:
  using TBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct TEntry {
    std::uint64_t Serial = 0;  // the same command in every state that holds it
    TBytes Bytes;
  };
  struct TState {
    std::vector<TEntry> Commands;
    int Line = 0;
    std::string Name;  // the step that led to this state; empty for the first one
  };

  // Starts again with the stack's present state as the only one (nothing to undo). A stack
  // holding a command that cannot be stored has no history.
  void Start(TStackMng& stack, int line);
  // No stack: nothing to undo or redo.
  void Clear();
  bool Active() const { return stack_ != nullptr; }

  // Before a step: the line that is current now is the one undoing the step gives back.
  void SetLine(int line);
  // After a step named `name`: the stack as it is now becomes the next state; what could be
  // redone is dropped.
  void Record(int line, std::string name);
  // Before a parameter edit through `control`: merged into the last step when that was an edit
  // through the same control, otherwise a step of its own named `name`. The stack's bytes after
  // the edit are taken when the next step, undo or redo needs them.
  void BeginEdit(int line, const void* control, std::string name);
  // Another action came between: the next edit is a step of its own.
  void EndMerge() { mergeControl_ = nullptr; }

  // Whether there is a step to undo or redo, and its name (empty when there is none). An edit
  // that changed no stored byte is found to be no step here.
  bool CanUndo() {
    Flush();
    return stack_ && index_ > 0;
  }
  bool CanRedo() {
    Flush();
    return stack_ && index_ + 1 < states_.size();
  }
  std::string UndoName() { return CanUndo() ? states_[index_].Name : std::string(); }
  std::string RedoName() { return CanRedo() ? states_[index_ + 1].Name : std::string(); }

  // Puts the stack's commands into the state before (Undo) or after (Redo) the present one and
  // returns the line to make current, or -1 when there is nothing to do. The caller has
  // released the current command; commands the state holds unchanged stay as they are, with
  // their views, and a command given back keeps the view of the one it replaces.
  int Undo();
  int Redo();

  // The bytes the history holds: every distinct command record of every state (the records of
  // the present commands included) and the bookkeeping of the states.
  std::size_t Bytes();
  // The number of states, the present one included, and each of them, oldest first.
  std::size_t StateCount() const { return states_.size(); }
  const TState& State(std::size_t index) const { return states_[index]; }

 private:
  // Takes the stack's bytes into the present state when an edit left it behind.
  void Flush();
  TState Capture(int line);
  // Appends the stack's present state; false (and no history) when it cannot be stored.
  bool TryCapture(int line, std::string name = {});
  int Apply(std::size_t index);

  TStackMng* stack_ = nullptr;
  std::vector<TState> states_;
  std::size_t index_ = 0;
  bool stale_ = false;
  const void* mergeControl_ = nullptr;
  std::uint64_t nextSerial_ = 1;
  // What the history knows of each live command: its serial and the bytes last taken of it.
  std::unordered_map<const TStackCommand*, TEntry> known_;
  TObjectStream stream_;
};

}  // namespace tarvel

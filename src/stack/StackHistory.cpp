// The controller's undo and redo, and the stack changes that only the window offers (moving and
// duplicating a line).
#include <algorithm>

#include "stack/StackController.h"

namespace tarvel {

std::string TStackController::UndoText() const {
  return CanUndo() ? "Undo " + history_.UndoName() : "Nothing to undo";
}

std::string TStackController::RedoText() const {
  return CanRedo() ? "Redo " + history_.RedoName() : "Nothing to redo";
}

std::string TStackController::StepName(const TStackCommand& command) const {
  return KindNameOf(stack_ ? stack_->Target : nullptr, command);
}

void TStackController::StartHistory() {
  if (stack_)
    history_.Start(*stack_, std::max(current_, 0));
  else
    history_.Clear();
}

void TStackController::Undo() { StepThroughHistory(true); }
void TStackController::Redo() { StepThroughHistory(false); }

// Saves the view into the command before releasing it, and leaves no line current; callers change
// the list only after this.
void TStackController::LeaveCurrentLine() {
  if (TStackCommand* c = stack_->Command(current_)) {
    StoreView(*c);
    c->Release();
  }
  current_ = -1;
}

void TStackController::StepThroughHistory(bool back) {
  if (busy_ || !stack_ || !(back ? history_.CanUndo() : history_.CanRedo())) return;
  TWait wait(window_);
  LeaveCurrentLine();
  const int line = back ? history_.Undo() : history_.Redo();
  {
    TBusy busy(*this);
    FillCommandList();
  }
  // The history's line may lie outside the rebuilt list; with 5 commands, a line of 7 is clamped
  // to 4.
  const int t = std::clamp(line, 0, stack_->Count() - 1);
  Select(t);
  DoMakeCurrent(t);
  SetModified(true);
}

bool TStackController::MoveCommand(int line, int delta) {
  if (busy_ || !stack_) return false;
  const int to = line + delta;
  const int count = stack_->Count();
  if (line <= 0 || line >= count || to <= 0 || to >= count || to == line) return false;
  // The history gets the line that was current before the change, and Record names the change
  // together with its new line.
  history_.SetLine(current_);
  SetModified(true);
  TWait wait(window_);
  LeaveCurrentLine();
  stack_->Commands.AtInsert(to, stack_->Commands.AtDelete(line));
  {
    TBusy busy(*this);
    FillCommandList();
  }
  Select(to);
  DoMakeCurrent(to);
  history_.Record(to, "Move command");
  return true;
}

bool TStackController::DuplicateCommand(int line) {
  if (busy_ || !stack_ || line <= 0 || line >= stack_->Count()) return false;
  history_.SetLine(current_);
  SetModified(true);
  TWait wait(window_);
  LeaveCurrentLine();
  // The copy goes right after its source and becomes the current line.
  stack_->Commands.AtInsert(line + 1, CopyCommand(*stack_->Command(line), *stack_));
  {
    TBusy busy(*this);
    FillCommandList();
  }
  Select(line + 1);
  DoMakeCurrent(line + 1);
  history_.Record(line + 1, "Duplicate command");
  return true;
}

}  // namespace tarvel

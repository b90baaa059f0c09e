/*
 * Drives a stack of commands over the live edit state `live_`, with the window reached only
 * through IStackWindow. The manager keeps `Pristine`, the state before the first command. Making a
 * line current replays commands onto `live_`: forward from the current line, or from a fresh copy
 * of the pristine state when going back. `current_` is the line whose command is prepared and not
 * yet released, and `selected_` is the list's selection; they differ only for a moment. TBusy
 * makes MakeCurrent and ParameterChanged ignore callbacks the controller itself causes. Each
 * change tells the undo history its line, then records a step.
 */
#include "stack/StackController.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "mesh/Platform.h"
#include "mesh/ViewModes.h"
#include "stack/ProjectFile.h"
#include "stack/StackFile.h"
#include "stack/StackJson.h"

namespace tarvel {

TStackController::TStackController(IStackWindow& window)
    : window_(window), live_(std::make_unique<TMultiObjData>()) {
  live_->SetTrackingMode(view_.TrackingMode);
  live_->SetColourMode(view_.ColourMode);
  live_->SetDisplayMode(view_.DisplayMode);
  // The handler captures `this`, so panels holding it must not outlive the controller.
  onChange_ = [this](IParamControl& sender) { ParameterChanged(sender); };
}

TStackController::~TStackController() {
  // Commands hold back references into the live state; they go first.
  stack_.reset();
}

// The manager is pointed at the new state at once, so its commands never reach the one freed by
// the assignment.
void TStackController::SetLive(std::unique_ptr<TMultiObjData> live) {
  live_ = std::move(live);
  live_->SetTreeNodes(treeNodes_);
  if (stack_) stack_->Live = live_.get();
}

void TStackController::SetTreeNodes(ITreeNodeSink* tree) {
  treeNodes_ = tree;
  live_->SetTreeNodes(tree);
}

// Commands call this when they refresh their caption. A command not in the list (IndexOf < 0) is
// ignored. A command with a Fault keeps its red fault text rather than the plain text it offers.
void TStackController::SetLineText(const TStackCommand* command, std::string_view text) {
  if (!stack_) return;
  const std::int32_t index = stack_->Commands.IndexOf(command);
  if (index < 0) return;
  window_.ListSetText(index,
                      command->Fault.empty() ? std::string(text) : CommandLineText(*command));
}

void TStackController::Select(int line) {
  selected_ = line;
  window_.ListSelect(line);
}

void TStackController::SetColourMode(std::uint8_t mode) {
  view_.ColourMode = mode;
  live_->SetColourMode(mode);
}

TStackCommand* TStackController::SelectedCommand() const {
  return stack_ ? stack_->Command(selected_) : nullptr;
}

// The history learns the current line before the command can change anything, and a step is
// recorded only when the command took the vertex.
bool TStackController::PickVertex(TObjVertex& vertex) {
  TStackCommand* command = SelectedCommand();
  if (!command) return false;
  TWait wait(window_);
  history_.SetLine(current_);
  if (!command->PickVertex(vertex)) return false;
  CheckResult(selected_);
  history_.Record(current_, StepName(*command));
  SetModified(true);
  window_.Redraw();
  return true;
}

// TBusy keeps callbacks the window fires while its list and panel are rebuilt from reaching
// MakeCurrent and ParameterChanged.
void TStackController::NewStack(const TStackTarget& target) {
  if (stack_) return;
  SetModified(true);
  TBusy busy(*this);
  TWait wait(window_);  // the pristine copy of a large figure takes a while
  window_.Panel().Clear();
  live_->ResetMorphDials();
  stack_ = std::make_unique<TStackMng>(target, *live_);
  ShowNewStack();
}

// The stack just made or loaded: its lines and goals, line 0 current with the view of now, colour
// mode 3 and the tool buttons of its kinds.
void TStackController::ShowNewStack() {
  // These back pointers let commands refresh their list lines through SetLineText and show the
  // wait cursor. FreeStack clears them before the manager goes.
  stack_->List = this;
  stack_->WaitCursor = &window_;
  stack_->SculptChooser = window_.SculptChooser();
  ShowGoalEntries();
  FillCommandList();
  current_ = 0;
  Select(0);
  StoreView(*stack_->Command(0));
  ApplyDisplayFlags(stack_->Command(0)->DisplayFlags);
  SetColourMode(Byte(TColourMode::Selection));
  window_.ViewSettingsChanged();
  window_.UpdateCommandButtons();
  StartHistory();
}

// Every line but the one about to become current is released after running; that one stays
// prepared so its controls can edit it.
void TStackController::Replay(int line, bool release) {
  TStackCommand* c = stack_->Command(line);
  c->Prepare();
  c->Execute();
  CheckResult(line);
  if (release) c->Release();
}

void TStackController::CheckResult(int line) {
  TStackCommand* c = stack_->Command(line);
  if (!c) return;
  std::string fault;
  // A command that only selects leaves the points as the line before left them, and they were
  // found sound there (or an earlier line is at fault).
  const bool moved = line == 0 || !c->SelectsFacesOnly();
  if (moved)
    if (const char* reason = PositionFault(*live_)) {
      // Only the command that brought a non-finite position in is at fault; the ones after it
      // merely carry it along. Earlier lines are looked at only then, so a sound replay stays
      // linear in the number of commands.
      bool earlier = false;
      for (int i = 0; i < line && !earlier; ++i) earlier = !stack_->Command(i)->Fault.empty();
      if (!earlier) fault = reason;
    }
  // An unchanged verdict leaves the list line untouched.
  if (fault == c->Fault) return;
  c->Fault = std::move(fault);
  window_.ListSetText(line, CommandLineText(*c));
}

// The pristine copy takes the live name so the working copy keeps it. The manager's pointer is
// cleared before the old state is handed to NewWorkingCopy, which returns a fresh copy of the
// pristine state. The tree sink is then attached to that copy.
void TStackController::ReplayFromStart(int last) {
  stack_->Pristine->Name = live_->Name;
  stack_->Live = nullptr;
  live_ = stack_->NewWorkingCopy(std::move(live_));
  live_->SetTreeNodes(treeNodes_);
  stack_->Live = live_.get();
  ReplayRange(0, last);
}

void TStackController::ReplayRange(int first, int last) {
  // In a run of commands that only select, each command's vertex flags would be replaced by
  // the next one's: they are refreshed once, after the run. Colours with their own alpha
  // depend on every refresh, so with such colours every command refreshes.
  const bool mayDefer = last > first && !live_->HasKeptColours();
  for (int i = first; i <= last; ++i) {
    const bool defer = mayDefer && i < last && stack_->Command(i)->SelectsFacesOnly() &&
                       stack_->Command(i + 1)->SelectsFacesOnly();
    live_->DeferVertexFlags(defer);
    Replay(i, i != last);
    if (!defer) live_->FlushVertexFlags();
  }
  // Deferral is switched off before the final flush, so later edits to the current command refresh
  // the flags at once.
  live_->DeferVertexFlags(false);
  live_->FlushVertexFlags();
}

void TStackController::ShowControls(TStackCommand& command) {
  window_.Panel().Clear();
  command.CreateControls(window_.Panel(), onChange_);
  if (command.MovesSelection()) {
    // The flags are flushed first so that AnyVertexTakesPart sees the selection the replay left.
    live_->FlushVertexFlags();
    if (!live_->AnyVertexTakesPart()) window_.Panel().AddMessage(stacktexts::kNothingSelected);
  }
}

void TStackController::AddCommand(const TCommandDescriptor& descriptor,
                                  const TSceneChoice& choice) {
  if (!stack_) return;
  SetModified(true);
  history_.SetLine(current_);
  TBusy busy(*this);
  TWait wait(window_);

  // Only a line above 0 is stored and released here; `s` may be -1 when no line is selected.
  const int s = selected_;
  const int last = stack_->Count() - 1;
  if (s > 0) {
    StoreView(*stack_->Command(s));
    stack_->Command(s)->Release();
  }
  bool insert = false;
  // Without a selection, or on the last line, the command is appended without asking. During
  // AddCommands the first answer is reused for every later object.
  if (s >= 0 && s < last) {
    const TAddMode mode = addMode_ ? *addMode_ : window_.AskAddMode();
    if (addingMany_) addMode_ = mode;
    if (mode == TAddMode::Cancel) {
      addCancelled_ = true;
      // The released command is prepared again when a line is next made current.
      current_ = -1;
      return;
    }
    if (mode == TAddMode::Append) {
      // Append brings the live state to the end of the stack, releasing each line, before the new
      // command goes after the last line. Insert puts it right after `s`, where the live state
      // already stands.
      for (int i = s + 1; i <= last; ++i) Replay(i, true);
    } else {
      insert = true;
    }
  }

  // A missing target, unknown id or kind without a factory leads to the else branch, and nothing
  // is added.
  const TKindInfo* kind = stack_->Target ? stack_->Target->FindKind(descriptor.CommandId) : nullptr;
  std::unique_ptr<TStackCommand> command =
      kind && kind->Factory ? kind->Factory(stack_.get()) : nullptr;
  if (command) {
    if (OnNewCommand) OnNewCommand(*command);
    if (kind->PreparesOnAdd) command->Prepare();
    // The object stays empty (monostate) when the choice lacks an object of the needed kind;
    // SetObject then ignores it.
    TSceneObject object;
    switch (kind->Takes) {
      case TKindObject::Group:
        if (choice.Group) object = choice.Group;
        break;
      case TKindObject::Material:
        if (choice.Material) object = choice.Material;
        break;
      case TKindObject::Entry:
        if (choice.Entry) object = choice.Entry;
        break;
      case TKindObject::MorphTarget:
        if (choice.MorphTarget) object = choice.MorphTarget;
        break;
      case TKindObject::None:
        break;
    }
    TStackCommand* raw = command.get();
    const int at = insert ? s + 1 : stack_->Count();
    stack_->Commands.AtInsert(at, std::move(command));
    // The line exists before SetObject runs, so a caption it refreshes through SetLineText finds
    // its line. The text is set again afterwards for a caption changed without that refresh.
    window_.ListInsert(at, raw->Caption);
    raw->SetObject(object);
    window_.ListSetText(at, raw->Caption);
    CheckResult(at);
    ShowControls(*raw);
    Select(at);
    current_ = at;
    StoreView(*raw);
    ApplyDisplayFlags(raw->DisplayFlags);
    window_.ViewSettingsChanged();
    history_.Record(at, descriptor.Name);
  } else {
    // No kind behind the descriptor: nothing was added, and the previous line is open again.
    current_ = -1;
    // With `current_` at -1, DoMakeCurrent replays from the pristine state up to `s`.
    if (s >= 0) DoMakeCurrent(s);
  }
  window_.Redraw();
}

void TStackController::AddCommands(const TCommandDescriptor& descriptor,
                                   const std::vector<TSceneChoice>& choices) {
  // The add mode is reset on entry and exit, so a later single AddCommand asks again. The loop
  // also stops if the stack disappeared during an add.
  addMode_.reset();
  addCancelled_ = false;
  addingMany_ = true;
  for (const TSceneChoice& choice : choices) {
    AddCommand(descriptor, choice);
    if (addCancelled_ || !stack_) break;
  }
  addingMany_ = false;
  addMode_.reset();
}

void TStackController::MakeCurrent(int t) {
  if (busy_) return;
  // Ending the merge makes the next parameter edit a new undo step, even on the same control.
  history_.EndMerge();
  DoMakeCurrent(t);
}

void TStackController::DoMakeCurrent(int t) {
  if (!stack_ || t < 0 || t >= stack_->Count() || t == current_) return;
  TWait wait(window_);
  const int c = current_;
  if (c >= 0) {
    StoreView(*stack_->Command(c));
    stack_->Command(c)->Release();
  }
  if (c >= 0 && c < t) {
    ReplayRange(c + 1, t);
  } else {
    ReplayFromStart(t);
  }
  window_.RebuildSceneTree();
  {
    TBusy busy(*this);
    Select(t);
    RestoreView(*stack_->Command(t));
    ApplyDisplayFlags(stack_->Command(t)->DisplayFlags);
    ShowControls(*stack_->Command(t));
  }
  window_.ViewSettingsChanged();
  window_.ViewRestored();
  window_.Redraw();
  // `current_` changes only after replay and view restore, so the early check above compares
  // against the old line throughout.
  current_ = t;
}

void TStackController::ParameterChanged(IParamControl& sender) {
  if (busy_) return;
  SetModified(true);
  // The control's Tag names the command it edits; a control without one only marks the project
  // modified.
  TStackCommand* command = sender.Tag;
  if (!command) return;
  TBusy busy(*this);
  // Consecutive edits of the same control on the same line merge into one undo step until
  // EndMerge.
  history_.BeginEdit(current_, &sender, StepName(*command));
  command->ControlChanged(sender);
  CheckResult(stack_ ? stack_->Commands.IndexOf(command) : -1);
  window_.Redraw();
}

void TStackController::DeleteCommand(int line) {
  if (!stack_ || line <= 0 || line >= stack_->Count()) return;
  const int s = selected_;
  // The current view is kept before asking. Declining the question changes nothing else.
  if (current_ >= 0 && current_ != line) StoreView(*stack_->Command(current_));
  const std::string question =
      "Delete command:" + stack_->Command(line)->PlainCaption() + "\r\nConfirm?";
  if (!window_.AskWarning(question)) return;
  history_.SetLine(current_);
  SetModified(true);
  TBusy busy(*this);
  // The current command was prepared; it lets go before it is removed.
  if (current_ == line) stack_->Command(line)->Release();
  stack_->Commands.Free(stack_->Command(line));
  window_.ListRemove(line);
  // After removal, lines below the deleted one shift up by one. Example: current 4, deleted 2, so
  // the current command is now at 3.
  if (current_ >= 0 && current_ != line)
    stack_->Command(current_ > line ? current_ - 1 : current_)->Release();
  // Forcing -1 makes DoMakeCurrent replay from the pristine state, since the removed command's
  // effect is still in the live state.
  current_ = -1;
  const int next = std::min(s, stack_->Count() - 1);
  Select(next);
  DoMakeCurrent(next);
  history_.Record(next, "Delete command");
}

bool TStackController::ClearStack() {
  if (!stack_) return false;
  if (!window_.AskWarning("Do you want to clear the stack?")) return false;
  DropStack();
  SetModified(true);
  return true;
}

void TStackController::DropStack() {
  if (selected_ > 0) {
    Select(0);
    DoMakeCurrent(0);
  }
  FreeStack();
}

void TStackController::FreeStack() {
  TBusy busy(*this);
  if (stack_) {
    // Only a command at `current_` is released; with no current line nothing is.
    if (stack_->Command(current_)) stack_->Command(current_)->Release();
    stack_->List = nullptr;
    stack_->WaitCursor = nullptr;
    stack_->SculptChooser = nullptr;
    stack_.reset();
  }
  history_.Clear();
  current_ = selected_ = -1;
  window_.SetGoalEntries({});
  window_.ListClear();
  window_.Panel().Clear();
  window_.UpdateCommandButtons();
}

void TStackController::ShowGoalEntries() {
  std::vector<std::string> goals;
  if (stack_ && stack_->Target)
    stack_->Target->Goals.ForEach([&](const TStackGoal& g) { goals.push_back(g.Name); });
  window_.SetGoalEntries(goals);
}

void TStackController::FillCommandList() {
  window_.ListClear();
  // Each line goes through CommandLineText, so commands with a Fault show in red.
  for (std::int32_t i = 0; i < stack_->Count(); ++i)
    window_.ListInsert(i, CommandLineText(*stack_->Command(i)));
}

namespace {

// The full path a project is known by.
std::string FullPath(const std::string& fileName) {
  // On a filesystem error the name is returned as given. lexically_normal drops "." and ".."
  // segments, so "a/./b/../p" becomes ".../a/p".
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(platform::PathOf(fileName), ec);
  return ec ? fileName : platform::NameOf(full.lexically_normal());
}

}  // namespace

void TStackController::FileFailed(const std::exception& e) {
  // A read or write cut short leaves the bar where it stopped.
  window_.Progress().SetPosition(0);
  window_.ShowError(e.what());
}

bool TStackController::SaveStack(const std::string& fileName) {
  if (!stack_) return false;
  if (TStackCommand* selected = stack_->Command(selected_); selected && selected_ > 0)
    StoreView(*selected);
  TWait wait(window_);
  try {
    WriteAnyStackFile(fileName, *stack_, &window_.Progress());
  } catch (const std::exception& e) {
    FileFailed(e);
    return false;
  }
  return true;
}

bool TStackController::LoadStack(const std::string& fileName) {
  // Without a stack the answer stays Yes. So the No branch, which dereferences `stack_`, runs only
  // when a stack exists.
  TAnswer answer = TAnswer::Yes;
  if (stack_) {
    answer = window_.AskYesNoCancel(filetexts::kSubstitute);
    if (answer == TAnswer::Cancel) return false;
  }
  // The whole file is read before anything of the current stack changes.
  std::unique_ptr<TStackMng> loaded;
  {
    TWait wait(window_);
    try {
      loaded = ReadAnyStackFile(fileName, &window_.Progress());
    } catch (const std::exception& e) {
      FileFailed(e);
      return false;
    }
  }
  if (answer == TAnswer::No) {
    // Merging needs the same target, because the appended commands must work with the current
    // stack's goals.
    if (loaded->TargetId != stack_->TargetId) {
      window_.ShowError(filetexts::kCannotMerge);
      return false;
    }
    MergeLoadedStack(std::move(loaded), fileName);
    return true;
  }
  if (stack_) DropStack();
  InstallLoadedStack(std::move(loaded), fileName);
  return true;
}

std::string filetexts::MissingObjects(int count) {
  // One command takes the singular text; any other count, zero included, takes the plural.
  return count == 1 ? "1 command of the stack found no object in the meshes; its line shows "
                      "\"???\" in red."
                    : std::to_string(count) +
                          " commands of the stack found no object in the meshes; their lines "
                          "show \"???\" in red.";
}

void TStackController::InstallLoadedStack(std::unique_ptr<TStackMng> loaded,
                                          const std::string& fileName) {
  SetModified(true);
  TBusy busy(*this);
  window_.Panel().Clear();
  live_->ResetMorphDials();
  stack_ = std::move(loaded);
  // The loaded commands will work on the meshes loaded now, found again by name.
  stack_->SetPristine(*live_);
  stack_->RelinkAll();
  // The view stored with the initial command gives way to the view of now.
  ShowNewStack();
  ReportLoadProblems(fileName);
}

void TStackController::MergeLoadedStack(std::unique_ptr<TStackMng> loaded,
                                        const std::string& fileName) {
  // The loaded initial command stays behind and goes with the loaded manager.
  const int first = stack_->Count();
  while (loaded->Count() > 1) {
    // Removing index 1 each time takes the loaded commands in file order and leaves only the
    // initial one behind.
    std::unique_ptr<TStreamableObject> item = loaded->Commands.AtDelete(1);
    auto& command = static_cast<TStackCommand&>(*item);
    // The manager is set before Relink, so names are looked up in this stack's meshes.
    command.Manager = stack_.get();
    // Not in the list yet, so a caption it refreshes is shown by the refill below.
    command.Relink();
    stack_->Commands.Insert(std::move(item));
  }
  loaded.reset();
  {
    TBusy busy(*this);
    FillCommandList();
    // The refill cleared the list's selection, so it is shown again. Nothing is replayed: the live
    // state stays at the current line.
    Select(selected_);
    SetModified(true);
  }
  StartHistory();
  ReportLoadProblems(fileName, first);
}

void TStackController::NewProject() {
  FreeStack();
  // Like the constructor, the new state takes the view's modes, plus its side.
  live_ = std::make_unique<TMultiObjData>();
  live_->SetTreeNodes(treeNodes_);
  live_->SetTrackingMode(view_.TrackingMode);
  live_->SetColourMode(view_.ColourMode);
  live_->SetDisplayMode(view_.DisplayMode);
  live_->SetSide(view_.Side);
  SetModified(false);
}

bool TStackController::LoadProject(const std::string& fileName) {
  TProject project;
  {
    TWait wait(window_);
    try {
      // The whole project is read before anything is freed, so a failed read leaves stack and live
      // state as they were.
      project = ReadProject(fileName, &window_.Progress());
    } catch (const std::exception& e) {
      FileFailed(e);
      return false;
    }
  }
  TWait wait(window_);
  FreeStack();
  live_ = std::move(project.State);
  live_->SetTreeNodes(treeNodes_);
  live_->Name = FullPath(fileName);
  window_.RebuildSceneTree();
  {
    TBusy busy(*this);
    // Here the view takes the project's modes instead of passing its own to the state. SetSide
    // then applies the stored side.
    view_.TrackingMode = live_->TrackingMode;
    view_.ColourMode = live_->ColourMode;
    view_.DisplayMode = live_->DisplayMode;
    view_.Side = live_->Side;
    live_->SetSide(live_->Side);
    window_.ViewSettingsChanged();
  }
  if (project.Stack) {
    TBusy busy(*this);
    stack_ = std::move(project.Stack);
    stack_->List = this;
    stack_->WaitCursor = &window_;
    stack_->SculptChooser = window_.SculptChooser();
    // The stored edit state is the state before the first command: nothing is replayed, and
    // the commands' indices and Ids refer to these very meshes.
    stack_->SetPristine(*live_);
    FillCommandList();
    current_ = 0;
    Select(0);
    ApplyDisplayFlags(stack_->Command(0)->DisplayFlags);
    ShowGoalEntries();
    window_.UpdateCommandButtons();
    window_.ViewSettingsChanged();
    StartHistory();
  }
  window_.Redraw();
  SetModified(false);
  if (stack_)
    if (const std::string warning = NonFiniteWarning(fileName, 0); !warning.empty())
      window_.ShowWarning(warning);
  return true;
}

bool TStackController::SaveProject(const std::string& fileName) {
  const std::string previousName = live_->Name;
  live_->Name = FullPath(fileName);
  TWait wait(window_);
  try {
    // With a stack the pristine copy is written, since the live state already holds the commands'
    // results.
    WriteProject(fileName, stack_ ? *stack_->Pristine : *live_, stack_.get(), &window_.Progress());
  } catch (const std::exception& e) {
    // The previous name is restored on failure, so a failed save does not rename the project.
    live_->Name = previousName;
    FileFailed(e);
    return false;
  }
  SetModified(false);
  return true;
}

void TStackController::RunGoal(int index) {
  if (!stack_ || !stack_->Target || index < 0 || index >= stack_->Target->Goals.Count()) return;
  const int last = stack_->Count() - 1;
  // The goal must see the stack's full result, so the last line is made current first.
  if (selected_ != last || current_ != last) {
    Select(last);
    DoMakeCurrent(last);
  }
  TStackGoal& goal = *stack_->Target->Goals[index];
  TGoalOutcome outcome;
  {
    TWait wait(window_);
    outcome = goal.Run(window_, *live_, *stack_->Pristine);
  }
  // Without targets the stack stays at its last line.
  if (outcome == TGoalOutcome::NothingChanged) window_.ShowNotice(goaltexts::kNothingChanged);
  if (outcome != TGoalOutcome::Done) return;
  // The pristine copy holds new targets that are nowhere saved yet.
  SetModified(true);
  Select(0);
  DoMakeCurrent(0);
  StartHistory();
  ClearStack();
}

void TStackController::StoreView(TStackCommand& command) {
  // The snapshot is made on first use. Face culling and back-face fill are stored as bytes.
  if (!command.StatusInfo) command.StatusInfo = std::make_unique<TStatusInfo>();
  TStatusInfo& info = *command.StatusInfo;
  info.Options.PickMode = view_.PickMode;
  info.Options.CameraMode = view_.CameraMode;
  info.Options.TrackingMode = view_.TrackingMode;
  info.Options.ColourMode = view_.ColourMode;
  info.Options.DisplayMode = view_.DisplayMode;
  info.Options.FaceCulling = view_.FaceCulling ? 1 : 0;
  info.Options.BackFaceMode = Byte(view_.BackFaceFill ? TBackFaceMode::Fill : TBackFaceMode::Wire);
  info.Options.Side = view_.Side;
  info.CameraPosition = view_.CameraPosition;
  info.LightPosition = view_.LightPosition;
  info.TargetPosition = view_.TargetPosition;
  info.Objects = live_->SaveViewState();
}

void TStackController::RestoreView(TStackCommand& command) {
  if (!command.StatusInfo) return;
  const TStatusInfo& info = *command.StatusInfo;
  view_.PickMode = info.Options.PickMode;
  view_.CameraMode = info.Options.CameraMode;
  view_.TrackingMode = info.Options.TrackingMode;
  // Each mode is also pushed into the live state, and the colour mode goes through SetColourMode,
  // so the view settings and the edit state agree. A command without a snapshot leaves the view as
  // it is.
  live_->SetTrackingMode(view_.TrackingMode);
  SetColourMode(info.Options.ColourMode);
  view_.DisplayMode = info.Options.DisplayMode;
  live_->SetDisplayMode(view_.DisplayMode);
  view_.FaceCulling = info.Options.FaceCulling != 0;
  view_.BackFaceFill = info.Options.BackFaceMode == Byte(TBackFaceMode::Fill);
  view_.Side = info.Options.Side;
  live_->SetSide(view_.Side);
  view_.CameraPosition = info.CameraPosition;
  view_.LightPosition = info.LightPosition;
  view_.TargetPosition = info.TargetPosition;
  if (info.Objects) live_->RestoreViewState(*info.Objects);
}

void TStackController::ApplyDisplayFlags(std::int32_t flags) {
  view_.VertexPoints = (flags & display::kVertexPoints) != 0;
  const int pick = display::PickModeOf(flags);
  // A negative result leaves the pick mode as the view had it, while the vertex-point setting
  // always follows bit 0.
  if (pick >= 0) view_.PickMode = static_cast<std::uint8_t>(pick);
}

}  // namespace tarvel

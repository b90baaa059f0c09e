// The main window's stack operations without the window: new stack, add, make current,
// parameter change, delete, clear, goal, and the view kept with each command. Everything the
// window does around them goes through IStackWindow, so every flow runs headless.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stack/MultiObjData.h"
#include "stack/ParamPanel.h"
#include "stack/StackCommand.h"
#include "stack/StackMng.h"
#include "stack/StackTarget.h"
#include "stack/UndoHistory.h"

namespace tarvel {

// The application's view settings, as plain data; they start at these values.
struct TViewSettings {
  std::uint8_t PickMode = 1;      // 0 none, 1 and 2 group, 3 and 4 vertex
  std::uint8_t CameraMode = 0;    // 0 (0,0,0), 1 group, 2 scene centre, 3 locked
  std::uint8_t TrackingMode = 1;  // 0 full, 1 box, 2 wire
  std::uint8_t ColourMode = 1;    // 1 groups, 2 materials, 3 selection
  std::uint8_t DisplayMode = 1;   // 0 lit wireframe, 1 smooth shaded
  bool FaceCulling = true;
  bool BackFaceFill = false;
  bool GroundShown = true;
  bool VertexPoints = false;
  std::uint8_t Side = 0;  // 0 whole, 1 right, 2 left
  TPoint3 CameraPosition{0, 0.5f, 2.0f};
  TPoint3 LightPosition{0, 2.0f, 2.0f};
  TPoint3 TargetPosition{0, 0.35f, 0};
};

enum class TAddMode { Insert, Append, Cancel };
enum class TAnswer { Yes, No, Cancel };

// The scene tree's current choice of each kind of object (or the object whose pop-up menu was
// used); a new command takes the one of the kind it needs.
struct TSceneChoice {
  TGroup* Group = nullptr;
  TMaterial* Material = nullptr;
  TGroupMatInfo* Entry = nullptr;
  TMorphTarget* MorphTarget = nullptr;
};

// What the controller asks of the main window.
class IStackWindow : public IMorphNamer, public IWaitCursor {
 public:
  // A "Warning" box with Yes and No; true for Yes.
  virtual bool AskWarning(std::string_view text) = 0;
  // A "Warning" box with Yes, No and Cancel.
  virtual TAnswer AskYesNoCancel(std::string_view text) = 0;
  // An "Error" box.
  virtual void ShowError(std::string_view text) = 0;
  // A box that tells and asks nothing ("No group has changed."); a window without one says
  // nothing.
  virtual void ShowNotice(std::string_view text) { (void)text; }
  // A "Warning" box with an OK button; a window without one shows it as an error.
  virtual void ShowWarning(std::string_view text) { ShowError(text); }
  // "Add command in stack": insert at the current position, or add at the end.
  virtual TAddMode AskAddMode() = 0;

  // The command list: one line per command, in stack order.
  virtual void ListClear() = 0;
  virtual void ListInsert(int index, std::string_view text) = 0;
  virtual void ListRemove(int index) = 0;
  virtual void ListSetText(int index, std::string_view text) = 0;
  virtual void ListSelect(int index) = 0;
  // The tool tip of a line (what its command could not find); empty for none.
  virtual void ListSetToolTip(int index, std::string_view text) {
    (void)index;
    (void)text;
  }

  virtual IParamPanel& Panel() = 0;
  // One Stack-menu entry per goal of the current stack (none after the stack is cleared).
  virtual void SetGoalEntries(const std::vector<std::string>& names) = 0;
  // Enables the tool buttons of the available command ids.
  virtual void UpdateCommandButtons() = 0;
  virtual void RebuildSceneTree() = 0;
  // The view settings changed: apply them to the viewport, actions and buttons.
  virtual void ViewSettingsChanged() = 0;
  virtual void Redraw() = 0;
  // The view of a line was restored from its snapshot (a window frames figures that would show
  // too small or out of sight).
  virtual void ViewRestored() {}
  // The project became modified, or saved.
  virtual void ModifiedChanged(bool modified) { (void)modified; }
  // The status bar's progress bar, driven while project and stack files are read and written.
  virtual IProgress& Progress() = 0;
  // The file dialog of "Use sculpted shape"; a window without one gives none, and such commands
  // wait for their file.
  virtual ISculptFileChooser* SculptChooser() { return nullptr; }
};

// The questions and errors of the stack and project files.
namespace filetexts {
inline constexpr const char* kSubstitute =
    "The Stack is not empty!\r\nDo yoy want substitute this stack?\r\nIf you choose 'No' "
    "commands will be added at the end of the current stack.";
inline constexpr const char* kCannotMerge =
    "I can't merge the new stack commands with current because the stacks have different goals";
// After a stack was loaded: how many of its commands found no object in the meshes.
std::string MissingObjects(int count);
}  // namespace filetexts

namespace stacktexts {
// In the panel of a command that moves the selection when no vertex takes part.
inline constexpr const char* kNothingSelected = "Nothing is selected: this command moves nothing";
}  // namespace stacktexts

namespace goaltexts {
inline constexpr const char* kNothingChanged = "No group has changed.";
}  // namespace goaltexts

class TStackController : private ICommandLines {
 public:
  explicit TStackController(IStackWindow& window);
  ~TStackController() override;
  TStackController(const TStackController&) = delete;
  TStackController& operator=(const TStackController&) = delete;

  // New stack of the target over the live state; nothing while a stack exists.
  void NewStack(const TStackTarget& target);
  // Adds a command of the kind, taking its object from `choice`.
  void AddCommand(const TCommandDescriptor& descriptor, const TSceneChoice& choice = {});
  // Adds one command of the kind per object, in the order given, each after the one before;
  // where they go is asked once. Stops when that question is cancelled.
  void AddCommands(const TCommandDescriptor& descriptor, const std::vector<TSceneChoice>& choices);
  // Called with every command AddCommand makes, before it is prepared (the window fits the
  // command's start values to the figure); none: the start values stay.
  std::function<void(TStackCommand&)> OnNewCommand;
  // A click on line t of the command list.
  void MakeCurrent(int line);
  // The change handler given to every parameter control.
  void ParameterChanged(IParamControl& sender);
  // Deletes the command at `line` (never line 0) after asking.
  void DeleteCommand(int line);
  // Asks, then clears the stack; returns whether it was cleared.
  bool ClearStack();
  // Runs goal `index` of the stack's target.
  void RunGoal(int index);

  // The undo history of the stack. Adding, inserting, deleting, moving and duplicating a
  // command, a picked vertex and the parameter edits of a command are steps (the edits of one
  // control make one step until another action); each step gives back the commands and the line
  // that was current, and replays.
  void Undo();
  void Redo();
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // "Undo Translate", or "Nothing to undo"; "Redo ...", or "Nothing to redo".
  std::string UndoText() const;
  std::string RedoText() const;
  // A new history from the stack as it is now (nothing to undo): after a goal, a loaded or
  // cleared stack or project, and whatever the window changes outside the stack (a figure
  // loaded, a target imported, a dial turned).
  void StartHistory();
  TUndoHistory& History() { return history_; }
  // Moves the command at `line` by `delta` lines (never to or from line 0) and makes it current,
  // replaying; false when it cannot move.
  bool MoveCommand(int line, int delta);
  // Puts a copy of the command at `line` (never line 0) after it and makes the copy current.
  bool DuplicateCommand(int line);

  // The file operations. Each reports a failure through ShowError and returns false; a file
  // that cannot be read changes nothing, and a save that fails leaves the old file as it was.
  //
  // Saves the stack, with the view of the selected line stored first. Leaves Modified alone.
  bool SaveStack(const std::string& fileName);
  // Loads a stack file. Without a stack it becomes the stack; with one, the substitution
  // question decides: Yes puts it in place of the current stack, No appends its commands
  // (after the initial one) to the current stack, Cancel stops before the file is read.
  // True when the stack changed.
  bool LoadStack(const std::string& fileName);
  // Frees the stack and the live state without asking and starts again with an empty edit
  // state that takes the view settings' modes; not modified.
  void NewProject();
  // Replaces the live state and the stack by the project's; line 0 current, nothing replayed.
  bool LoadProject(const std::string& fileName);
  // Writes the project: the pristine copy and the stack when a stack exists, else the live
  // state. Live.Name becomes the file's path.
  bool SaveProject(const std::string& fileName);
  // A vertex picked in the viewport, offered to the command of the selected line; true when the
  // command took it (the view was then redrawn). Nothing without a selected line.
  bool PickVertex(TObjVertex& vertex);
  // The command of the selected line, or none.
  TStackCommand* SelectedCommand() const;

  void StoreView(TStackCommand& command);
  void RestoreView(TStackCommand& command);
  void ApplyDisplayFlags(std::int32_t flags);
  // Sets a view option through the edit state too, as the view actions do.
  void SetColourMode(std::uint8_t mode);

  TMultiObjData& Live() { return *live_; }
  const TMultiObjData& Live() const { return *live_; }
  // Replaces the live state (loading a project); any stack must be gone.
  void SetLive(std::unique_ptr<TMultiObjData> live);
  // The scene tree that shows the live state, given to it and to every live state after it;
  // none when the tree goes.
  void SetTreeNodes(ITreeNodeSink* tree);
  TStackMng* Stack() const { return stack_.get(); }
  // The window the controller reports to.
  IStackWindow& Window() const { return window_; }
  bool Busy() const { return busy_; }
  bool Modified() const { return modified_; }
  // Sets Modified and tells the window when it changed.
  void SetModified(bool modified) {
    if (modified == modified_) return;
    modified_ = modified;
    window_.ModifiedChanged(modified);
  }
  int CurrentLine() const { return current_; }
  int SelectedLine() const { return selected_; }
  TViewSettings& View() { return view_; }
  const TViewSettings& View() const { return view_; }
  const TChangeHandler& ChangeHandler() const { return onChange_; }

 private:
  void SetLineText(const TStackCommand* command, std::string_view text) override;
  void Select(int line);
  void DoMakeCurrent(int line);
  void Replay(int line, bool release);
  // Marks the command of `line` as failed when its result holds a non-finite position, or
  // clears the mark, and shows its line accordingly.
  void CheckResult(int line);
  void ReplayFromStart(int last);
  // Replays lines first..last; all but the last are released.
  void ReplayRange(int first, int last);
  void ShowControls(TStackCommand& command);
  // Back to the pristine state, then the stack is freed and its lines and goals go.
  void DropStack();
  // Frees the stack without touching the live state.
  void FreeStack();
  void InstallLoadedStack(std::unique_ptr<TStackMng> loaded, const std::string& fileName);
  // After a stack was loaded or merged from `fileName`: every line from `first` on whose
  // command misses an object says so in red and in its tool tip, and one warning lists them
  // all, together with the commands that hold a number that is not finite.
  void ReportLoadProblems(const std::string& fileName, int first = 1);
  // The commands from line `first` on that hold a number that is not finite, as one warning
  // naming the file; empty when there are none. Such a command is kept as it was read.
  std::string NonFiniteWarning(const std::string& fileName, int first) const;
  void MergeLoadedStack(std::unique_ptr<TStackMng> loaded, const std::string& fileName);
  void FillCommandList();
  void ShowGoalEntries();
  void ShowNewStack();
  // Leaves the current line for a change of the stack: its view is kept and it is released.
  void LeaveCurrentLine();
  void StepThroughHistory(bool back);
  std::string StepName(const TStackCommand& command) const;
  // Reports a file operation that failed.
  void FileFailed(const std::exception& e);

  struct TBusy {
    explicit TBusy(TStackController& c) : c_(c), was_(c.busy_) { c.busy_ = true; }
    ~TBusy() { c_.busy_ = was_; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
    TStackController& c_;
    bool was_;
  };
  struct TWait {
    explicit TWait(IStackWindow& w) : w_(w) { w.BeginWait(); }
    ~TWait() { w_.EndWait(); }
    TWait(const TWait&) = delete;
    TWait& operator=(const TWait&) = delete;
    IStackWindow& w_;
  };

  IStackWindow& window_;
  ITreeNodeSink* treeNodes_ = nullptr;
  std::unique_ptr<TMultiObjData> live_;
  std::unique_ptr<TStackMng> stack_;
  bool busy_ = false;
  bool modified_ = false;
  int current_ = -1;
  int selected_ = -1;
  TViewSettings view_;
  TChangeHandler onChange_;
  // While AddCommands runs: the answer to the insert-or-append question, once it was asked.
  bool addingMany_ = false;
  std::optional<TAddMode> addMode_;
  bool addCancelled_ = false;
  // Mutable: asking whether there is a step takes the bytes an edit left behind.
  mutable TUndoHistory history_;
};

}  // namespace tarvel

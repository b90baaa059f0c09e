// The main window: a thin Qt shell over the headless stack controller. It owns the controller
// (and through it the live edit state and the stack), the scene tree, the command list, the
// parameter panel and the viewport, and wires every menu entry, action, tool page and button to
// the controller's operations.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/About.h"
#include "app/FileFlows.h"
#include "app/FormPrompts.h"
#include "app/StartUp.h"
#include "app/ViewControls.h"
#include "app/ViewFactory.h"
#include "commands/Sculpt.h"
#include "stack/StackController.h"

class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace tarvel {

class TBarProgress;
class TCommandList;
class TEditMenu;
class TFormHelp;
class TQtParamPanel;
class TSceneTree;

struct TFormMainOptions {
  QString ExePath;          // empty: the running program
  QString IniFile;          // empty: beside the executable, or in the configuration folder
  QString TutorialsFolder;  // empty: "Tutorials" beside the executable
  bool ShowSplash = true;
  bool WriteRegistry = true;
  IFormPrompts* Prompts = nullptr;  // none: the window's own dialogs
  TViewFactory CreateView;          // none: CreateViewArea
};

class TFormMain : public QMainWindow, public IStackWindow {
  Q_OBJECT

 public:
  // Tags of the tool buttons that are not command buttons.
  static constexpr int kTagCursor = tarvel::kTagCursor;  // default, panning, zoom: + 0, 1, 2
  static constexpr int kTagCamera = tarvel::kTagCamera;
  static constexpr int kTagColour = tarvel::kTagColour;
  static constexpr int kTagSide = tarvel::kTagSide;
  static constexpr int kTagFaces = tarvel::kTagFaces;
  static constexpr int kTagFrame = tarvel::kTagFrame;
  static constexpr int kTagWeights = tarvel::kTagWeights;
  static constexpr int kLastCommandTag = 28999;

  explicit TFormMain(const TFormMainOptions& options = {}, QWidget* parent = nullptr);
  ~TFormMain() override;

  // When the project is modified, asks whether to save it first: Yes saves (true when the save
  // succeeded), No gives true, Cancel false. Unmodified: true without asking.
  bool AskSaveIfModified();
  void RefreshTitle();
  // The checked state of every view action and the pressed state of its button.
  void UpdateViewActions();
  // Enables the Stack menu's entries and the actions of the stack.
  void UpdateStackActions();
  void ClearParameterPanel();
  void RebuildTree();
  void FillCommandList();

  // Opens a file named on the command line or in the recent-file list by its extension: a Poser
  // OBJ file is added to the scene, a project (".vnx") replaces the work after asking to save,
  // a stack (".stk") is loaded onto the figures as "Load stack" does. False when nothing was
  // opened.
  bool OpenFile(const QString& fileName) { return files_->OpenFile(fileName); }
  // The same for a file named on the command line: one that does not exist or is of no kind
  // the window opens is reported in an "Error" box as well.
  bool OpenNamedFile(const QString& fileName) { return files_->OpenNamedFile(fileName); }
  // Loads a stack file onto the current figures; the substitution question and any error come
  // from the controller. False when the file was not loaded.
  bool LoadStackFile(const QString& fileName) { return files_->LoadStackFile(fileName); }
  // Adds the mesh of a Poser OBJ file. While a stack exists, line 0 is made current first and
  // the new mesh joins the stack's pristine state. False when the file does not exist or cannot
  // be read (then an "Error" box gives the reason and nothing changed).
  bool LoadPoserObj(const QString& fileName) { return files_->LoadPoserObj(fileName); }
  // "Open Poser figure...": the mesh of a character file with all its morphs, added as a Poser
  // OBJ file is. When its geometry cannot be found the error names the path tried and a file
  // dialog offers to locate the OBJ file, which is remembered for that character file. Morphs
  // that cannot be read are listed in one warning. False when nothing was added.
  bool LoadPoserFigure(const QString& fileName) { return files_->LoadPoserFigure(fileName); }
  // "Import morphs from Poser file...": the morphs of a character or pose file onto a loaded
  // mesh (the state before the stack's first command while a stack exists). One question
  // covers every channel whose name a group's target already has. False when nothing changed.
  bool ImportPoserMorphs(TObjData* mesh) { return files_->ImportPoserMorphs(mesh); }
  // Replaces the work by the project's: line 0 current, not modified, the file in the title.
  // A file that cannot be read is reported and the work stays as it was.
  bool LoadProject(const QString& fileName) { return files_->LoadProject(fileName); }
  bool SaveProject(const QString& fileName) { return files_->SaveProject(fileName); }
  // "&New project": asks to save, then starts again with an empty scene.
  void NewProject() { files_->NewProject(); }
  // "Load full-body morph...": the sculpt becomes a "Use sculpted shape" command with every
  // vertex selected, at the end of the stack (a new one when none is open), and the goal runs.
  // A file that cannot be read, or whose vertex count fits no mesh, is reported and changes
  // nothing. False then.
  bool LoadFullBodyMorph(const QString& fileName) { return files_->LoadFullBodyMorph(fileName); }
  // "Export all targets...": every morph target of the mesh into a folder chosen once, as
  // GROUP/TARGET.obj, with one overwrite question for the whole set.
  void ExportAllTargets(const TObjData* mesh) { files_->ExportAllTargets(mesh); }
  TFileFlows& Files() { return *files_; }

  // Placement of the window and widths of the tree and the centre panel.
  TPlacement Placement() const;
  void ApplyPlacement(const TPlacement& placement);
  // Writes the placement and the recent-file list to the INI file.
  void WriteSettings();
  const QString& IniFile() const { return iniFile_; }
  const TRecentFiles& RecentFiles() const { return files_->RecentFiles(); }
  // The File menu's recent-file entries, one per name of the list, most recent first.
  const std::vector<QAction*>& RecentItems() const { return files_->RecentItems(); }

  TStackController& Controller() { return controller_; }
  IViewArea& View() { return *viewArea_; }
  TSceneTree* Tree() const { return tree_; }
  TCommandList* CommandList() const { return list_; }
  TQtParamPanel* ParamPanel() const { return panel_; }
  QTabWidget* ToolPages() const { return toolPages_; }
  QLabel* HintLabel() const { return hintLabel_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  QMenu* FileMenu() const { return mnuFile_; }
  QMenu* DisplayMenu() const { return mnuDisplay_; }
  QMenu* StackMenu() const { return mnuStack_; }
  QMenu* HelpMenu() const { return mnuHelp_; }
  QMenu* TutorialsMenu() const { return mnuTutorials_; }
  QAction* ClearStackItem() const { return mnuClearStack_; }
  const std::vector<QAction*>& GoalItems() const { return goalItems_; }
  const std::vector<QAction*>& TargetItems() const { return targetItems_; }
  // The tool buttons with this tag, in page order.
  std::vector<QToolButton*> ToolButtons(int tag) const;
  // Every command button (tags 1 to 28999).
  const std::vector<QToolButton*>& CommandButtons() const { return commandButtons_; }
  QToolButton* FaceCullingButton() const { return views_->FaceCullingButton(); }
  QToolButton* BackFacesButton() const { return views_->BackFacesButton(); }
  QToolButton* CameraSlotButton(int slot) const { return views_->CameraSlotButton(slot); }
  int CursorMode() const { return views_->CursorMode(); }
  // Whether the faces show their soft weights ("Show weights").
  bool ShowWeights() const { return views_->ShowWeights(); }
  const QCursor& ZoomCursor() const { return views_->ZoomCursor(); }
  const QCursor& PanningCursor() const { return views_->PanningCursor(); }
  TViewControls& ViewControls() { return *views_; }
  TFormHelp* HelpWindow() const { return help_; }
  // The object whose scene-tree pop-up menu was used last.
  const TSceneChoice& Popup() const { return popup_; }
  // Opens the guide at the help context's page.
  void ShowHelp(int context);
  // The help context of a widget or of the nearest parent that has one; 0 for none.
  static int HelpContextOf(const QWidget* widget);

  // IStackWindow
  bool AskWarning(std::string_view text) override;
  TAnswer AskYesNoCancel(std::string_view text) override;
  void ShowError(std::string_view text) override;
  void ShowWarning(std::string_view text) override;
  TAddMode AskAddMode() override;
  std::optional<std::string> AskMorphName(const TMorphNameRequest& request) override;
  std::optional<std::vector<std::optional<std::string>>> AskMorphNames(
      const TMorphGoalRequest& request) override;
  void ShowNotice(std::string_view text) override { ShowWarning(text); }
  void ListSetToolTip(int index, std::string_view text) override;
  void ViewRestored() override;
  void ModifiedChanged(bool modified) override { setWindowModified(modified); }
  // The Edit menu with undo and redo and the command list's keys (EditMenu.cpp).
  TEditMenu* EditMenu() const { return edit_; }
  void ListClear() override;
  void ListInsert(int index, std::string_view text) override;
  void ListRemove(int index) override;
  void ListSetText(int index, std::string_view text) override;
  void ListSelect(int index) override;
  IParamPanel& Panel() override;
  void SetGoalEntries(const std::vector<std::string>& names) override;
  void UpdateCommandButtons() override;
  void RebuildSceneTree() override { RebuildTree(); }
  void ViewSettingsChanged() override;
  void Redraw() override;
  void BeginWait() override;
  void EndWait() override;
  IProgress& Progress() override;
  ISculptFileChooser* SculptChooser() override { return files_->SculptChooser(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TFileFlows;

  void CreateActions();
  void CreateMenus();
  void CreateToolPages();
  void CreateLayout(const TViewFactory& createView);
  void CreateStatusBar();
  void CreateHelp();
  void ReadSettings();
  void BuildTargetItems();
  void BuildTutorialsMenu();

  // Handlers of the menus, actions and buttons.
  void CommandButtonClick(int tag);
  void ActStackAddCommExecute();
  void AddCommand(const TCommandDescriptor& descriptor, const TSceneChoice& choice);
  // A kind chosen on a tool page or in "Add command in stack": a kind that takes an object asks
  // the chooser and adds one command per chosen object; any other takes the tree's object.
  void AddChosenKind(const TCommandDescriptor& descriptor);
  // While no widths are stored: widens the tree and the centre panel to their texts.
  void FitColumns();
  void NewStackClick(const TStackTarget& target);
  void GoalClick(int index);
  void MnuClearStackClick();
  void GroupPicked(TGroup& group);
  // Runs the operation and reports what it throws through the prompts.
  void Guarded(const std::function<void()>& operation) { ReportErrors(*this, operation); }

  TStackController controller_;
  // The window's own dialogs; `prompts_` is these or the options' prompts.
  std::unique_ptr<TQtPrompts> ownPrompts_;
  IFormPrompts* prompts_ = nullptr;
  std::unique_ptr<TFileFlows> files_;
  std::unique_ptr<TBarProgress> progress_;
  std::unique_ptr<TViewControls> views_;
  QString exePath_;
  QString iniFile_;
  QString tutorialsFolder_;
  QPointer<QWidget> splash_;

  // No widths were stored (the first start), and the user has not moved the splitters yet.
  bool fitColumns_ = false;
  TSceneChoice popup_;

  TFormHelp* help_ = nullptr;

  // Layout.
  QTabWidget* toolPages_ = nullptr;
  QSplitter* mainSplitter_ = nullptr;
  QSplitter* centreSplitter_ = nullptr;
  TSceneTree* tree_ = nullptr;
  TCommandList* list_ = nullptr;
  TQtParamPanel* panel_ = nullptr;
  QWidget* viewWidget_ = nullptr;
  IViewArea* viewArea_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;

  // Menus and their entries.
  TEditMenu* edit_ = nullptr;
  QMenu* mnuFile_ = nullptr;
  QMenu* mnuDisplay_ = nullptr;
  QMenu* mnuStack_ = nullptr;
  QMenu* mnuHelp_ = nullptr;
  QMenu* mnuTutorials_ = nullptr;
  QAction* mnuNewProject_ = nullptr;
  QAction* mnuLoadObj_ = nullptr;
  QAction* mnuSnapshot_ = nullptr;
  QAction* mnuFullBody_ = nullptr;
  QAction* mnuExportAll_ = nullptr;
  QAction* mnuExit_ = nullptr;
  QAction* mnuClearStack_ = nullptr;
  QAction* mnuContents_ = nullptr;
  QAction* mnuAbout_ = nullptr;
  QAction* recentSeparator_ = nullptr;
  std::vector<QAction*> goalItems_;
  std::vector<QAction*> targetItems_;

  // Actions.
  QAction* ActLoadPrj = nullptr;
  QAction* ActSave = nullptr;
  QAction* ActSavePrj = nullptr;
  QAction* ActStackAddComm = nullptr;
  QAction* ActLoadStack = nullptr;
  QAction* ActSaveStack = nullptr;

  // Tool buttons.
  std::vector<QToolButton*> commandButtons_;
};

}  // namespace tarvel

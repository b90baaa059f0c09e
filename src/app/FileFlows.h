// The main window's file flows (figures, morph targets, snapshots, projects, stacks and the
// recent-file list) with their dialogs and texts.
#pragma once

#include <QProgressBar>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/StartUp.h"

class QAction;
class QMenu;

#include "stack/StackController.h"

namespace tarvel {

class IFormPrompts;
class ISculptFileChooser;
class TFormMain;
class TGroup;
class TMorphTarget;
class TObjData;
class TStackController;

// The status bar's progress bar as the readers and writers drive it.
class TBarProgress : public IProgress {
 public:
  explicit TBarProgress(QProgressBar* bar) : bar_(bar) {}
  void SetRange(int minimum, int maximum) override { bar_->setRange(minimum, maximum); }
  void SetPosition(int position) override {
    if (position == bar_->value()) return;
    bar_->setValue(position);
    bar_->repaint();
  }

 private:
  QProgressBar* bar_;
};

// The hourglass cursor for one long operation; the previous cursor comes back and the progress
// bar goes back to 0 however the operation ends.
class TLongOperation {
 public:
  TLongOperation(IStackWindow& window, QProgressBar* bar) : window_(window), bar_(bar) {
    window_.BeginWait();
  }
  ~TLongOperation() {
    bar_->setValue(0);
    window_.EndWait();
  }
  TLongOperation(const TLongOperation&) = delete;
  TLongOperation& operator=(const TLongOperation&) = delete;

 private:
  IStackWindow& window_;
  QProgressBar* bar_;
};

// A file dialog as the window asks for it. `Filter` is written "Description (*.ext)|*.ext";
// an empty `Title` leaves the system's own title.
struct TFileDialogInfo {
  QString Title;
  QString Filter;
  QString DefaultExtension;  // without the dot; empty for none
  QString ProposedName;
  // The kind of file ("figure", "target", "project", "stack", "snapshot"): the dialog opens in
  // the folder last used for it.
  QString Kind;
  QString Folder;  // where the dialog opens; empty for the working folder
};

namespace fileflows {

// Open dialogs.
TFileDialogInfo OpenPoserObj();
TFileDialogInfo OpenTargetGeometry();
TFileDialogInfo OpenProject();
TFileDialogInfo OpenStack();
// The sculpt of "Use sculpted shape" and "Load full-body morph...": "*.obj" and "*.obz".
TFileDialogInfo OpenSculpt();
// "Open Poser figure...": character files; "Import morphs from Poser file...": character and
// pose files.
TFileDialogInfo OpenPoserFigure();
TFileDialogInfo OpenPoserMorphs();
// Save dialogs.
TFileDialogInfo ExportTargetGeometry(const QString& targetName);
TFileDialogInfo SaveSnapshot();
TFileDialogInfo SaveProject();
TFileDialogInfo SaveStack();
// "Poser morph...": a character file (for a figure opened from one, `characterFile`) or an
// injection pose, named after the morph.
TFileDialogInfo ExportPoserMorph(const QString& morph, const QString& characterFile);

inline constexpr const char* kFileNotFound = "File not found!";
inline constexpr const char* kWrongVertexCount = "Target geometry has wrong number of vertices!";
inline constexpr const char* kGroupMissing = "Group must exists in original mesh!";
inline constexpr const char* kConfirmSaveTitle = "Confirm Save As";
inline constexpr const char* kExportAllTitle = "Export all targets";
inline constexpr const char* kNoFigure = "Load a Poser figure first!";
inline constexpr const char* kNoTargets = "The mesh has no morph targets.";

// The question asked once before writing a set of files of which `existing` are already there.
QString OverwriteAllQuestion(int existing, const QString& folder);
// The status bar's report after a set of targets was written: "N targets written to FOLDER".
QString TargetsWritten(int count, const QString& folder);

// The wrong-count error of an imported target, with the two counts on a second line.
QString WrongVertexCount(int groupVertices, int fileVertices);

// The question asked before a save dialog's choice replaces an existing file.
QString OverwriteQuestion(const QString& fileName);
// The name with ".`extension`" added when it has no extension of its own.
QString WithDefaultExtension(const QString& fileName, const QString& extension);
// The file's name without folder and without its (last) extension.
QString BareName(const QString& fileName);
// The file's full path as the core's file functions take it: UTF-8 on every system.
std::string LocalPath(const QString& fileName);
// A path kept by the core, as Qt shows it.
QString FromLocalPath(const std::string& path);
// A recent-file entry's caption: the accelerator of its place (1 to 9, then 0) and the name.
QString RecentCaption(int index, const QString& fileName);

}  // namespace fileflows

// The flows run on the window's controller, ask through its prompts and show their results in
// the window's tree, view and menus.
class TFileFlows {
 public:
  TFileFlows(TFormMain& form, TStackController& controller, IFormPrompts& prompts);
  ~TFileFlows();
  TFileFlows(const TFileFlows&) = delete;
  TFileFlows& operator=(const TFileFlows&) = delete;

  // Opens a file by its extension (see TFormMain::OpenFile).
  bool OpenFile(const QString& fileName);
  // The same for a file named on the command line, where nothing else would tell the user:
  // a file that does not exist or is of no kind the window opens gets an "Error" box too.
  bool OpenNamedFile(const QString& fileName);
  bool LoadStackFile(const QString& fileName);
  bool LoadPoserObj(const QString& fileName);
  bool LoadPoserFigure(const QString& fileName);
  bool ImportPoserMorphs(TObjData* mesh);
  // The entries for Poser's own files in the File menu's Import menu, and in its Export menu.
  void AddPoserMenus(QMenu& import);
  void AddPoserExportMenus(QMenu& exportMenu);
  // "Export as Poser morph": asks for the morph (`proposed` first) and its settings, then for
  // the file: a character file with the morph inserted, or its injection pose with the removal
  // pose beside it. False when nothing was written.
  bool ExportPoserMorph(const TObjData* mesh, const std::string& proposed);
  bool LoadProject(const QString& fileName);
  bool SaveProject(const QString& fileName);
  void NewProject();
  bool LoadFullBodyMorph(const QString& fileName);
  void ExportAllTargets(const TObjData* mesh);
  void ImportMorphTarget(TGroup* group);
  void ExportMorphTarget(TMorphTarget* target);

  // The menus' entries.
  void ActLoadPrjExecute();
  void ActSaveExecute();
  void ActSavePrjExecute();
  void MnuLoadObjClick();
  void MnuSnapshotClick();
  void ActLoadStackExecute();
  void ActSaveStackExecute();
  void MnuLoadFullBodyClick();
  void MnuExportAllClick();

  TRecentFiles& RecentFiles() { return recent_; }
  // The File menu's recent-file entries, one per name of the list, most recent first.
  const std::vector<QAction*>& RecentItems() const { return recentItems_; }
  void BuildRecentItems();
  // The file dialog of "Use sculpted shape" that the window hands to its stacks.
  ISculptFileChooser* SculptChooser() { return sculptChooser_.get(); }

 private:
  void AddRecentFile(const QString& fileName);
  // Adds a figure read whole to the scene: line 0 current first, the stack's pristine state
  // takes it, the tree, camera and recent files follow.
  void AddLoadedFigure(std::unique_ptr<TObjData> mesh, const QString& fileName);
  // The mesh of the scene tree's current node, or the only mesh; none otherwise.
  TObjData* CurrentTreeMesh() const;
  // The folder last used for a kind of file, kept in the INI file; empty when none yet.
  QString LastFolder(const QString& kind) const;
  void RememberFolder(const QString& kind, const QString& fileName);
  // The open dialog's file, empty when cancelled.
  QString AskOpenFile(const TFileDialogInfo& dialog);
  // The save dialog's file with its default extension, empty when cancelled; an existing file
  // is replaced only after the overwrite question was answered Yes (No opens the dialog again).
  // The dialog opens in its own folder, else in the one last used for its kind.
  QString AskSaveFile(const TFileDialogInfo& dialog);

  TFormMain& form_;
  TStackController& controller_;
  IFormPrompts& prompts_;
  TRecentFiles recent_;
  std::vector<QAction*> recentItems_;
  // Muted while the window gives "Use sculpted shape" its file itself.
  bool sculptDialogMuted_ = false;
  std::unique_ptr<ISculptFileChooser> sculptChooser_;
};

}  // namespace tarvel

// The main window's file flows: new project, Poser figures, morph targets, snapshots, projects,
// stacks and the recent-file list, with their dialogs and what the window shows afterwards.
#include "app/FileFlows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QTreeWidgetItem>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/FormMain.h"
#include "app/FormPrompts.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "commands/Kinds.h"
#include "commands/Sculpt.h"
#include "mesh/ObjReader.h"
#include "mesh/TargetFiles.h"
#include "mesh/VertexLines.h"
#include "stack/ProjectFile.h"
#include "stack/SelectCommands.h"
#include "stack/StackFile.h"
#include "stack/StackJson.h"

namespace tarvel {

// ---------------------------------------------------------------------------------------------
// Dialogs and names

namespace fileflows {

namespace {
// Filters here are pairs of a description and its patterns, joined by '|'.
constexpr const char* kObjFilter = "WaveFront OBJ (*.obj)|*.obj";

// The core keeps the stack file's extension with its dot.
QString Bare(const char* extension) {
  QString e = QString::fromLatin1(extension);
  // ".stk" becomes "stk"; an extension without a dot is returned unchanged.
  if (e.startsWith('.')) e.remove(0, 1);
  return e;
}
// A stack as a stack file or in its JSON form.
QString StackFilter() {
  // Joining the two filters with '|' gives the dialog both choices.
  return QString::fromLatin1(stackfile::kFilter) + "|" + QString::fromLatin1(stackjson::kFilter);
}
}  // namespace

// The kind, here "figure", is the key under which the folder of the last chosen file is kept, so
// each kind of file has its own remembered folder.
TFileDialogInfo OpenPoserObj() { return {"Open Poser file obj", kObjFilter, {}, {}, "figure", {}}; }
TFileDialogInfo OpenTargetGeometry() {
  return {"Open Poser Target Geometry", kObjFilter, {}, {}, "target", {}};
}
TFileDialogInfo OpenProject() {
  return {projectfile::kOpenTitle, projectfile::kFilter, {}, {}, "project", {}};
}
TFileDialogInfo OpenStack() {
  return {stackfile::kLoadTitle, StackFilter(), Bare(stackfile::kExtension), {}, "stack", {}};
}
TFileDialogInfo OpenSculpt() {
  return {"Open sculpted shape", "WaveFront OBJ (*.obj *.obz)|*.obj;*.obz", {}, {}, "sculpt", {}};
}
TFileDialogInfo ExportTargetGeometry(const QString& targetName) {
  return {"Export Poser Target Geometry", kObjFilter, "obj", targetName, "target", {}};
}
TFileDialogInfo SaveSnapshot() {
  // An empty title, with "bmp" added when the chosen name has no extension.
  return {{}, "Bitmaps (*.bmp)|*.bmp|PNG image (*.png)|*.png", "bmp", {}, "snapshot", {}};
}
TFileDialogInfo SaveProject() {
  return {projectfile::kSaveTitle,
          projectfile::kFilter,
          Bare(projectfile::kExtension),
          {},
          "project",
          {}};
}
TFileDialogInfo SaveStack() {
  return {stackfile::kSaveTitle, StackFilter(), Bare(stackfile::kExtension), {}, "stack", {}};
}

// fileVertices is -1 when the file could not be counted again. Example: a group of 120 vertices
// and a file of 118 reads "The group has 120 vertices, the file 118."
QString WrongVertexCount(int groupVertices, int fileVertices) {
  return QString("%1\nThe group has %2 vertices, the file %3.")
      .arg(kWrongVertexCount)
      .arg(groupVertices)
      .arg(fileVertices);
}

QString OverwriteQuestion(const QString& fileName) {
  // Only the file's name is shown, not its folder.
  return QFileInfo(fileName).fileName() + " already exists.\nDo you want to replace it?";
}

QString TargetsWritten(int count, const QString& folder) {
  // Only a count of exactly 1 takes the singular, so 0 reads "0 targets written to ...".
  return QString(count == 1 ? "%1 target written to %2" : "%1 targets written to %2")
      .arg(count)
      .arg(QDir::toNativeSeparators(folder));
}

QString OverwriteAllQuestion(int existing, const QString& folder) {
  return QString("%1 of the files already exist in %2.\nDo you want to replace them?")
      .arg(existing)
      .arg(QDir::toNativeSeparators(folder));
}

QString WithDefaultExtension(const QString& fileName, const QString& extension) {
  // "body" with "obj" becomes "body.obj"; "body.v2" keeps its suffix "v2"; an empty extension
  // leaves every name as it is.
  if (extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) return fileName;
  return fileName + "." + extension;
}

// completeBaseName drops only the last suffix: "arm.left.obj" gives "arm.left".
QString BareName(const QString& fileName) { return QFileInfo(fileName).completeBaseName(); }

std::string LocalPath(const QString& fileName) {
  // UTF-8 everywhere (QFile::encodeName would give Windows' ANSI code page).
  return QFileInfo(fileName).absoluteFilePath().toUtf8().toStdString();
}

QString FromLocalPath(const std::string& path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

QString RecentCaption(int index, const QString& fileName) {
  QString shown = fileName;
  // A doubled '&' shows as a literal ampersand instead of marking a shortcut letter.
  shown.replace('&', "&&");
  // Places 1 to 9 take their digit, the tenth takes 0.
  const QString place = index < 9 ? QString("&%1").arg(index + 1) : QString("1&0");
  return place + " " + shown;
}

}  // namespace fileflows

using namespace fileflows;

namespace {
// Keys are read as "Folders/<kind>", for example "Folders/stack".
constexpr const char* kFoldersGroup = "Folders/";
}

QString TFileFlows::LastFolder(const QString& kind) const {
  // Dialogs without a kind neither read nor store a folder.
  if (kind.isEmpty()) return {};
  const QSettings ini(form_.IniFile(), QSettings::IniFormat);
  const QString folder = ini.value(kFoldersGroup + kind).toString();
  // A folder deleted since leaves the dialog in the working folder.
  return QFileInfo(folder).isDir() ? folder : QString();
}

void TFileFlows::RememberFolder(const QString& kind, const QString& fileName) {
  // A cancelled dialog's empty name leaves the stored folder as it was.
  if (kind.isEmpty() || fileName.isEmpty()) return;
  QSettings ini(form_.IniFile(), QSettings::IniFormat);
  ini.setValue(kFoldersGroup + kind, QFileInfo(fileName).absolutePath());
}

QString TFileFlows::AskOpenFile(const TFileDialogInfo& dialog) {
  TFileDialogInfo info = dialog;
  // Open dialogs always start in the remembered folder; save dialogs keep a folder the caller gave
  // and use the remembered one only when none was given.
  info.Folder = LastFolder(info.Kind);
  const QString file = prompts_.AskOpenFileName(info);
  RememberFolder(info.Kind, file);
  return file;
}

QString TFileFlows::AskSaveFile(const TFileDialogInfo& dialog) {
  TFileDialogInfo info = dialog;
  if (info.Folder.isEmpty()) info.Folder = LastFolder(info.Kind);
  // Answering No to the overwrite question opens the dialog again; only a cancelled dialog ends
  // the loop with an empty name.
  for (;;) {
    const QString chosen = prompts_.AskSaveFileName(info);
    if (chosen.isEmpty()) return {};
    // The default extension is added before the existence check, so typing "body" checks, and may
    // overwrite, "body.obj".
    const QString file = WithDefaultExtension(chosen, info.DefaultExtension);
    RememberFolder(info.Kind, file);
    if (!QFileInfo::exists(file)) return file;
    if (prompts_.Message(kConfirmSaveTitle, OverwriteQuestion(file), QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
      return file;
  }
}

// ---------------------------------------------------------------------------------------------
// Recent files

void TFileFlows::AddRecentFile(const QString& fileName) {
  recent_.Add(fileName);
  BuildRecentItems();
}

void TFileFlows::BuildRecentItems() {
  // An entry may be the one whose click is running: it goes later.
  for (QAction* item : recentItems_) {
    form_.mnuFile_->removeAction(item);
    item->deleteLater();
  }
  recentItems_.clear();
  const QStringList& files = recent_.Items();
  for (int i = 0; i < files.size(); ++i) {
    const QString file = files[i];
    // A file deleted since it was listed opens nothing.
    QAction* item =
        form_.mnuFile_->addAction(RecentCaption(i, file), &form_, [this, file] { OpenFile(file); });
    recentItems_.push_back(item);
  }
  // The separator shows only while there is at least one recent file.
  form_.recentSeparator_->setVisible(!files.isEmpty());
}

bool TFileFlows::OpenFile(const QString& fileName) {
  const QFileInfo file(fileName);
  if (!file.exists()) return false;
  // Comparing upper-cased suffixes makes the choice independent of case.
  const QString extension = file.suffix().toUpper();
  // A gzip-compressed figure (".obz") loads as its OBJ file does.
  if (extension == "OBJ" || extension == "OBZ") return LoadPoserObj(fileName);
  if (extension == "CR2" || extension == "CRZ") return LoadPoserFigure(fileName);
  // A project replaces the whole work, so the user is first offered to save; cancelling that
  // leaves the current work and returns false.
  if (extension == "VNX") return form_.AskSaveIfModified() && LoadProject(fileName);
  if (extension == "STK") return LoadStackFile(fileName);
  // Any other suffix opens nothing and shows nothing; OpenNamedFile is the caller that reports it.
  return false;
}

bool TFileFlows::OpenNamedFile(const QString& fileName) {
  const QFileInfo file(fileName);
  const QString shown = QDir::toNativeSeparators(fileName);
  // This list has to match the suffixes OpenFile handles; a suffix listed here that OpenFile does
  // not handle would pass this check and then fail without any message.
  static const QStringList kKinds = {"OBJ", "OBZ", "CR2", "CRZ", "VNX", "STK"};
  QString problem;
  // Only the first problem found is reported.
  if (!file.exists())
    problem = shown + ": no such file";
  else if (file.isDir())
    problem = shown + " is a folder";
  else if (!kKinds.contains(file.suffix().toUpper()))
    problem = shown +
              ": not a file Tarvel opens (Poser figures .obj, .obz, .cr2 and .crz, projects "
              ".vnx, stacks .stk)";
  if (!problem.isEmpty()) {
    ShowErrorBox(prompts_, problem);
    return false;
  }
  return OpenFile(fileName);
}

// ---------------------------------------------------------------------------------------------
// New project and Poser figures

void TFileFlows::NewProject() {
  if (!form_.AskSaveIfModified()) return;
  // The view, tree, actions and title are reset whether or not the controller raised an error.
  ReportErrors(form_, [&] { controller_.NewProject(); });
  form_.View().ResetCamera();
  form_.View().PlaceLight();
  form_.Redraw();
  form_.RebuildTree();
  form_.UpdateStackActions();
  form_.RefreshTitle();
}

void TFileFlows::MnuLoadObjClick() {
  const QString file = AskOpenFile(OpenPoserObj());
  if (!file.isEmpty()) LoadPoserObj(file);
}

bool TFileFlows::LoadPoserObj(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return false;
  // The long-operation guard lives for the whole load, and the repaint lets the window draw before
  // the read blocks it.
  TLongOperation wait(form_, form_.ProgressBar());
  form_.repaint();
  // The whole file is read before anything changes, so a file that cannot be read leaves the
  // work as it was, the current line included.
  auto mesh = std::make_unique<TObjData>();
  TObjReadOptions options;
  options.Progress = &form_.Progress();
  if (!ReportErrors(form_, [&] { LoadFromObj(*mesh, LocalPath(fileName), options); })) return false;
  AddLoadedFigure(std::move(mesh), fileName);
  return true;
}

void TFileFlows::AddLoadedFigure(std::unique_ptr<TObjData> mesh, const QString& fileName) {
  // With line 0 current the live state is the stack's pristine one, which the new mesh joins.
  if (controller_.Stack() && controller_.CurrentLine() != 0) controller_.MakeCurrent(0);
  TMultiObjData& live = controller_.Live();
  live.AddMesh(std::move(mesh));
  // Setting the pristine state again puts the new mesh into the state the stack starts from.
  if (TStackMng* stack = controller_.Stack()) stack->SetPristine(live);
  form_.View().PlaceLight();
  form_.RebuildTree();
  // The camera switches to its scene mode so that the new figure is seen with the rest of the
  // scene.
  form_.ViewControls().Choose(TViewGroup::Camera, Byte(TCameraMode::Scene));
  // A figure far from Poser's scale would not show from where the camera is.
  form_.View().FrameIfOutOfView();
  // The light is placed again after FrameIfOutOfView, which may have moved the camera.
  form_.View().PlaceLight();
  form_.Redraw();
  controller_.SetModified(true);
  // The history starts only after the figure has joined, so the load itself cannot be undone.
  controller_.StartHistory();
  AddRecentFile(fileName);
}

// ---------------------------------------------------------------------------------------------
// Morph targets and snapshots

void TFileFlows::ImportMorphTarget(TGroup* group) {
  if (!group) return;
  const QString file = AskOpenFile(OpenTargetGeometry());
  if (file.isEmpty()) return;

  if (controller_.Stack()) {
    // The target belongs to the state the stack starts from: line 0 is made current, and the
    // group is found again in that state by its mesh's Id and its own.
    const std::int32_t meshId = group->Owner ? group->Owner->Id : -1;
    const std::int32_t groupId = group->Id;
    if (controller_.CurrentLine() != 0) controller_.MakeCurrent(0);
    const TObjData* mesh = controller_.Live().MeshById(meshId);
    group = mesh ? mesh->GroupById(groupId) : nullptr;
    if (!group) {
      prompts_.Message("Error", kGroupMissing, QMessageBox::NoIcon, QMessageBox::Ok);
      return;
    }
    // The pop-up's group is replaced by the one found again, and it is cleared once the target has
    // been named.
    form_.popup_.Group = group;
  }

  form_.repaint();
  // The import reports through code: 1 when the file is missing, 2 when its vertex count differs
  // from the group's; otherwise a null target ends the import without a message.
  int code = 0;
  TMorphTarget* target = nullptr;
  {
    // The inner scope ends the long operation before any message box is shown.
    TLongOperation wait(form_, form_.ProgressBar());
    if (!ReportErrors(form_, [&] {
          target = group->ImportMorphTarget(LocalPath(file), code, &form_.Progress());
        }))
      return;
  }
  if (code == 1) {
    form_.ShowError(kFileNotFound);
    return;
  }
  if (code == 2) {
    // The file was read whole; it is read again only to tell the user its count.
    int fileVertices = -1;
    // Any error during the recount leaves -1 in the message instead of a second error.
    try {
      TRecordList<TBaseVertex> positions{100};
      ReadTargetGeometry(LocalPath(file), positions, {});
      fileVertices = positions.Count();
    } catch (const std::exception&) {
    }
    form_.ShowError(ToLatin1(WrongVertexCount(group->Vertices.Count(), fileVertices)));
    return;
  }
  if (!target) return;

  const std::string bare = ToLatin1(BareName(file));
  const std::optional<std::string> answer = prompts_.AskTargetName(bare);
  // Cancelling the name removes the already imported target from the group again, so nothing is
  // marked modified.
  if (!answer) {
    group->MorphTargets.Free(target);
    return;
  }
  controller_.SetModified(true);
  controller_.StartHistory();
  const std::string name = ToLatin1(FromLatin1(*answer).trimmed());
  // The answer is trimmed; a blank answer falls back to the file's base name.
  target->Name = name.empty() ? bare : name;
  form_.Tree()->AddMorphTargetNode(*target);
  form_.popup_.Group = nullptr;
  // The stack's starting state is set again so that it includes the new target.
  if (TStackMng* stack = controller_.Stack()) stack->SetPristine(controller_.Live());
}

void TFileFlows::ExportMorphTarget(TMorphTarget* target) {
  if (!target) return;
  // The save dialog suggests the target's name as the file name.
  const QString file = AskSaveFile(fileflows::ExportTargetGeometry(FromLatin1(target->Name)));
  if (file.isEmpty()) return;
  TLongOperation wait(form_, form_.ProgressBar());
  ReportErrors(form_, [&] { target->ExportTargetGeometry(LocalPath(file)); });
}

// ---------------------------------------------------------------------------------------------
// Whole-figure sculpts and all targets at once

namespace {

// The file dialog of "Use sculpted shape", which the window hands to its stacks; while the
// window gives the command its file itself it answers "cancelled".
class TSculptChooser : public ISculptFileChooser {
 public:
  // muted refers to the owning TFileFlows' flag, so the chooser sees it change while a command is
  // added; copying is deleted because the copies would share that reference.
  TSculptChooser(std::function<QString()> ask, const bool& muted)
      : ask_(std::move(ask)), muted_(muted) {}
  TSculptChooser(const TSculptChooser&) = delete;
  TSculptChooser& operator=(const TSculptChooser&) = delete;

  std::optional<std::string> ChooseSculptFile(const std::string&) override {
    // While muted, or when the dialog is cancelled, the command gets no file, which is the same as
    // the user cancelling.
    if (muted_) return std::nullopt;
    const QString file = ask_();
    if (file.isEmpty()) return std::nullopt;
    return LocalPath(file);
  }

 private:
  std::function<QString()> ask_;
  const bool& muted_;
};

}  // namespace

// The chooser is built with a reference to sculptDialogMuted_ and a dialog that goes through
// AskOpenFile, so it remembers the "sculpt" folder like the menu entry does.
TFileFlows::TFileFlows(TFormMain& form, TStackController& controller, IFormPrompts& prompts)
    : form_(form),
      controller_(controller),
      prompts_(prompts),
      sculptChooser_(std::make_unique<TSculptChooser>([this] { return AskOpenFile(OpenSculpt()); },
                                                      sculptDialogMuted_)) {}

TFileFlows::~TFileFlows() = default;

void TFileFlows::MnuLoadFullBodyClick() {
  // Without a mesh there is nothing to sculpt, so the file is not asked for.
  if (controller_.Live().MeshCount() == 0) {
    form_.ShowError(kNoFigure);
    return;
  }
  const QString file = AskOpenFile(OpenSculpt());
  if (!file.isEmpty()) LoadFullBodyMorph(file);
}

bool TFileFlows::LoadFullBodyMorph(const QString& fileName) {
  TMultiObjData& live = controller_.Live();
  if (live.MeshCount() == 0) return false;
  // The sculpt is read and matched before anything changes.
  std::vector<double> positions;
  {
    TLongOperation wait(form_, form_.ProgressBar());
    form_.repaint();
    if (!ReportErrors(form_, [&] {
          ReadVertexLines(LocalPath(fileName), positions,
                          static_cast<std::size_t>(live.Mesh(0)->Vertices.Count()),
                          &form_.Progress());
        }))
      return false;
  }
  // The positions come as x, y, z triples: 3000 numbers are 1000 vertices.
  const std::size_t n = positions.size() / 3;
  bool fits = false;
  // The sculpt fits when any mesh has exactly that many vertices; the error message compares it
  // with the first mesh only.
  for (std::int32_t m = 0; m < live.MeshCount(); ++m)
    fits = fits || static_cast<std::size_t>(live.Mesh(m)->Vertices.Count()) == n;
  if (!fits) {
    form_.ShowError(sculpttexts::WrongCount(n, live.Mesh(0)->Vertices.Count()));
    return false;
  }

  // With no stack, a new one is started on the first entry of StackTargets.
  if (!controller_.Stack()) form_.NewStackClick(*StackTargets()[0]);
  TStackMng* stack = controller_.Stack();
  if (!stack) return false;
  // Appended at the end of the stack, so every command before it takes part.
  const int last = stack->Count() - 1;
  if (controller_.SelectedLine() != last || controller_.CurrentLine() != last)
    controller_.MakeCurrent(last);
  // Select-all comes first, so the sculpt command that follows acts on every vertex.
  form_.AddCommand(*stack->FindDescriptor(CommandIdOf<TSCSelectAll>()), {});
  // The flag is raised only while the sculpt command is added, so its own file dialog answers
  // "cancelled" and the file already read is given to it below instead.
  sculptDialogMuted_ = true;
  form_.AddCommand(*stack->FindDescriptor(CommandIdOf<TSCUseSculpt>()), {});
  sculptDialogMuted_ = false;
  // The command just added is the selected one; anything else ends the load with false.
  auto* sculpt = dynamic_cast<TSCUseSculpt*>(controller_.SelectedCommand());
  if (!sculpt) return false;
  sculpt->FileName = LocalPath(fileName);
  // The positions already read are moved into the command, so the file is not read a second time.
  sculpt->Positions = std::move(positions);
  sculpt->Reapply();
  sculpt->UpdateCaption();
  form_.Redraw();
  form_.GoalClick(0);
  return true;
}

void TFileFlows::MnuExportAllClick() {
  // The mesh of the tree's current node, or the first mesh.
  const TObjData* mesh = nullptr;
  // Walks from the current node up through its parents until a node that stands for a mesh is
  // found.
  for (QTreeWidgetItem* node = form_.Tree()->currentItem(); node && !mesh; node = node->parent()) {
    const TTreeObject object = TSceneTree::ObjectOf(node);
    if (auto* m = std::get_if<TObjData*>(&object)) mesh = *m;
  }
  if (!mesh) mesh = controller_.Live().Mesh(0);
  ExportAllTargets(mesh);
}

void TFileFlows::ExportAllTargets(const TObjData* mesh) {
  if (!mesh) return;
  // An empty folder is passed only to learn whether the mesh has any targets before a folder is
  // asked for.
  if (TargetFiles(*mesh, {}).empty()) {
    form_.ShowError(kNoTargets);
    return;
  }
  const QString folder = prompts_.AskFolder(kExportAllTitle);
  if (folder.isEmpty()) return;
  const std::vector<TTargetFile> files = TargetFiles(*mesh, LocalPath(folder));
  int existing = 0;
  for (const TTargetFile& f : files) {
    // With an error code, a path that cannot be checked counts as not existing instead of
    // throwing.
    std::error_code ec;
    existing += std::filesystem::exists(f.File, ec) ? 1 : 0;
  }
  // A single question covers every file that already exists; any answer but Yes writes nothing.
  if (existing > 0 && prompts_.Message(kConfirmSaveTitle, OverwriteAllQuestion(existing, folder),
                                       QMessageBox::Warning,
                                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  TLongOperation wait(form_, form_.ProgressBar());
  ReportErrors(form_, [&] {
    for (const TTargetFile& f : files) {
      // Each file's parent folder is created first, so targets can be written into subfolders of
      // the chosen one.
      std::filesystem::create_directories(std::filesystem::path(f.File).parent_path());
      f.Target->ExportTargetGeometry(f.File);
    }
    // The hint is set only after every target has been written, since an exception leaves the
    // lambda before this line.
    form_.HintLabel()->setText(TargetsWritten(static_cast<int>(files.size()), folder));
  });
}

void TFileFlows::MnuSnapshotClick() {
  const QString file = AskSaveFile(SaveSnapshot());
  if (file.isEmpty()) return;
  {
    TLongOperation wait(form_, form_.ProgressBar());
    ReportErrors(form_, [&] { form_.View().SaveSnapshot(LocalPath(file)); });
  }
  // Rendering for the picture may have left the view's drawing behind: it draws anew.
  form_.View().ApplyViewSettings();
}

// ---------------------------------------------------------------------------------------------
// Projects

void TFileFlows::ActLoadPrjExecute() {
  // The offer to save comes before the file dialog, so cancelling either one leaves the work as it
  // is.
  if (!form_.AskSaveIfModified()) return;
  const QString file = AskOpenFile(OpenProject());
  if (!file.isEmpty()) LoadProject(file);
}

bool TFileFlows::LoadProject(const QString& fileName) {
  bool loaded = false;
  {
    TLongOperation wait(form_, form_.ProgressBar());
    form_.repaint();
    // An exception leaves loaded false, and then the view and the recent list stay as they were.
    ReportErrors(form_, [&] { loaded = controller_.LoadProject(LocalPath(fileName)); });
  }
  if (!loaded) return false;
  form_.View().FrameIfOutOfView();
  form_.View().PlaceLight();
  form_.Redraw();
  AddRecentFile(fileName);
  form_.UpdateStackActions();
  form_.RefreshTitle();
  return true;
}

bool TFileFlows::SaveProject(const QString& fileName) {
  bool saved = false;
  {
    TLongOperation wait(form_, form_.ProgressBar());
    form_.repaint();
    ReportErrors(form_, [&] { saved = controller_.SaveProject(LocalPath(fileName)); });
  }
  if (!saved) return false;
  AddRecentFile(fileName);
  form_.RefreshTitle();
  return true;
}

void TFileFlows::ActSaveExecute() {
  // The live state's Name holds the project's path in UTF-8; an empty one means the project has
  // never been saved, so Save acts as Save As.
  const std::string& name = controller_.Live().Name;
  if (name.empty())
    ActSavePrjExecute();
  else
    SaveProject(FromLocalPath(name));
}

void TFileFlows::ActSavePrjExecute() {
  const QString file = AskSaveFile(fileflows::SaveProject());
  if (!file.isEmpty()) SaveProject(file);
}

// ---------------------------------------------------------------------------------------------
// Stacks

void TFileFlows::ActLoadStackExecute() {
  const QString file = AskOpenFile(OpenStack());
  if (!file.isEmpty()) LoadStackFile(file);
}

bool TFileFlows::LoadStackFile(const QString& fileName) {
  bool loaded = false;
  {
    TLongOperation wait(form_, form_.ProgressBar());
    form_.repaint();
    // The substitution question and the merge error come from the controller.
    ReportErrors(form_, [&] { loaded = controller_.LoadStack(LocalPath(fileName)); });
  }
  // The actions and view are refreshed even when loading failed, since the controller may already
  // have asked questions or changed state.
  form_.UpdateStackActions();
  form_.Redraw();
  return loaded;
}

void TFileFlows::ActSaveStackExecute() {
  // Without a stack there is nothing to save, so no dialog is shown.
  if (!controller_.Stack()) return;
  const QString file = AskSaveFile(fileflows::SaveStack());
  if (file.isEmpty()) return;
  TLongOperation wait(form_, form_.ProgressBar());
  form_.repaint();
  // Saving a stack leaves the project's modified flag alone.
  ReportErrors(form_, [&] { controller_.SaveStack(LocalPath(file)); });
}

}  // namespace tarvel

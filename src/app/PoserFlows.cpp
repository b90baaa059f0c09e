// The window's flows for Poser's own files: opening a figure from its character file, and
// importing the morphs of character and pose files onto a loaded mesh.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTreeWidgetItem>
#include <exception>
#include <memory>

#include "app/FileFlows.h"
#include "app/FormMain.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "mesh/PoserFigure.h"

namespace tarvel {

namespace fileflows {

TFileDialogInfo OpenPoserFigure() {
  return {"Open Poser figure", "Poser figure (*.cr2 *.crz)|*.cr2;*.crz", {}, {}, "poser", {}};
}

TFileDialogInfo OpenPoserMorphs() {
  return {"Import morphs from Poser file",
          "Poser figure or pose (*.cr2 *.crz *.pz2 *.p2z)|*.cr2;*.crz;*.pz2;*.p2z",
          {},
          {},
          "poser",
          {}};
}

}  // namespace fileflows

using namespace fileflows;

namespace {

constexpr const char* kGeometryGroup = "PoserGeometry/";
constexpr const char* kReplaceQuestion =
    "Some morphs of the file have the names of morph targets their groups already have.\n"
    "Replace those targets?";
constexpr const char* kNothingToImport = "The file holds no morph for this figure.";

// The key under which the OBJ file located for a character file is kept.
QString GeometryKey(const QString& characterFile) {
  const QByteArray path = QFileInfo(characterFile).absoluteFilePath().toUtf8();
  return QString(kGeometryGroup) +
         QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

}  // namespace

void TFileFlows::AddPoserMenus(QMenu& import) {
  QAction* open = import.addAction("Open Poser figure...", &form_, [this] {
    const QString file = AskOpenFile(OpenPoserFigure());
    if (!file.isEmpty()) LoadPoserFigure(file);
  });
  open->setObjectName("MnuOpenPoserFigure");
  QAction* morphs = import.addAction("Import morphs from Poser file...", &form_,
                                     [this] { ImportPoserMorphs(CurrentTreeMesh()); });
  morphs->setObjectName("MnuImportPoserMorphs");
}

TObjData* TFileFlows::CurrentTreeMesh() const {
  for (const QTreeWidgetItem* node = form_.tree_->currentItem(); node; node = node->parent()) {
    const TTreeObject object = TSceneTree::ObjectOf(node);
    if (auto* mesh = std::get_if<TObjData*>(&object)) return *mesh;
  }
  const TMultiObjData& live = const_cast<TStackController&>(controller_).Live();
  return live.MeshCount() == 1 ? live.Mesh(0) : nullptr;
}

bool TFileFlows::LoadPoserFigure(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return false;
  QSettings ini(form_.IniFile(), QSettings::IniFormat);
  const QString key = GeometryKey(fileName);
  TPoserFigureOptions options;
  options.Obj.Progress = &form_.Progress();
  if (const QString located = ini.value(key).toString();
      !located.isEmpty() && QFileInfo::exists(located))
    options.Geometry = LocalPath(located);

  // The whole figure is read before anything changes.
  std::unique_ptr<TObjData> mesh;
  TPoserFigureReport report;
  for (;;) {
    mesh = std::make_unique<TObjData>();
    try {
      TLongOperation wait(form_, form_.ProgressBar());
      form_.repaint();
      report = tarvel::LoadPoserFigure(*mesh, LocalPath(fileName), options);
      break;
    } catch (const EPoserGeometryMissing& e) {
      const QString question =
          FromLatin1(e.what()) + "\n\nDo you want to locate the figure's OBJ file?";
      if (prompts_.Message("Warning", question, QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
      const QString geometry = AskOpenFile(OpenPoserObj());
      if (geometry.isEmpty()) return false;
      ini.setValue(key, geometry);
      options.Geometry = LocalPath(geometry);
    } catch (const std::exception& e) {
      form_.ShowError(e.what());
      return false;
    }
  }
  AddLoadedFigure(std::move(mesh), fileName);
  if (const std::string warning = report.Findings.RefusalWarning(); !warning.empty())
    form_.ShowWarning(warning);
  return true;
}

bool TFileFlows::ImportPoserMorphs(TObjData* mesh) {
  if (!mesh) {
    form_.ShowError(kNoFigure);
    return false;
  }
  const QString file = AskOpenFile(OpenPoserMorphs());
  if (file.isEmpty()) return false;
  if (controller_.Stack()) {
    // The morphs belong to the state the stack starts from, as imported targets do.
    const std::int32_t meshId = mesh->Id;
    if (controller_.CurrentLine() != 0) controller_.MakeCurrent(0);
    mesh = controller_.Live().MeshById(meshId);
    if (!mesh) {
      form_.ShowError(kGroupMissing);
      return false;
    }
  }
  form_.repaint();
  TPoserFile poser;
  TPoserFile figure;
  try {
    TLongOperation wait(form_, form_.ProgressBar());
    TPoserReadOptions options;
    options.Progress = &form_.Progress();
    poser = ReadPoserFileWithScripts(LocalPath(file), options);
    // The character file tells which group each actor of a pose moves.
    if (!mesh->CharacterFile.empty() && QFileInfo::exists(FromLocalPath(mesh->CharacterFile)))
      figure = ReadPoserFile(mesh->CharacterFile, options);
  } catch (const std::exception& e) {
    form_.ShowError(e.what());
    return false;
  }
  const TPoserMorphPlan plan = PlanPoserMorphs(*mesh, poser, &figure);
  const std::string warning = plan.Findings.RefusalWarning();
  if (plan.Targets.empty() && plan.Dials.empty()) {
    form_.ShowError(warning.empty() ? std::string(kNothingToImport) : warning);
    return false;
  }
  bool replace = true;
  if (plan.Replaces()) {
    const auto answer = prompts_.Message("Warning", kReplaceQuestion, QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    replace = answer == QMessageBox::Yes;
  }
  ApplyPoserMorphs(plan, replace);
  controller_.SetModified(true);
  if (TStackMng* stack = controller_.Stack()) stack->SetPristine(controller_.Live());
  // Steps made before the import would give back a state without its targets.
  controller_.StartHistory();
  form_.RebuildTree();
  form_.Redraw();
  if (!warning.empty()) form_.ShowWarning(warning);
  return true;
}

}  // namespace tarvel

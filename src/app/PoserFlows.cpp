// The window's flows for Poser's own files: opening a figure from its character file,
// importing the morphs of character and pose files onto a loaded mesh, and writing a morph
// made here as a character file or as injection and removal poses.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTreeWidgetItem>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/FileFlows.h"
#include "app/FormMain.h"
#include "app/FormPrompts.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "mesh/OutputSet.h"
#include "mesh/Platform.h"
#include "mesh/PoserFigure.h"
#include "mesh/PoserWriter.h"
#include "mesh/SafeFile.h"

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

namespace {
constexpr const char* kCharacterFilter = "Poser character file (*.cr2 *.crz)|*.cr2;*.crz";
constexpr const char* kPoseFilter = "Injection and removal poses (*.pz2 *.p2z)|*.pz2;*.p2z";
}  // namespace

// Without a character file only poses can be written, and the name is the morph plus "-INJ". For
// example, morph "Smile" is proposed as "Smile-INJ.pz2".
TFileDialogInfo ExportPoserMorph(const QString& morph, const QString& characterFile) {
  if (characterFile.isEmpty())
    return {"Export Poser morph", kPoseFilter, "pz2", morph + "-INJ", "poser-morph", {}};
  // Beside the original, the copy's geometry path still leads to the figure's OBJ file.
  const QFileInfo original(characterFile);
  // The comparison ignores case, so "Bob.CRZ" is treated as compressed. With morph "Smile", the
  // proposal is "Bob-Smile.crz" in Bob's folder.
  const bool compressed = original.suffix().compare("crz", Qt::CaseInsensitive) == 0;
  return {"Export Poser morph",
          QString(kCharacterFilter) + "|" + kPoseFilter,
          compressed ? "crz" : "cr2",
          original.completeBaseName() + "-" + morph,
          "poser-morph",
          original.absolutePath()};
}

}  // namespace fileflows

using namespace fileflows;

namespace {

constexpr const char* kGeometryGroup = "PoserGeometry/";
constexpr const char* kReplaceQuestion =
    "Some morphs of the file have the names of morph targets their groups already have.\n"
    "Replace those targets?";
constexpr const char* kNothingToImport = "The file holds no morph for this figure.";
constexpr const char* kNoPoserMorphs = "The mesh has no morph targets made in Tarvel.";
constexpr const char* kWrongPoserExtension =
    "A Poser morph is written as a character file (.cr2, .crz) or as an injection pose (.pz2, "
    ".p2z).";
constexpr const char* kNoCharacterFile =
    "The figure was not opened from a character file; write its morph as an injection pose.";
constexpr const char* kPoserSettings = "PoserMorph/";

// The one question before the channels of a morph are replaced.
QString ReplaceChannelsQuestion(const QString& file, const std::vector<std::string>& clashes) {
  // At most six clashing names are listed. For example, nine clashes show six names followed by
  // "and 3 more".
  QString text = QFileInfo(file).fileName() + ":\n";
  constexpr std::size_t kShown = 6;
  for (std::size_t i = 0; i < clashes.size() && i < kShown; ++i)
    text += FromLatin1(clashes[i]) + "\n";
  if (clashes.size() > kShown) text += QString("and %1 more\n").arg(clashes.size() - kShown);
  return text + "\nDo you want to replace the morph's channels?";
}

// The removal pose beside an injection pose: "-INJ" at the end of the name becomes "-REM",
// else "-REM" is added.
QString RemovalPoseName(const QString& injection) {
  const QFileInfo info(injection);
  QString stem = info.completeBaseName();
  // Only a trailing "-INJ" in any case is removed. "Smile-INJ.pz2" and "Smile.pz2" both become
  // "Smile-REM.pz2" in the same folder, keeping the suffix.
  if (stem.endsWith("-INJ", Qt::CaseInsensitive)) stem.chop(4);
  return info.dir().filePath(stem + "-REM." + info.suffix());
}

// A key that is missing or does not parse as a number keeps its default. If the combined values
// then fail PoserOptionsProblem, all three defaults are returned together, not only the bad one.
TPoserMorphOptions ReadPoserSettings(const QSettings& ini) {
  TPoserMorphOptions o;
  const TPoserMorphOptions defaults;
  bool ok = false;
  auto read = [&](const char* key, double& to) {
    const QVariant v = ini.value(QString(kPoserSettings) + key);
    if (!v.isValid()) return;
    const double d = v.toString().toDouble(&ok);
    if (ok) to = d;
  };
  read("Threshold", o.Threshold);
  read("DialMin", o.DialMin);
  read("DialMax", o.DialMax);
  return PoserOptionsProblem(o).empty() ? o : defaults;
}

void WritePoserSettings(QSettings& ini, const TPoserMorphOptions& o) {
  // Seventeen significant digits let each double read back as exactly the same value.
  ini.setValue(QString(kPoserSettings) + "Threshold", QString::number(o.Threshold, 'g', 17));
  ini.setValue(QString(kPoserSettings) + "DialMin", QString::number(o.DialMin, 'g', 17));
  ini.setValue(QString(kPoserSettings) + "DialMax", QString::number(o.DialMax, 'g', 17));
}

// The key under which the OBJ file located for a character file is kept.
QString GeometryKey(const QString& characterFile) {
  // The hex SHA-1 of the absolute path's UTF-8 gives each character file one fixed key, whatever
  // characters its path holds. A relative and an absolute name of the same file share that key.
  const QByteArray path = QFileInfo(characterFile).absoluteFilePath().toUtf8();
  return QString(kGeometryGroup) +
         QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

}  // namespace

void TFileFlows::AddPoserMenus(QMenu& import) {
  QAction* open = import.addAction("Open Poser figure...", &form_, [this] {
    const QString file = AskOpenFile(OpenPoserFigure());
    // An empty name means the open dialog was cancelled.
    if (!file.isEmpty()) LoadPoserFigure(file);
  });
  open->setObjectName("MnuOpenPoserFigure");
  QAction* morphs = import.addAction("Import morphs from Poser file...", &form_,
                                     [this] { ImportPoserMorphs(CurrentTreeMesh()); });
  morphs->setObjectName("MnuImportPoserMorphs");
}

void TFileFlows::AddPoserExportMenus(QMenu& exportMenu) {
  QAction* morph = exportMenu.addAction("Poser morph...", &form_, [this] {
    // The morph of the tree's current target comes first.
    std::string proposed;
    // proposed stays empty unless the current tree item is a morph target, and the dialog then
    // selects the first morph.
    if (const QTreeWidgetItem* node = form_.tree_->currentItem()) {
      const TTreeObject object = TSceneTree::ObjectOf(node);
      if (auto* target = std::get_if<TMorphTarget*>(&object)) proposed = (*target)->Name;
    }
    ExportPoserMorph(CurrentTreeMesh(), proposed);
  });
  morph->setObjectName("MnuExportPoserMorph");
}

bool TFileFlows::ExportPoserMorph(const TObjData* shown, const std::string& proposed) {
  if (!shown) {
    form_.ShowError(kNoFigure);
    return false;
  }
  // The targets and the base positions the deltas start from are those of the state before
  // the stack's first command.
  const TObjData* mesh = shown;
  if (TStackMng* stack = controller_.Stack())
    if (const TObjData* pristine = stack->Pristine->MeshById(shown->Id)) mesh = pristine;
  const std::vector<std::string> names = PoserMorphNames(*mesh);
  // Only morphs that PoserMorphNames reports are offered. With none, no dialog is shown.
  if (names.empty()) {
    form_.ShowError(kNoPoserMorphs);
    return false;
  }
  QSettings ini(form_.IniFile(), QSettings::IniFormat);
  const std::optional<TPoserExportChoice> choice =
      prompts_.AskPoserMorph({names, proposed, ReadPoserSettings(ini)});
  if (!choice) return false;
  // The settings are saved right after OK, before anything is read or written, so they persist
  // even if a later step stops the export.
  WritePoserSettings(ini, choice->Options);

  const bool fromCharacter = !mesh->CharacterFile.empty();
  TPoserFile figure;
  std::string original;
  TPoserMorph morph;
  // Reading the character file and collecting the deltas run under ReportErrors. On failure
  // nothing has been asked for or written yet. The original text is kept for
  // WriteCharacterWithMorphs, and the figure is passed only when one was read.
  if (!ReportErrors(form_, [&] {
        if (fromCharacter) {
          original = ReadWholeText(mesh->CharacterFile);
          figure = ReadPoserFile(mesh->CharacterFile);
        }
        morph = CollectPoserMorph(*mesh, choice->Name, choice->Options,
                                  fromCharacter ? &figure : nullptr);
      }))
    return false;

  // The save dialog's proposal is built from the collected morph's name and, when present, the
  // mesh's character file.
  const QString file = AskSaveFile(fileflows::ExportPoserMorph(
      FromLatin1(morph.Name), fromCharacter ? FromLocalPath(mesh->CharacterFile) : QString()));
  if (file.isEmpty()) return false;
  // The chosen extension alone decides the format, and it is lowercased so "CR2" counts. Any other
  // extension is refused after the dialog.
  const QString suffix = QFileInfo(file).suffix().toLower();
  const bool asCharacter = suffix == "cr2" || suffix == "crz";
  if (!asCharacter && suffix != "pz2" && suffix != "p2z") {
    form_.ShowError(kWrongPoserExtension);
    return false;
  }
  // Writing a character file needs the original figure read above, which exists only when the mesh
  // came from a character file.
  if (asCharacter && !fromCharacter) {
    form_.ShowError(kNoCharacterFile);
    return false;
  }
  bool replace = false;
  if (asCharacter) {
    // Clashes are checked only for character files. Yes sets replace, and any other answer stops
    // the export before anything is written.
    const std::vector<std::string> clashes = PoserChannelClashes(figure, {morph});
    if (!clashes.empty()) {
      if (prompts_.Message("Warning", ReplaceChannelsQuestion(file, clashes), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
      replace = true;
    }
  }
  // The removal pose is a second file the user did not pick, so overwriting it is confirmed
  // separately. A No here stops before the injection pose is written too.
  const QString removal = asCharacter ? QString() : RemovalPoseName(file);
  if (!removal.isEmpty() && QFileInfo::exists(removal) &&
      prompts_.Message(kConfirmSaveTitle, OverwriteQuestion(removal), QMessageBox::Warning,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;

  TLongOperation wait(form_, form_.ProgressBar());
  const auto writeFiles = [&](const std::filesystem::path& folder) {
    // Each file is staged under its bare file name in the chosen folder, and Commit runs only
    // after every staged write has returned.
    TOutputSet out(folder, {}, true, {platform::PathOf(mesh->FileName)});
    auto staged = [&](const QString& f) {
      return out.Stage(QFileInfo(f).fileName().toUtf8().toStdString());
    };
    if (asCharacter) {
      WriteCharacterWithMorphs(staged(file), suffix == "crz", original, figure, {morph},
                               choice->Options, replace);
    } else {
      WriteInjectionPose(staged(file), suffix == "p2z", {morph}, choice->Options);
      WriteRemovalPose(staged(removal), suffix == "p2z", {morph}, choice->Options);
    }
    out.Commit();
  };
  const bool written = ReportErrors(form_, [&] {
    // Both poses go in or neither; the user agreed to replace what the dialogs showed, never
    // the figure's geometry.
    const std::filesystem::path folder = platform::PathOf(LocalPath(file)).parent_path();
    try {
      writeFiles(folder);
    } catch (const std::filesystem::filesystem_error& e) {
      throw EFileWrite(ToLatin1(QFileInfo(file).fileName()) + " cannot be written in " +
                       platform::NameOf(folder) + ": " + e.code().message());
    }
  });
  if (!written) return false;
  // The hint uses the morph's label, which need not match the name chosen in the dialog.
  form_.HintLabel()->setText(FromLatin1(morph.Label) + " written to " +
                             QDir::toNativeSeparators(file));
  if (!morph.Notes.empty()) {
    std::string notes;
    // Each note from collecting the morph goes on its own line of a single warning, shown only
    // after the files are written.
    for (const std::string& n : morph.Notes) notes += (notes.empty() ? "" : "\n") + n;
    form_.ShowWarning(notes);
  }
  return true;
}

// The search walks up from the current tree item to the first mesh among it and its ancestors. If
// there is none, it uses the live state's mesh when exactly one is loaded, and otherwise returns
// null.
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
  // The OBJ file located earlier for this character file is used only while it still exists.
  const QString key = GeometryKey(fileName);
  TPoserFigureOptions options;
  options.Obj.Progress = &form_.Progress();
  if (const QString located = ini.value(key).toString();
      !located.isEmpty() && QFileInfo::exists(located))
    options.Geometry = LocalPath(located);

  // The whole figure is read before anything changes.
  std::unique_ptr<TObjData> mesh;
  TPoserFigureReport report;
  // Each attempt starts from a fresh mesh, so a failed read leaves nothing behind. After the user
  // locates an OBJ, the path is stored under the figure's key and the read is tried again.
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
      // Cancelling the OBJ choice stops the load, and the stored path stays as it was.
      if (geometry.isEmpty()) return false;
      ini.setValue(key, geometry);
      options.Geometry = LocalPath(geometry);
    } catch (const std::exception& e) {
      form_.ShowError(e.what());
      return false;
    }
  }
  // The figure is added only after a complete read. Refusals found while reading are reported
  // after it is in place.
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
  // With nothing to apply, the refusal warning is shown as the error if there is one, and the
  // generic message otherwise.
  if (plan.Targets.empty() && plan.Dials.empty()) {
    form_.ShowError(warning.empty() ? std::string(kNothingToImport) : warning);
    return false;
  }
  // Without clashes, replacing is the default. Yes replaces, No keeps the existing targets, and
  // Cancel stops before anything changes.
  bool replace = true;
  if (plan.Replaces()) {
    const auto answer = prompts_.Message("Warning", kReplaceQuestion, QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    replace = answer == QMessageBox::Yes;
  }
  ApplyPoserMorphs(plan, replace);
  controller_.SetModified(true);
  // The stack's pristine state becomes the live state with the new morphs, so the exporter above
  // finds them.
  if (TStackMng* stack = controller_.Stack()) stack->SetPristine(controller_.Live());
  // Steps made before the import would give back a state without its targets.
  controller_.StartHistory();
  form_.RebuildTree();
  form_.Redraw();
  if (!warning.empty()) form_.ShowWarning(warning);
  return true;
}

}  // namespace tarvel

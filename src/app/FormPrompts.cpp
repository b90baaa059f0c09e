/*
 * Implements the window's prompts with Qt dialogs and turns thrown errors into "Error" boxes. Each
 * question first drops any busy cursor through a TNormalCursor guard and puts it back when the
 * guard ends, so the user gets a normal pointer even in the middle of an operation. The stack,
 * chooser, morph and About dialogs are created once as children of the owner widget and reused for
 * every question. Their error boxes and the About dialog's links go through the active prompts,
 * which a test can swap in with SetActive.
 */
#include "app/FormPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <exception>

#include "app/About.h"
#include "app/GoalDialog.h"
#include "app/StackDialogs.h"
#include "app/UiText.h"

namespace tarvel {

namespace {

// "Description (*.ext)|*.ext|..." as Qt writes filters: "Description (*.ext);;...".
QString QtFilter(const QString& filter) {
  // Splitting on '|' gives description, pattern, description, pattern, and only the even indexes
  // are kept, so "Mesh (*.obj)|*.obj|All (*.*)|*.*" becomes "Mesh (*.obj);;All (*.*)"; a trailing
  // description without its pattern is dropped by the i + 1 bound.
  const QStringList parts = filter.split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.push_back(parts[i]);
  return out.join(";;");
}

// The normal cursor while a question or dialog is up, though it may come in the middle of a long
// operation (the insert-or-append question, an error while reading); the hourglass comes back.
class TNormalCursor {
 public:
  TNormalCursor() {
    // Pops every override cursor Qt has stacked and counts them; a guard made while another is
    // alive finds none, counts zero and later restores nothing.
    for (; QApplication::overrideCursor(); ++lifted_) QApplication::restoreOverrideCursor();
  }
  ~TNormalCursor() {
    // Pushes back as many wait cursors as were popped, whatever shapes they had before.
    for (int i = 0; i < lifted_; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  TNormalCursor(const TNormalCursor&) = delete;
  TNormalCursor& operator=(const TNormalCursor&) = delete;

 private:
  int lifted_ = 0;
};

// Every file dialog is resizable and starts with its first filter.
QString RunFileDialog(QFileDialog& dialog, const TFileDialogInfo& info) {
  const TNormalCursor cursor;
  dialog.setSizeGripEnabled(true);
  dialog.setNameFilter(QtFilter(info.Filter));
  dialog.setDefaultSuffix(info.DefaultExtension);
  // A name typed without extension gets the one of the filter chosen last.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    // Takes the last "*." in the filter, so "Mesh (*.obj)" gives "obj" once the closing
    // parenthesis is chopped; with several patterns the last one wins.
    const qsizetype dot = f.lastIndexOf("*.");
    if (dot >= 0) dialog.setDefaultSuffix(f.mid(dot + 2).chopped(f.endsWith(')') ? 1 : 0));
  });
  if (!info.Folder.isEmpty()) dialog.setDirectory(info.Folder);
  if (!info.ProposedName.isEmpty()) dialog.selectFile(info.ProposedName);
  // Cancel and an accepted dialog with no selection both give an empty string, which callers read
  // as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

void ShowErrorBox(IFormPrompts& prompts, const QString& text) {
  prompts.Message("Error", text, QMessageBox::Critical, QMessageBox::Ok);
}

// Only std::exception is caught: its message goes to the window and false is returned; anything
// else thrown still leaves the call.
bool ReportErrors(IStackWindow& window, const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const std::exception& e) {
    window.ShowError(e.what());
  }
  return false;
}

TQtPrompts::TQtPrompts(QWidget& owner)
    : owner_(owner),
      stackComm_(new TFormStackComm(&owner)),
      chooseObjects_(new TFormChooseObjects(&owner)),
      addComMode_(new TFormAddComMode(&owner)),
      mtName_(new TFormMtName(&owner)),
      createMorph_(new TFormCreateMorph(&owner)),
      createMorphs_(new TFormCreateMorphs(&owner)),
      about_(new TFormAbout([this](const QUrl& url) { active_->ShellOpen(url); }, &owner)) {
  // The lambdas read active_ when they run, not when they are made, so errors raised after
  // SetActive reach the test's prompts.
  stackComm_->ShowError = [this](const QString& text) { ShowErrorBox(*active_, text); };
  chooseObjects_->ShowError = [this](const QString& text) { ShowErrorBox(*active_, text); };
  createMorphs_->ShowError = [this](const QString& text) { ShowErrorBox(*active_, text); };
}

QMessageBox::StandardButton TQtPrompts::Message(const QString& title, const QString& text,
                                                QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons) {
  const TNormalCursor cursor;
  QMessageBox box(icon, title, text, buttons, &owner_);
  // exec returns the pressed StandardButton as an int, cast back here.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

const TCommandDescriptor* TQtPrompts::ChooseCommand(const TStackTarget& target) {
  const TNormalCursor cursor;
  return stackComm_->Ask(target);
}

std::vector<TSceneChoice> TQtPrompts::ChooseObjects(TChooserRequest request) {
  const TNormalCursor cursor;
  return chooseObjects_->Ask(std::move(request));
}

TAddMode TQtPrompts::AskAddMode() {
  const TNormalCursor cursor;
  return addComMode_->Ask();
}

std::optional<std::string> TQtPrompts::AskMorphName(const TMorphNameRequest& request) {
  const TNormalCursor cursor;
  return createMorph_->Ask(request);
}

std::optional<std::vector<std::optional<std::string>>> TQtPrompts::AskMorphNames(
    const TMorphGoalRequest& request, IMorphNamer&) {
  // The dialog asks for every group at once, so the per-group namer is not used.
  const TNormalCursor cursor;
  return createMorphs_->Ask(request);
}

QString TQtPrompts::AskOpenFileName(const TFileDialogInfo& info) {
  QFileDialog dialog(&owner_, info.Title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog, info);
}

QString TQtPrompts::AskSaveFileName(const TFileDialogInfo& info) {
  QFileDialog dialog(&owner_, info.Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The window asks the overwrite question itself, after the default extension is added.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  return RunFileDialog(dialog, info);
}

std::optional<std::string> TQtPrompts::AskTargetName(std::string_view proposed) {
  const TNormalCursor cursor;
  return mtName_->Ask(proposed);
}

QString TQtPrompts::AskFolder(const QString& title) {
  // Builds its own dialog instead of going through RunFileDialog, so it takes the cursor guard
  // itself and sets no filter or suffix.
  const TNormalCursor cursor;
  QFileDialog dialog(&owner_, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void TQtPrompts::ShowAbout() { about_->exec(); }

void TQtPrompts::ShellOpen(const QUrl& target) { QDesktopServices::openUrl(target); }

}  // namespace tarvel

// Every question, message box and dialog of the main window, and the one way the window reports
// what an operation throws: as an "Error" box through the prompts.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FileFlows.h"
#include "app/ObjectChooser.h"
#include "app/PoserDialog.h"
#include "stack/StackController.h"

class QWidget;

namespace tarvel {

class TFormAbout;
class TFormAddComMode;
class TFormChooseObjects;
class TFormCreateMorph;
class TFormCreateMorphs;
class TFormMtName;
class TFormStackComm;
struct TCommandDescriptor;
struct TStackTarget;

// The window's own implementation shows them modally, tests script the answers.
class IFormPrompts {
 public:
  virtual ~IFormPrompts() = default;
  // A modal message box owned by the window: the button pressed.
  virtual QMessageBox::StandardButton Message(const QString& title, const QString& text,
                                              QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons) = 0;
  // "Add command in stack": the chosen kind of the target, none when cancelled.
  virtual const TCommandDescriptor* ChooseCommand(const TStackTarget& target) = 0;
  // The chooser of a kind that takes an object: the chosen objects in list order, none when
  // cancelled.
  virtual std::vector<TSceneChoice> ChooseObjects(TChooserRequest request) = 0;
  // Where a new command goes while the selected line is not the last one.
  virtual TAddMode AskAddMode() = 0;
  // "Create a morph target": the name, none when cancelled.
  virtual std::optional<std::string> AskMorphName(const TMorphNameRequest& request) = 0;
  // "Create a morph target" for every changed group of a mesh at once: one name per group, none
  // for a group left out, none at all when cancelled. Unless overridden, each group is asked on
  // its own through `perGroup`.
  virtual std::optional<std::vector<std::optional<std::string>>> AskMorphNames(
      const TMorphGoalRequest& request, IMorphNamer& perGroup) {
    return perGroup.IMorphNamer::AskMorphNames(request);
  }
  // An open dialog for an existing file: the chosen file, empty when cancelled.
  virtual QString AskOpenFileName(const TFileDialogInfo& dialog) = 0;
  // A save dialog: the chosen file, empty when cancelled. The window itself adds the default
  // extension and asks before an existing file is replaced.
  virtual QString AskSaveFileName(const TFileDialogInfo& dialog) = 0;
  // "Add shape interpolation target" with the edit preset to `proposed`: the edit's text
  // (untrimmed) on OK, none on Cancel.
  virtual std::optional<std::string> AskTargetName(std::string_view proposed) = 0;
  // A folder dialog for an existing folder: the chosen folder, empty when cancelled.
  virtual QString AskFolder(const QString& title) = 0;
  // "Export as Poser morph": the morph and its settings, none when cancelled.
  virtual std::optional<TPoserExportChoice> AskPoserMorph(const TPoserExportRequest& request) = 0;
  virtual void ShowAbout() = 0;
  // Asks the desktop to open a file or link with its default program.
  virtual void ShellOpen(const QUrl& target) = 0;
};

// An "Error" box with the text.
void ShowErrorBox(IFormPrompts& prompts, const QString& text);
// Runs the operation; what it throws goes to the window's ShowError (an "Error" box through its
// prompts), so nothing escapes a slot. False when it threw.
bool ReportErrors(IStackWindow& window, const std::function<void()>& operation);

// The window's own dialogs, owned by (and shown in front of) the window widget. Their errors and
// links go to `Active()`, the prompts the window actually uses (these, or a test's).
class TQtPrompts : public IFormPrompts {
 public:
  explicit TQtPrompts(QWidget& owner);
  TQtPrompts(const TQtPrompts&) = delete;
  TQtPrompts& operator=(const TQtPrompts&) = delete;

  void SetActive(IFormPrompts& active) { active_ = &active; }
  IFormPrompts& Active() { return *active_; }

  QMessageBox::StandardButton Message(const QString& title, const QString& text,
                                      QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons) override;
  const TCommandDescriptor* ChooseCommand(const TStackTarget& target) override;
  std::vector<TSceneChoice> ChooseObjects(TChooserRequest request) override;
  TAddMode AskAddMode() override;
  std::optional<std::string> AskMorphName(const TMorphNameRequest& request) override;
  std::optional<std::vector<std::optional<std::string>>> AskMorphNames(
      const TMorphGoalRequest& request, IMorphNamer& perGroup) override;
  QString AskOpenFileName(const TFileDialogInfo& info) override;
  QString AskSaveFileName(const TFileDialogInfo& info) override;
  std::optional<std::string> AskTargetName(std::string_view proposed) override;
  QString AskFolder(const QString& title) override;
  std::optional<TPoserExportChoice> AskPoserMorph(const TPoserExportRequest& request) override;
  void ShowAbout() override;
  void ShellOpen(const QUrl& target) override;

 private:
  QWidget& owner_;
  IFormPrompts* active_ = this;
  TFormStackComm* stackComm_ = nullptr;
  TFormChooseObjects* chooseObjects_ = nullptr;
  TFormAddComMode* addComMode_ = nullptr;
  TFormMtName* mtName_ = nullptr;
  TFormCreateMorph* createMorph_ = nullptr;
  TFormCreateMorphs* createMorphs_ = nullptr;
  TFormAbout* about_ = nullptr;
};

}  // namespace tarvel

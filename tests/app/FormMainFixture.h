// The main window with scripted prompts and a view that records what the window asks of it,
// its INI file and tutorials folder in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/FormMain.h"
#include "app/ViewFactory.h"

namespace tarvel::test {

// Each Message call is stored with its arguments exactly as passed, so a test can check the title,
// text, icon and buttons afterwards.
struct TShownMessage {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
};

// Answers from queues, taken from the front; a question with no answer queued fails the test
// and is answered with Cancel (or No, or a cancelled dialog).
class TScriptedPrompts : public IFormPrompts {
 public:
  // The call is recorded before any answer is taken, so Messages also holds questions nobody
  // expected. With nothing queued, a box whose only button is Ok is acknowledged quietly, which
  // lets error boxes pass unscripted. Any real question fails the test instead. For example,
  // Yes|No with an empty queue reports a failure and returns No.
  QMessageBox::StandardButton Message(const QString& title, const QString& text,
                                      QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons) override {
    Messages.push_back({title, text, icon, buttons});
    if (MessageAnswers.empty()) {
      if (buttons == QMessageBox::Ok) return QMessageBox::Ok;
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      // Cancel is returned only when the box offers it, so an unscripted Yes|No|Cancel question
      // backs out rather than discarding anything.
      return buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No;
    }
    const QMessageBox::StandardButton answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
  }
  // The dialog is counted before the queue is checked, so CommandDialogs includes unexpected
  // openings. A queued nullptr answers as a cancelled dialog, as one test does on its second
  // trigger.
  const TCommandDescriptor* ChooseCommand(const TStackTarget&) override {
    ++CommandDialogs;
    if (CommandAnswers.empty()) {
      ADD_FAILURE() << "unexpected \"Add command in stack\" dialog";
      return nullptr;
    }
    const TCommandDescriptor* answer = CommandAnswers.front();
    CommandAnswers.pop_front();
    return answer;
  }
  // Chooses every entry that the queued filter shows (as typed into the chooser), in list
  // order; an empty answer cancels.
  std::vector<TSceneChoice> ChooseObjects(TChooserRequest request) override {
    // The request is stored even when the answer is a cancel, so tests can still check its kind
    // name, mesh name, entries and preset.
    ChooserRequests.push_back(request);
    if (ChooserFilters.empty()) {
      ADD_FAILURE() << "unexpected chooser " << request.KindName.toStdString();
      return {};
    }
    const std::optional<QString> filter = ChooserFilters.front();
    ChooserFilters.pop_front();
    std::vector<TSceneChoice> chosen;
    // A queued nullopt cancels: the empty vector means no object was chosen and no command is
    // added.
    if (!filter) return chosen;
    for (const TChooserEntry& e : request.Entries)
      if (MatchesFilter(e.Text, *filter)) chosen.push_back(e.Object);
    return chosen;
  }
  // The question is counted before it is answered, so tests can prove it was asked once, or never.
  TAddMode AskAddMode() override {
    ++AddModeQuestions;
    if (AddModeAnswers.empty()) {
      ADD_FAILURE() << "unexpected insert-or-append question";
      return TAddMode::Cancel;
    }
    const TAddMode answer = AddModeAnswers.front();
    AddModeAnswers.pop_front();
    return answer;
  }
  // The queued value may itself be nullopt, so a test can answer some morph name questions and
  // decline the rest.
  std::optional<std::string> AskMorphName(const TMorphNameRequest& request) override {
    MorphRequests.push_back(request);
    if (MorphNameAnswers.empty()) {
      ADD_FAILURE() << "unexpected morph name question";
      return std::nullopt;
    }
    std::optional<std::string> answer = MorphNameAnswers.front();
    MorphNameAnswers.pop_front();
    return answer;
  }
  // With nothing queued, the empty QString returned here matches what a test queues with QString()
  // for a cancelled dialog.
  QString AskOpenFileName(const TFileDialogInfo& dialog) override {
    OpenDialogs.push_back(dialog);
    if (OpenFileAnswers.empty()) {
      ADD_FAILURE() << "unexpected open dialog " << dialog.Title.toStdString();
      return {};
    }
    const QString answer = OpenFileAnswers.front();
    OpenFileAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> AskTargetName(std::string_view proposed) override {
    TargetNameRequests.emplace_back(proposed);
    if (TargetNameAnswers.empty()) {
      ADD_FAILURE() << "unexpected \"Add shape interpolation target\" dialog";
      return std::nullopt;
    }
    std::optional<std::string> answer = TargetNameAnswers.front();
    TargetNameAnswers.pop_front();
    return answer;
  }
  // A queued empty QString is a cancelled save dialog, so nothing is saved.
  QString AskSaveFileName(const TFileDialogInfo& dialog) override {
    SaveDialogs.push_back(dialog);
    if (SaveFileAnswers.empty()) {
      ADD_FAILURE() << "unexpected save dialog " << dialog.Title.toStdString();
      return {};
    }
    const QString answer = SaveFileAnswers.front();
    SaveFileAnswers.pop_front();
    return answer;
  }
  // An unexpected folder dialog returns an empty title, in the same way as the file dialogs.
  QString AskFolder(const QString& title) override {
    FolderDialogs.push_back(title);
    if (FolderAnswers.empty()) {
      ADD_FAILURE() << "unexpected folder dialog " << title.toStdString();
      return {};
    }
    const QString answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
  }
  // A queued nullopt declines the export, in the same way as an empty queue, but without the
  // failure.
  std::optional<TPoserExportChoice> AskPoserMorph(const TPoserExportRequest& request) override {
    PoserMorphRequests.push_back(request);
    if (PoserMorphAnswers.empty()) {
      ADD_FAILURE() << "unexpected \"Export as Poser morph\" dialog";
      return std::nullopt;
    }
    std::optional<TPoserExportChoice> answer = PoserMorphAnswers.front();
    PoserMorphAnswers.pop_front();
    return answer;
  }
  void ShowAbout() override { ++AboutShown; }
  // The URL is only recorded; nothing is opened on the desktop.
  void ShellOpen(const QUrl& target) override { Opened.push_back(target); }

  // Each answer queue is read from the front, one entry per question. Answers left over stay
  // queued, so a test can check that a question really consumed its answer.
  std::deque<QMessageBox::StandardButton> MessageAnswers;
  std::deque<const TCommandDescriptor*> CommandAnswers;
  std::deque<TAddMode> AddModeAnswers;
  std::deque<std::optional<QString>> ChooserFilters;  // none: Cancel
  std::deque<std::optional<std::string>> MorphNameAnswers;
  std::deque<QString> SaveFileAnswers;
  std::deque<QString> OpenFileAnswers;
  std::deque<std::optional<std::string>> TargetNameAnswers;
  std::deque<QString> FolderAnswers;
  std::deque<std::optional<TPoserExportChoice>> PoserMorphAnswers;  // none: Cancel

  // These record every request made, in call order, as a log that tests compare after driving the
  // window.
  std::vector<TShownMessage> Messages;
  int CommandDialogs = 0;
  int AddModeQuestions = 0;
  std::vector<TChooserRequest> ChooserRequests;
  std::vector<TMorphNameRequest> MorphRequests;
  std::vector<TFileDialogInfo> SaveDialogs;
  std::vector<TFileDialogInfo> OpenDialogs;
  std::vector<std::string> TargetNameRequests;
  std::vector<QString> FolderDialogs;
  std::vector<TPoserExportRequest> PoserMorphRequests;
  int AboutShown = 0;
  std::vector<QUrl> Opened;
};

// A view that draws nothing and counts what it is asked.
class TRecordingView : public QWidget, public IViewArea {
 public:
  using QWidget::QWidget;
  // Every hook either counts its calls or stores its argument; nothing is drawn.
  void Redraw() override { ++Redraws; }
  void ApplyViewSettings() override { ++Applied; }
  void PlaceLight() override { ++LightPlacings; }
  void RefreshPointSize() override { ++PointSizeRefreshes; }
  void SetCameraMode(int mode) override { CameraModes.push_back(mode); }
  void TargetGroup(const TGroup& group) override { Targeted.push_back(&group); }
  void SetCursorMode(int mode) override { CursorModes.push_back(mode); }
  // The thumbnail is 28×28 teal with one red centre pixel. The camera-slot test depends on this:
  // the corner shows the background colour, which must turn see-through, while the centre stays
  // opaque.
  QImage StoreCameraSlot(int slot) override {
    Stored.push_back(slot);
    QImage thumb(28, 28, QImage::Format_RGB32);
    thumb.fill(QColor(0, 128, 128));
    thumb.setPixelColor(14, 14, Qt::red);
    return thumb;
  }
  // A recall succeeds only for RecallableSlot. Because that starts at -1, no slot recalls until a
  // test sets one.
  bool RecallCameraSlot(int slot) override {
    Recalled.push_back(slot);
    return slot == RecallableSlot;
  }
  // This returns a small blank image, enough for callers that only need a valid image.
  QImage RenderImage() override { return QImage(4, 4, QImage::Format_RGB888); }
  void SaveSnapshot(const std::string&) override {}
  void FrameAll() override { ++FramedAll; }
  void FrameSelection() override { ++FramedSelection; }
  void FrameIfOutOfView() override { ++FrameChecks; }
  void ResetCamera() override { ++CameraResets; }
  void SetShowWeights(bool shown) override { Weights.push_back(shown); }

  int FramedAll = 0;
  int FramedSelection = 0;
  int FrameChecks = 0;
  int CameraResets = 0;
  std::vector<bool> Weights;
  int Redraws = 0;
  int Applied = 0;
  int LightPlacings = 0;
  int PointSizeRefreshes = 0;
  std::vector<int> CameraModes;
  std::vector<const TGroup*> Targeted;
  std::vector<int> CursorModes;
  std::vector<int> Stored;
  std::vector<int> Recalled;
  // This is the single slot that RecallCameraSlot accepts.
  int RecallableSlot = -1;
};

// Each test gets its own temporary folder holding the INI file and Tutorials. The window is built
// lazily by Form(). Resetting `form` and calling Form() again builds a second window that reads
// the same INI, as a restart would.
class TFormMainTest : public ::testing::Test {
 protected:
  // Every path points into the temporary folder, and the splash screen and registry writes are
  // off. The window is wired to this fixture's scripted prompts and to a recording view.
  TFormMainOptions Options() {
    TFormMainOptions o;
    o.ExePath = QString::fromStdString((dir.Path() / "tarvel").string());
    o.IniFile = IniFile();
    o.TutorialsFolder = QString::fromStdString((dir.Path() / "Tutorials").string());
    o.ShowSplash = false;
    o.WriteRegistry = false;
    o.Prompts = &prompts;
    // Each window built calls this, which replaces `view` with that window's view. The view is
    // created with the window's widget as its parent.
    o.CreateView = [this](TStackController&, QWidget* parent) {
      view = new TRecordingView(parent);
      return TViewPart{view, view};
    };
    return o;
  }
  QString IniFile() const { return QString::fromStdString((dir.Path() / "tarvel.ini").string()); }
  // The window is created on first use. Members are destroyed in reverse order of declaration, so
  // `form` goes before the prompts and the temporary folder it points into.
  TFormMain& Form() {
    if (!form) form = std::make_unique<TFormMain>(Options());
    return *form;
  }
  // A missing action is reported with its object name, so the failing lookup is easy to find.
  QAction* Action(const char* name) {
    QAction* a = Form().findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // This is the first entry of StackTargets().
  static const TStackTarget& Target() { return *StackTargets()[0]; }
  // Starts a stack from the Stack menu's target entry.
  void StartStack() {
    // An ASSERT inside this helper returns from the helper only, so the calling test keeps running
    // after a failure here.
    ASSERT_FALSE(Form().TargetItems().empty());
    Form().TargetItems().front()->trigger();
    ASSERT_NE(Form().Controller().Stack(), nullptr);
  }
  // TARVEL_SAMPLES_DIR comes from the build and names the folder of sample figures.
  std::string SamplePath() const { return std::string(TARVEL_SAMPLES_DIR) + "/figure.obj"; }

  TTempDir dir;
  TScriptedPrompts prompts;
  TRecordingView* view = nullptr;
  std::unique_ptr<TFormMain> form;
};

// The captions of a menu's entries, "-" for separators.
inline std::vector<std::string> Captions(const QMenu* menu) {
  // Captions keep their & accelerators, since tests compare against the exact menu text.
  std::vector<std::string> out;
  for (const QAction* a : menu->actions())
    out.push_back(a->isSeparator() ? std::string("-") : a->text().toStdString());
  return out;
}

}  // namespace tarvel::test

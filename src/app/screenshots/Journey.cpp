// tarvel_journey OUTDIR [FIGURE.obj]: walks through the guide's tutorials in the real window,
// step by step as they are written ("Your first morph", "From a sculpt to targets"), and saves
// the guide's pictures of them as PNG files in OUTDIR. The window's questions are answered as
// the tutorials say; each dialog the tutorial shows is pictured with the text the tutorial
// types. Meant to run under Xvfb (scripts/journey-screenshots.sh).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTextStream>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <limits>

#include "app/FormMain.h"
#include "app/ObjectChooser.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "app/screenshots/ShotFolder.h"
#include "commands/Kinds.h"
#include "view/Viewport.h"

namespace {

using namespace tarvel;

shots::TPictureFolder pictures{"tarvel_journey", {}};
QString& outFolder = pictures.Folder;
int& failures = pictures.Failures;

void Settle() { shots::TPictureFolder::Settle(); }
void Save(QWidget* widget, const QString& name) { pictures.Save(widget, name); }

void Fail(const char* what) {
  std::fprintf(stderr, "tarvel_journey: %s\n", what);
  ++failures;
}

// The answers the tutorials give: Yes to every question but the one about saving, the chooser
// takes the names the filter shows, a morph target is named after its group and the tutorial's
// name, and the open and folder dialogs take the files the tutorial uses.
class TTutorialPrompts : public IFormPrompts {
 public:
  QMessageBox::StandardButton Message(const QString&, const QString& text, QMessageBox::Icon,
                                      QMessageBox::StandardButtons buttons) override {
    if (text.contains("modified")) return QMessageBox::No;
    return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
  }
  const TCommandDescriptor* ChooseCommand(const TStackTarget&) override { return nullptr; }
  std::vector<TSceneChoice> ChooseObjects(TChooserRequest request) override {
    std::vector<TSceneChoice> chosen;
    for (const TChooserEntry& e : request.Entries)
      if (e.Text.compare(Filter, Qt::CaseInsensitive) == 0) chosen.push_back(e.Object);
    return chosen;
  }
  TAddMode AskAddMode() override { return TAddMode::Append; }
  std::optional<std::string> AskMorphName(const TMorphNameRequest& request) override {
    return request.Proposed + MorphName;
  }
  QString AskOpenFileName(const TFileDialogInfo&) override { return OpenFile; }
  QString AskSaveFileName(const TFileDialogInfo&) override { return {}; }
  std::optional<std::string> AskTargetName(std::string_view proposed) override {
    return std::string(proposed);
  }
  QString AskFolder(const QString&) override { return Folder; }
  std::optional<TPoserExportChoice> AskPoserMorph(const TPoserExportRequest&) override {
    return std::nullopt;
  }
  void ShowAbout() override {}
  void ShellOpen(const QUrl&) override {}

  QString Filter;
  std::string MorphName;
  QString OpenFile;
  QString Folder;
};

TFormMain* form = nullptr;
TTutorialPrompts prompts;

TStackController& C() { return form->Controller(); }
TObjData& Mesh() { return *C().Live().Mesh(0); }

void ClickButton(int tag) {
  const std::vector<QToolButton*> buttons = form->ToolButtons(tag);
  if (buttons.empty()) return Fail("a tool button is missing");
  // The page of the button shows, as when the user clicks it.
  for (int i = 0; i < form->ToolPages()->count(); ++i)
    if (form->ToolPages()->widget(i)->isAncestorOf(buttons.front()))
      form->ToolPages()->setCurrentIndex(i);
  buttons.front()->click();
  Settle();
}

QList<QDoubleSpinBox*> Edits() {
  Settle();
  return form->ParamPanel()->findChildren<QDoubleSpinBox*>();
}

// The chooser as the tutorial shows it: the filter typed, the named lines chosen.
void SaveChooser(std::int32_t kind, const QString& filter, const QStringList& chosen,
                 const QString& name) {
  const std::optional<TChooserRequest> request =
      ChooserRequestFor(*C().Stack()->FindDescriptor(kind), C().Live(), nullptr, {});
  if (!request) return Fail("no chooser request");
  TFormChooseObjects dialog(form);
  dialog.Prepare(*request);
  dialog.FilterEdit()->setText(filter);
  for (const QString& line : chosen)
    for (QListWidgetItem* item : dialog.List()->findItems(line, Qt::MatchExactly))
      item->setSelected(true);
  dialog.show();
  Save(&dialog, name);
  dialog.hide();
}

void SaveNameDialog(const TMorphNameRequest& request, const QString& typed, const QString& name) {
  auto* dialog = form->findChild<TFormCreateMorph*>();
  if (!dialog) return Fail("no morph name dialog");
  dialog->Prepare(request);
  dialog->NameEdit()->setText(typed);
  dialog->show();
  Save(dialog, name);
  dialog->hide();
}

// Shows the node of an object's tree node, its parents opened, as the current node.
void ShowNode(void* treeNode) {
  QTreeWidgetItem* node = TSceneTree::NodeOf(treeNode);
  if (!node) return;
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) form->Tree()->expandItem(p);
  // A change of the current node shows the morph target's dial.
  form->Tree()->setCurrentItem(nullptr);
  form->Tree()->setCurrentItem(node);
  form->Tree()->scrollToItem(node);
}

// The vertex of the head lowest down at the front: where head and neck meet.
TObjVertex* NeckVertex() {
  TGroup* head = Mesh().GroupByName("head");
  TObjVertex* best = nullptr;
  if (!head) return best;
  for (const TGroupVertex& e : head->Vertices) {
    TObjVertex* v = head->VertexOf(e);
    if (v &&
        (!best || v->Y < best->Y - 1e-9 || (std::abs(v->Y - best->Y) < 1e-9 && v->Z > best->Z)))
      best = v;
  }
  return best;
}

void FirstMorph(const QString& figure) {
  if (!form->OpenFile(figure)) return Fail("the figure could not be opened");
  Save(form, "first-morph-1-loaded");

  form->TargetItems().front()->trigger();
  Settle();
  SaveChooser(1, "head", {"head"}, "first-morph-2-chooser");
  prompts.Filter = "head";
  ClickButton(1);
  Save(form, "first-morph-3-selected");

  ClickButton(10);
  if (TObjVertex* v = NeckVertex()) C().PickVertex(*v);
  if (!Edits().empty()) Edits()[0]->setValue(0.06);
  form->findChild<QAction*>("ActShowWeights")->trigger();
  form->findChild<QAction*>("ActFrameSelection")->trigger();
  form->ToolPages()->setCurrentIndex(2);
  Save(form, "first-morph-4-soft");
  form->findChild<QAction*>("ActShowWeights")->trigger();

  ClickButton(101);
  if (Edits().size() >= 2) Edits()[1]->setValue(Edits()[1]->value() + 0.03);
  Save(form, "first-morph-5-translate");

  SaveNameDialog({"Create a morph target", "Mesh:" + Mesh().Name, "Morph 1 of 2", "head_"},
                 "head_LongNeck", "first-morph-6-name");
  prompts.MorphName = "LongNeck";
  form->GoalItems().front()->trigger();
  Settle();
  prompts.Folder = QDir(outFolder).filePath("exported");
  QDir().mkpath(prompts.Folder);
  form->ExportAllTargets(&Mesh());
  if (TGroup* neck = Mesh().GroupByName("neck"); neck && neck->MorphTargets.Count() > 0) {
    ShowNode(neck->MorphTargets[0]->TreeNode);
    if (!Edits().empty()) Edits()[0]->setValue(1);
  }
  Save(form, "first-morph-7-targets");
}

// A sculpt of the figure: the head a third larger, the forearms lifted a little.
QString WriteSculpt() {
  const QString file = QDir(outFolder).filePath("sculpt.obj");
  std::ofstream out(file.toStdString(), std::ios::binary);
  TGroup* head = Mesh().GroupByName("head");
  std::vector<char> inHead(static_cast<std::size_t>(Mesh().Vertices.Count()), 0);
  std::vector<char> inArm(inHead.size(), 0);
  auto mark = [&](const char* group, std::vector<char>& flags) {
    if (TGroup* g = Mesh().GroupByName(group))
      for (const TGroupVertex& e : g->Vertices)
        if (const TObjVertex* v = g->VertexOf(e)) flags[static_cast<std::size_t>(v->Index)] = 1;
  };
  mark("head", inHead);
  mark("lForeArm", inArm);
  mark("rForeArm", inArm);
  const TBaseVertex c = head ? head->Centre : TBaseVertex{};
  for (const TObjVertex& v : Mesh().Vertices) {
    double x = v.X, y = v.Y, z = v.Z;
    if (inHead[static_cast<std::size_t>(v.Index)]) {
      x = c.X + 1.35 * (x - c.X);
      y = c.Y + 1.35 * (y - c.Y);
      z = c.Z + 1.35 * (z - c.Z);
    } else if (inArm[static_cast<std::size_t>(v.Index)]) {
      y += 0.02 * std::abs(v.X);
    }
    out << "v " << x << " " << y << " " << z << "\r\n";
  }
  return file;
}

void Sculpt(const QString& figure) {
  form->NewProject();
  form->HintLabel()->clear();
  if (!form->OpenFile(figure)) return Fail("the figure could not be opened");
  const QString sculpt = WriteSculpt();
  SaveNameDialog({"Create a morph target", "Mesh:" + Mesh().Name, "Morph 1 of 3", "head_"},
                 "head_Sculpt1", "sculpt-1-name");
  prompts.MorphName = "Sculpt1";
  if (!form->LoadFullBodyMorph(sculpt)) return Fail("the sculpt was not taken");
  Settle();
  if (TGroup* head = Mesh().GroupByName("head"); head && head->MorphTargets.Count() > 0) {
    ShowNode(head->MorphTargets[0]->TreeNode);
    if (!Edits().empty()) Edits()[0]->setValue(1);
  }
  Save(form, "sculpt-2-targets");
  prompts.Folder = QDir(outFolder).filePath("exported-sculpt");
  QDir().mkpath(prompts.Folder);
  form->ExportAllTargets(&Mesh());
  Save(form, "sculpt-3-exported");

  form->TargetItems().front()->trigger();
  Settle();
  prompts.Filter = "head";
  ClickButton(502);
  ClickButton(7);
  prompts.OpenFile = sculpt;
  ClickButton(1503);
  form->ToolPages()->setCurrentIndex(1);
  Save(form, "sculpt-4-locked");
}

}  // namespace

int main(int argc, char** argv) {
  tarvel::AssembleCore();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Quillon");
  QApplication::setApplicationName("Tarvel");
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tarvel_journey OUTDIR [FIGURE.obj]\n");
    return 2;
  }
  outFolder = args[1];
  QDir().mkpath(outFolder);
  const QString figure = args.size() > 2 ? args[2] : QString("samples/figure.obj");

  TFormMainOptions options;
  options.IniFile = QDir(outFolder).filePath("journey.ini");
  QFile::remove(options.IniFile);
  options.TutorialsFolder = QDir(outFolder).filePath("no-tutorials");
  options.ShowSplash = false;
  options.WriteRegistry = false;
  options.Prompts = &prompts;
  options.CreateView = [](TStackController& controller, QWidget* parent) {
    auto* view = new TViewport(controller, parent);
    return TViewPart{view, view};
  };
  TFormMain window(options);
  form = &window;
  window.setGeometry(40, 40, 1100, 700);
  window.show();
  Settle();

  FirstMorph(figure);
  Sculpt(figure);

  window.Controller().SetModified(false);
  window.close();
  QFile::remove(options.IniFile);
  return failures == 0 ? 0 : 1;
}

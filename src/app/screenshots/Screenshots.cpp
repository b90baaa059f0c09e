// tarvel_screenshots OUTDIR [FIGURE.obj]: opens the figure in the main window, builds a stack
// of a few commands and saves pictures of the window, each dialog and the About window as PNG
// files in OUTDIR. Meant to run under Xvfb (scripts/screenshots.sh).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>

#include "app/About.h"
#include "app/CommandList.h"
#include "app/EditMenu.h"
#include "app/FormMain.h"
#include "app/GoalDialog.h"
#include "app/HelpWindow.h"
#include "app/ObjectChooser.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "app/screenshots/ShotFolder.h"
#include "commands/Kinds.h"
#include "commands/SoftSelection.h"
#include "commands/Transforms.h"
#include "stack/SelectCommands.h"
#include "view/Viewport.h"

namespace {

using namespace tarvel;

shots::TPictureFolder pictures{"tarvel_screenshots", {}};
QString& outFolder = pictures.Folder;

void Settle() { shots::TPictureFolder::Settle(); }
void Save(QWidget* widget, const QString& name) { pictures.Save(widget, name); }
void SaveDialog(QDialog* dialog, const QString& name) { pictures.SaveDialog(dialog, name); }

TGroup* GroupNamed(TMultiObjData& live, const char* name) {
  if (live.MeshCount() == 0) return nullptr;
  TObjData& mesh = *live.Mesh(0);
  for (std::int32_t g = 0; g < mesh.Groups.Count(); ++g)
    if (mesh.Groups[g]->Name == name) return mesh.Groups[g];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  tarvel::AssembleCore();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Quillon");
  QApplication::setApplicationName("Tarvel");
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tarvel_screenshots OUTDIR [FIGURE.obj]\n");
    return 2;
  }
  outFolder = args[1];
  QDir().mkpath(outFolder);
  const QString figure = args.size() > 2 ? args[2] : QString("samples/figure.obj");

  TFormMainOptions options;
  options.IniFile = QDir(outFolder).filePath("screenshots.ini");
  options.ShowSplash = false;
  options.WriteRegistry = false;
  options.CreateView = [](TStackController& controller, QWidget* parent) {
    auto* view = new TViewport(controller, parent);
    return TViewPart{view, view};
  };
  TFormMain form(options);
  form.setGeometry(40, 40, 1280, 820);
  form.show();
  Settle();

  // The splash as it shows at start.
  {
    TFormSplash splash;
    splash.show();
    Save(&splash, "splash");
  }

  if (!form.OpenFile(figure)) {
    std::fprintf(stderr, "tarvel_screenshots: %s could not be opened\n", qPrintable(figure));
    return 1;
  }
  Save(&form, "01-figure-loaded");

  // A stack: select the hip, widen it, clear the selection, rotate.
  TStackController& c = form.Controller();
  form.TargetItems().front()->trigger();
  const TStackTarget& target = *c.Stack()->Target;
  TSceneChoice hip;
  hip.Group = GroupNamed(c.Live(), "hip");
  c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCSelectGroup>()), hip);
  hip.Group = nullptr;
  c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCScale>()));
  if (auto* edit = form.ParamPanel()->findChild<QDoubleSpinBox*>()) edit->setValue(1.25);
  c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCClearSelection>()));
  c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCRotate>()));
  c.MakeCurrent(2);
  // Making a line current replays the stack on a fresh copy: the hip is found again.
  hip.Group = GroupNamed(c.Live(), "hip");
  if (QTreeWidgetItem* node = hip.Group ? TSceneTree::NodeOf(hip.Group->TreeNode) : nullptr) {
    form.Tree()->expandItem(node->parent()->parent());
    form.Tree()->expandItem(node->parent());
    form.Tree()->expandItem(node);
    form.Tree()->setCurrentItem(node);
  }
  form.ToolPages()->setCurrentIndex(3);
  Save(&form, "02-stack-scale-current");
  form.ToolPages()->setCurrentIndex(0);
  c.MakeCurrent(4);
  hip.Group = GroupNamed(c.Live(), "hip");
  Save(&form, "03-stack-rotate-current");

  // The dialogs.
  form.findChild<TFormStackComm*>()->Prepare(target);
  SaveDialog(form.findChild<TFormStackComm*>(), "10-add-command-in-stack");
  SaveDialog(form.findChild<TFormAddComMode*>(), "11-insert-or-append");
  form.findChild<TFormMtName*>()->Prepare("hip_wide");
  SaveDialog(form.findChild<TFormMtName*>(), "12-add-shape-interpolation-target");
  form.findChild<TFormCreateMorph*>()->Prepare(
      {"Create a morph target", "Mesh:figure", "Morph 1 of 3", "hip_"});
  SaveDialog(form.findChild<TFormCreateMorph*>(), "13-create-a-morph-target");
  SaveDialog(form.findChild<TFormAbout*>(), "14-about");
  {
    QMessageBox box(QMessageBox::Question, "Warning",
                    "The project is modified!\nDo you want to save now?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &form);
    box.show();
    Save(&box, "15-ask-save");
  }
  form.ShowHelp(kHelpCommandList);
  Save(form.HelpWindow(), "16-guide-command-list");
  form.ShowHelp(kHelpContents);
  Save(form.HelpWindow(), "17-guide-contents");
  form.HelpWindow()->close();

  // The pop-up menus of the tree and the list.
  if (hip.Group) {
    std::unique_ptr<QMenu> menu =
        form.Tree()->BuildPopupMenu(TSceneTree::NodeOf(hip.Group->TreeNode));
    if (menu) {
      menu->popup(form.mapToGlobal(QPoint(160, 300)));
      Save(menu.get(), "18-group-popup");
      menu->hide();
    }
  }
  QMenu* stackMenu = form.StackMenu();
  stackMenu->popup(form.mapToGlobal(QPoint(120, 30)));
  Save(stackMenu, "19-stack-menu");
  stackMenu->hide();

  // The chooser behind "Select group": "arm" typed, both forearms chosen.
  if (std::optional<TChooserRequest> request =
          ChooserRequestFor(*target.FindDescriptor(target.FindKind("select-group")->CommandId),
                            c.Live(), nullptr, {})) {
    TFormChooseObjects chooser(&form);
    chooser.Prepare(*request);
    chooser.FilterEdit()->setText("arm");
    for (int i = 0; i < chooser.List()->count(); ++i)
      if (!chooser.List()->item(i)->isHidden()) chooser.List()->item(i)->setSelected(true);
    SaveDialog(&chooser, "20-object-chooser");
  }

  // The Edit menu, naming the step it undoes.
  form.EditMenu()->Refresh();
  QMenu* editMenu = form.EditMenu()->Menu();
  editMenu->popup(form.mapToGlobal(QPoint(60, 30)));
  Save(editMenu, "22-edit-menu");
  editMenu->hide();

  // The goal's one dialog for a mesh: every changed group ticked, "Name for all" typed, one
  // group left out.
  if (auto* goal = form.findChild<TFormCreateMorphs*>()) {
    TMorphGoalRequest request{"Create a morph target", "Mesh:figure", {}};
    for (const char* group : {"hip", "abdomen", "lThigh", "rThigh", "lButtock", "rButtock"})
      request.Groups.push_back({group, std::string(group) + "_", {}});
    goal->Prepare(request);
    goal->NameForAll()->setText("WideHips");
    Q_EMIT goal->NameForAll()->textEdited("WideHips");
    goal->Tick(1)->setChecked(false);
    SaveDialog(goal, "23-goal-dialog");
  }

  // A stack made on the sample loaded onto a small figure without its groups: the warning names
  // each object looked for and counts the vertex numbers beyond the figure.
  {
    c.MakeCurrent(c.Stack()->Count() - 1);
    TSceneChoice head;
    head.Group = GroupNamed(c.Live(), "head");
    c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCSelectGroup>()), head);
    c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCSoftSelection>()));
    if (c.Live().MeshCount() > 0 && c.Live().Mesh(0)->Vertices.Count() > 1900)
      c.PickVertex(c.Live().Mesh(0)->Vertices[1900]);
    const QString stack = QDir(outFolder).filePath("made-on-the-sample.stk");
    // A figure of the same name, so the stack finds the mesh but not its groups.
    QDir(outFolder).mkpath("small");
    const QString small = QDir(outFolder).filePath("small/figure.obj");
    QFile obj(small);
    if (obj.open(QIODevice::WriteOnly))
      obj.write("v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nv 0.1 0.1 0\ng body\nf 1 2 4 3\n");
    obj.close();
    if (c.SaveStack(stack.toStdString())) {
      c.SetModified(false);
      form.NewProject();
      form.OpenFile(small);
      c.SetModified(false);
      // The warning is modal: its picture is taken once it shows, then it is closed.
      QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
          Save(box, "24-stack-load-warning");
          box->close();
        }
      });
      form.LoadStackFile(stack);
      Save(&form, "25-stack-loaded-on-a-small-figure");
      c.SetModified(false);
    }
    QFile::remove(stack);
    QFile::remove(small);
    QDir(outFolder).rmdir("small");
  }

  // The first start: no stored widths, so the columns fit the figure's name and the stack's
  // first line.
  {
    TFormMainOptions first = options;
    first.IniFile = QDir(outFolder).filePath("first-start.ini");
    QFile::remove(first.IniFile);
    TFormMain fresh(first);
    fresh.setGeometry(60, 60, 1280, 820);
    fresh.show();
    const QString named = QDir(outFolder).filePath("makehuman_default_character.obj");
    QFile::remove(named);
    QFile::copy(figure, named);
    fresh.OpenFile(named);
    fresh.TargetItems().front()->trigger();
    Save(&fresh, "21-first-start");
    fresh.Controller().SetModified(false);
    fresh.close();
    QFile::remove(named);
    QFile::remove(first.IniFile);
  }

  c.SetModified(false);
  form.close();
  return pictures.Failures == 0 ? 0 : 1;
}

// The Edit menu, the standard shortcuts and the modified marker of the main window.
#include "app/EditMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "FormMainFixture.h"
#include "app/CommandList.h"
#include "app/HelpWindow.h"
#include "commands/Transforms.h"

namespace tarvel::test {
namespace {

class EditMenuTest : public TFormMainTest {
 protected:
  TStackController& C() { return Form().Controller(); }
  // A stack on the sample: 0 initial, 1 select all, 2 translate; line 2 current.
  void StackOfTwo() {
    ASSERT_TRUE(Form().LoadPoserObj(QString::fromStdString(SamplePath())));
    StartStack();
    C().AddCommand(*C().Stack()->FindDescriptor(7));
    C().AddCommand(*C().Stack()->FindDescriptor(101));
  }
  // Sends the key to the widget, as the user typing it there.
  static void Press(QWidget* w, QKeySequence key) {
    const QKeyCombination k = key[0];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
  }
};

TEST_F(EditMenuTest, StandardKeysAreOnTheirEntries) {
  TFormMain& f = Form();
  // The platform's key, or the usual one where it has none.
  for (const auto& [name, key, fallback] : kStandardKeys) {
    SCOPED_TRACE(name);
    ASSERT_NE(Action(name), nullptr);
    const QKeySequence platform(key);
    EXPECT_EQ(Action(name)->shortcut(), platform.isEmpty() ? QKeySequence(fallback) : platform);
  }
  EXPECT_EQ(Action("ActUndo")->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_TRUE(Action("ActRedo")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
  EXPECT_TRUE(
      Action("ActRedo")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
  EXPECT_EQ(Action("ActDeleteCommand")->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(Action("ActMoveCommandUp")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
  EXPECT_EQ(Action("ActMoveCommandDown")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Down));
  EXPECT_EQ(Action("ActDuplicateCommand")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
  // The Edit menu follows the File menu.
  const QList<QAction*> bar = f.menuBar()->actions();
  ASSERT_GE(bar.size(), 3);
  EXPECT_EQ(bar[1]->menu(), f.EditMenu()->Menu());
}

// Typed in the window, each standard key runs its entry (Quit comes last and closes it).
TEST_F(EditMenuTest, StandardKeysTriggerTheirEntries) {
  TFormMain& f = Form();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  prompts.OpenFileAnswers = {QString()};             // Open: the dialog is cancelled
  prompts.SaveFileAnswers = {QString(), QString()};  // Save, without a name yet, and Save As
  for (const auto& [name, standard, fallback] : kStandardKeys) {
    SCOPED_TRACE(name);
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.CommandList()->setFocus();
    const QKeySequence key = Action(name)->shortcut();
    ASSERT_FALSE(key.isEmpty());
    QSignalSpy triggered(Action(name), &QAction::triggered);
    QTest::keySequence(f.CommandList(), key);
    EXPECT_EQ(triggered.count(), 1);
    if (f.HelpWindow()) f.HelpWindow()->close();
  }
  EXPECT_TRUE(prompts.OpenFileAnswers.empty());
  EXPECT_TRUE(prompts.SaveFileAnswers.empty());
  EXPECT_FALSE(f.isVisible()) << "Quit closes the window";
}

TEST_F(EditMenuTest, UndoEntriesNameTheirStepAndKeysDriveTheCommandList) {
  StackOfTwo();
  TFormMain& f = Form();
  TEditMenu& e = *f.EditMenu();
  e.Refresh();
  EXPECT_EQ(e.UndoAction()->text(), "Undo Translate");
  EXPECT_EQ(e.RedoAction()->text(), "Nothing to redo");

  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.activateWindow();
  f.CommandList()->setFocus();
  // Ctrl+Up moves the translate before the selection, Ctrl+D duplicates it.
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_Up));
  EXPECT_EQ(f.CommandList()->LineText(1).rfind("Translate", 0), 0u) << f.CommandList()->LineText(1);
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_D));
  EXPECT_EQ(C().Stack()->Count(), 4);
  EXPECT_EQ(C().CurrentLine(), 2);
  // Delete asks first.
  prompts.MessageAnswers = {QMessageBox::Yes};
  Press(f.CommandList(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(C().Stack()->Count(), 3);
  EXPECT_TRUE(prompts.Messages.back().Text.startsWith("Delete command:"));
  // The selection, now last, goes up before the translate; Ctrl+Down takes it back.
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_Up));
  EXPECT_EQ(C().CurrentLine(), 1);
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_Down));
  EXPECT_EQ(C().CurrentLine(), 2);
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_Up));
  e.Refresh();
  EXPECT_EQ(e.UndoAction()->text(), "Undo Move command");

  // Ctrl+Z undoes, whatever has the focus; the redo keys take it back again.
  Press(f.CommandList(), QKeySequence(QKeySequence::Undo));
  e.Refresh();
  EXPECT_EQ(e.UndoAction()->text(), "Undo Move command");
  EXPECT_EQ(e.RedoAction()->text(), "Redo Move command");
  Press(f.CommandList(), QKeySequence(Qt::CTRL | Qt::Key_Y));
  e.Refresh();
  EXPECT_EQ(e.UndoAction()->text(), "Undo Move command");

  // Clearing the stack leaves nothing to undo.
  prompts.MessageAnswers = {QMessageBox::Yes};
  f.ClearStackItem()->trigger();
  e.Refresh();
  EXPECT_EQ(e.UndoAction()->text(), "Nothing to undo");
  EXPECT_FALSE(e.UndoAction()->isEnabled());
}

TEST_F(EditMenuTest, GoalAndClearStackMarkTheWorkAndNewProjectAsks) {
  StackOfTwo();
  TFormMain& f = Form();
  const QString project = QString::fromStdString((dir.Path() / "p.vnx").string());
  ASSERT_TRUE(f.SaveProject(project));
  EXPECT_FALSE(f.isWindowModified());
  EXPECT_TRUE(f.windowTitle().endsWith("[*]"));

  // A translate that moves nothing: the goal says so and keeps the stack, changing nothing.
  ASSERT_FALSE(f.GoalItems().empty());
  f.GoalItems().front()->trigger();
  EXPECT_EQ(prompts.Messages.back().Text, "No group has changed.");
  EXPECT_FALSE(f.isWindowModified());
  ASSERT_NE(C().Stack(), nullptr);

  // The translate moves every vertex: a target per group, and the work is modified.
  auto& translate = dynamic_cast<TSCTranslate&>(*C().SelectedCommand());
  translate.Offset.X = 0.01f;
  translate.Execute();
  ASSERT_TRUE(f.SaveProject(project));
  prompts.MorphNameAnswers.assign(200, std::string("bend"));
  prompts.MessageAnswers = {QMessageBox::No};  // keep the stack after the goal
  f.GoalItems().front()->trigger();
  EXPECT_FALSE(prompts.MorphRequests.empty());
  EXPECT_EQ(prompts.Messages.back().Text, "Do you want to clear the stack?");
  EXPECT_TRUE(f.isWindowModified());

  ASSERT_TRUE(f.SaveProject(project));
  prompts.MessageAnswers = {QMessageBox::Yes};
  f.ClearStackItem()->trigger();
  EXPECT_TRUE(f.isWindowModified());
  // New project asks before the work is given up; Cancel keeps it.
  prompts.MessageAnswers = {QMessageBox::Cancel};
  Action("MnuNewProject")->trigger();
  EXPECT_TRUE(prompts.Messages.back().Text.startsWith("The project is modified!"));
  EXPECT_EQ(C().Live().MeshCount(), 1);
}

}  // namespace
}  // namespace tarvel::test

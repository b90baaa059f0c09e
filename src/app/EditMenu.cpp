/*
 * Builds the Edit menu, placed before the Display menu, and assigns the window's standard
 * shortcuts. Each entry's trigger goes through Run, which does nothing while the controller is
 * busy, shows any std::exception in a message box, and then refreshes the stack actions and
 * redraws. Captions and enabling follow the controller only while the menu is open; on hiding,
 * every entry is enabled again so that its key reaches the controller. An application-wide event
 * filter keeps the undo and redo keys from being taken by edit widgets in this window.
 */
#include "app/EditMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <exception>

#include "app/CommandList.h"
#include "app/FormMain.h"

namespace tarvel {

TEditMenu::TEditMenu(TFormMain& form) : QObject(&form), form_(form) {
  menu_ = new QMenu(QStringLiteral("&Edit"), form.menuBar());
  menu_->setObjectName("MnuEdit");
  // Inserting before the Display menu's action places Edit in front of Display in the menu bar.
  form.menuBar()->insertMenu(form.DisplayMenu()->menuAction(), menu_);

  undo_ = menu_->addAction(QStringLiteral("Nothing to undo"));
  undo_->setObjectName("ActUndo");
  undo_->setShortcuts(QKeySequence::Undo);
  redo_ = menu_->addAction(QStringLiteral("Nothing to redo"));
  redo_->setObjectName("ActRedo");
  // The platform's redo bindings come first, and Ctrl+Shift+Z and Ctrl+Y are added only if they
  // are missing, so no key is listed twice.
  QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
  for (const QKeySequence& key :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
    if (!redoKeys.contains(key)) redoKeys.append(key);
  redo_->setShortcuts(redoKeys);
  menu_->addSeparator();

  // The keys of the command list work while it has the focus, so Delete in a parameter edit
  // stays the edit's own.
  delete_ = menu_->addAction(QStringLiteral("Delete command"));
  delete_->setObjectName("ActDeleteCommand");
  delete_->setShortcut(QKeySequence::Delete);
  moveUp_ = menu_->addAction(QStringLiteral("Move command up"));
  moveUp_->setObjectName("ActMoveCommandUp");
  moveUp_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  moveDown_ = menu_->addAction(QStringLiteral("Move command down"));
  moveDown_->setObjectName("ActMoveCommandDown");
  moveDown_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  duplicate_ = menu_->addAction(QStringLiteral("Duplicate command"));
  duplicate_->setObjectName("ActDuplicateCommand");
  duplicate_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  for (QAction* a : {delete_, moveUp_, moveDown_, duplicate_}) {
    // With this context, and the action added to the command list, the key fires only while the
    // list or one of its children has the focus.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    form.CommandList()->addAction(a);
  }

  connect(undo_, &QAction::triggered, this, [this] { Run(&TEditMenu::UndoClick); });
  connect(redo_, &QAction::triggered, this, [this] { Run(&TEditMenu::RedoClick); });
  connect(delete_, &QAction::triggered, this, [this] { Run(&TEditMenu::DeleteClick); });
  connect(moveUp_, &QAction::triggered, this, [this] { Run(&TEditMenu::MoveUpClick); });
  connect(moveDown_, &QAction::triggered, this, [this] { Run(&TEditMenu::MoveDownClick); });
  connect(duplicate_, &QAction::triggered, this, [this] { Run(&TEditMenu::DuplicateClick); });
  connect(menu_, &QMenu::aboutToShow, this, [this] { Refresh(); });
  // Closed, every entry takes its key; the controller ignores what it cannot do.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    for (QAction* a : menu_->actions()) a->setEnabled(true);
  });
  GiveStandardKeys();
  // Installed on the application so that it sees ShortcutOverride events for every widget;
  // eventFilter itself narrows them to this window.
  qApp->installEventFilter(this);
}

bool TEditMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Widgets in other top-level windows, such as dialogs, keep their own handling of these keys.
  if (!widget || widget->window() != &form_) return false;
  // The key is compared with every shortcut of undo and redo, platform bindings and added keys
  // alike.
  const QKeySequence key(static_cast<QKeyEvent*>(event)->keyCombination());
  // Not letting the edit claim the key leaves it to the window's actions.
  return undo_->shortcuts().contains(key) || redo_->shortcuts().contains(key);
}

void TEditMenu::GiveStandardKeys() {
  // An entry whose object name is not found in the window is skipped without notice.
  for (const auto& [name, key, fallback] : kStandardKeys)
    if (auto* action = form_.findChild<QAction*>(QString::fromLatin1(name))) {
      // A platform without a binding for one (Save As on some desktops) gets the usual one.
      const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
      action->setShortcuts(bindings.isEmpty() ? QList<QKeySequence>{QKeySequence(fallback)}
                                              : bindings);
      // Entries that live only in a menu are reached from anywhere in the window.
      form_.addAction(action);
    }
}

// Captions and enabling are taken from the controller when the menu is about to show.
void TEditMenu::Refresh() {
  const TStackController& c = form_.Controller();
  undo_->setText(QString::fromLatin1(c.UndoText()));
  undo_->setEnabled(c.CanUndo());
  redo_->setText(QString::fromLatin1(c.RedoText()));
  redo_->setEnabled(c.CanRedo());
  const TStackMng* stack = c.Stack();
  const int line = c.SelectedLine();
  const int count = stack ? stack->Count() : 0;
  delete_->setEnabled(line >= 1 && line < count);
  duplicate_->setEnabled(line >= 1 && line < count);
  moveUp_->setEnabled(line >= 2 && line < count);
  moveDown_->setEnabled(line >= 1 && line + 1 < count);
}

void TEditMenu::Run(void (TEditMenu::*change)()) {
  // A busy controller makes the click do nothing, not even a refresh.
  if (form_.Controller().Busy()) return;
  try {
    (this->*change)();
  } catch (const std::exception& e) {
    QMessageBox::critical(&form_, QStringLiteral("Error"), QString::fromLocal8Bit(e.what()));
  }
  // The refresh and redraw run after a failure as well, since part of the change may already have
  // happened.
  form_.UpdateStackActions();
  form_.Redraw();
}

void TEditMenu::UndoClick() { form_.Controller().Undo(); }
void TEditMenu::RedoClick() { form_.Controller().Redo(); }

void TEditMenu::DeleteClick() {
  TStackController& c = form_.Controller();
  // Only this entry checks the line itself; move and duplicate pass the selected line to the
  // controller as it stands.
  if (c.SelectedLine() >= 1) c.DeleteCommand(c.SelectedLine());
}

void TEditMenu::MoveUpClick() {
  TStackController& c = form_.Controller();
  c.MoveCommand(c.SelectedLine(), -1);
}

void TEditMenu::MoveDownClick() {
  TStackController& c = form_.Controller();
  c.MoveCommand(c.SelectedLine(), 1);
}

void TEditMenu::DuplicateClick() {
  TStackController& c = form_.Controller();
  c.DuplicateCommand(c.SelectedLine());
}

}  // namespace tarvel

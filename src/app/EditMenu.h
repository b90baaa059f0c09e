// The Edit menu and the standard shortcuts of the window: undo and redo of the stack, the keys
// of the command list (Delete, Ctrl+Up, Ctrl+Down, Ctrl+D) and the platform's keys for New,
// Open, Save, Save As, Quit and Help on the File and Help menus' entries.
#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;

namespace tarvel {

class TFormMain;

// The window's entries with a standard key, and the key they get where the platform has none.
struct TStandardKey {
  const char* Action;
  QKeySequence::StandardKey Key;
  const char* Fallback;
};
inline constexpr TStandardKey kStandardKeys[] = {
    {"MnuNewProject", QKeySequence::New, "Ctrl+N"},
    {"ActLoadPrj", QKeySequence::Open, "Ctrl+O"},
    {"ActSave", QKeySequence::Save, "Ctrl+S"},
    {"ActSavePrj", QKeySequence::SaveAs, "Ctrl+Shift+S"},
    {"MnuContents", QKeySequence::HelpContents, "F1"},
    {"MnuExit", QKeySequence::Quit, "Ctrl+Q"}};

class TEditMenu : public QObject {
  Q_OBJECT

 public:
  // Builds the menu after the File menu and gives the window's entries their keys.
  explicit TEditMenu(TFormMain& form);

  QMenu* Menu() const { return menu_; }
  QAction* UndoAction() const { return undo_; }
  QAction* RedoAction() const { return redo_; }
  QAction* DeleteAction() const { return delete_; }
  QAction* MoveUpAction() const { return moveUp_; }
  QAction* MoveDownAction() const { return moveDown_; }
  QAction* DuplicateAction() const { return duplicate_; }
  // The entries' captions and enabling from the controller ("Undo Translate", "Nothing to undo").
  void Refresh();

 protected:
  // Ctrl+Z and the redo keys stay the window's undo and redo while an edit has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GiveStandardKeys();
  // Runs a change of the stack from the menu or a key, then refreshes the window around it.
  void Run(void (TEditMenu::*change)());
  void UndoClick();
  void RedoClick();
  void DeleteClick();
  void MoveUpClick();
  void MoveDownClick();
  void DuplicateClick();

  TFormMain& form_;
  QMenu* menu_;
  QAction* undo_;
  QAction* redo_;
  QAction* delete_;
  QAction* moveUp_;
  QAction* moveDown_;
  QAction* duplicate_;
};

}  // namespace tarvel

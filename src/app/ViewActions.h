// The window's view actions and their tool buttons, built from one table per mode group: each
// choice of a group is one value with its caption, hint and picture, so the Display menu, the
// General page and the checked states all come from the same rows.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <span>
#include <vector>

class QAction;
class QObject;
class QToolButton;
class QWidget;

namespace tarvel {

// The property of a tool button that holds its tag.
inline constexpr const char* kTagProperty = "tag";

// An action with its object name; the hint is its tool tip and status tip.
QAction* NewAction(QObject* owner, const char* name, const QString& caption,
                   const QString& hint = {});
// A 32-pixel tool button with the picture of ":/tools/PICTURE.svg", added to the page's row.
QToolButton* NewToolButton(QWidget* page, int tag, const QString& picture, const QString& hint);

enum class TViewGroup { Cursor, Camera, Colour, Tracking, Display, Side };

// One choice of a group. `Picture` empty: no button. `ButtonHint` empty: the button shows the
// action's hint. `ButtonPlace`: the button's place among the group's buttons on the page.
struct TViewChoice {
  int Value;
  const char* Name;
  const char* Caption;
  const char* Hint;
  const char* Picture;
  const char* ButtonHint;
  int ButtonPlace;
};

struct TViewGroupInfo {
  TViewGroup Group;
  const char* MenuCaption;               // the Display menu's submenu; empty for none
  std::span<const TViewChoice> Choices;  // in menu order
};

// Every group, in the Display menu's order.
std::span<const TViewGroupInfo> ViewGroups();

class TViewActions {
 public:
  // `choose` runs when an action or button of a group is clicked, with the choice's value.
  TViewActions(QObject& owner, std::function<void(TViewGroup, int)> choose);

  // The group's actions in menu order.
  QList<QAction*> Actions(TViewGroup group) const;
  // Adds the group's buttons to the page in their page order, each tagged `tag`, or with
  // `tagByValue` `tag` plus its choice's value.
  void AddButtons(TViewGroup group, QWidget* page, int tag, bool tagByValue = false);
  // The group's buttons in page order.
  std::vector<QToolButton*> Buttons(TViewGroup group) const;
  // Checks the action and button of the value and releases the others of its group.
  void Show(TViewGroup group, int value);

 private:
  struct TEntry {
    TViewGroup Group;
    const TViewChoice* Choice;
    QAction* Action;
    QToolButton* Button;
  };
  std::function<void(TViewGroup, int)> choose_;
  std::vector<TEntry> entries_;
};

}  // namespace tarvel

/*
 * Turns static tables of view choices into checkable actions and tool buttons that all report to
 * one callback. The constructor makes one exclusive action group per row of kGroups and records an
 * entry for each choice. AddButtons later attaches tool buttons to those entries, and Show sets
 * the checked state of both from a value. Entries point into the constexpr tables, which live for
 * the whole program.
 */
#include "app/ViewActions.h"

#include <QAction>
#include <QActionGroup>
#include <QLayout>
#include <QToolButton>
#include <algorithm>

#include "app/Pictures.h"
#include "mesh/ViewModes.h"

namespace tarvel {

QAction* NewAction(QObject* owner, const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(name);
  // An empty hint leaves both tips unset.
  if (!hint.isEmpty()) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
  }
  return action;
}

QToolButton* NewToolButton(QWidget* page, int tag, const QString& picture, const QString& hint) {
  auto* button = new QToolButton(page);
  button->setProperty(kTagProperty, tag);
  button->setIcon(SvgIcon(":/tools/" + picture + ".svg"));
  button->setIconSize(QSize(26, 26));
  button->setFixedSize(32, 32);
  button->setAutoRaise(true);
  if (!hint.isEmpty()) {
    button->setToolTip(hint);
    button->setStatusTip(hint);
  }
  // The page must already have a layout, which is dereferenced here.
  page->layout()->addWidget(button);
  return button;
}

namespace {

constexpr TViewChoice kCursors[] = {
    {Byte(TCursorMode::Default), "ActCursDefault", "Default", "", "cursor-default", "", 0},
    {Byte(TCursorMode::Panning), "ActCursPanning", "Panning", "Panning", "cursor-panning", "", 1},
    {Byte(TCursorMode::Zoom), "ActCursZoom", "Zoom", "Zoom In/Out", "cursor-zoom", "", 2}};
// Menu order and button order differ here: ButtonPlace puts the buttons in the order zero, scene,
// group, lock.
constexpr TViewChoice kCameras[] = {
    {Byte(TCameraMode::Origin), "ActCamPointZero", "Point to (0,0,0)", "Camera point to (0,0,0)",
     "camera-zero", "", 0},
    {Byte(TCameraMode::Group), "ActCamPointGroup", "Point to the centre of the group",
     "Camera point to the center of group", "camera-group", "", 2},
    {Byte(TCameraMode::Scene), "ActCamCentreScene", "Point to the centre of the scene",
     "Camera point to the center of scene", "camera-scene", "", 1},
    {Byte(TCameraMode::Locked), "ActCamLock", "Lock the actual position",
     "Don't move camera on group or scene changes", "camera-lock", "", 3}};
constexpr TViewChoice kColours[] = {
    {Byte(TColourMode::Groups), "ActColGroup", "Show colors of groups", "", "colours-groups",
     "Show colors of groups", 0},
    {Byte(TColourMode::Materials), "ActColMatEdit", "Show colors of materials", "",
     "colours-materials", "Show colors of materials", 1},
    {Byte(TColourMode::Selection), "ActColSelection", "Show selection", "", "colours-selection",
     "Show colors of selection", 2}};
// ButtonPlace -1 gives these choices no button, so they appear only in the menu.
constexpr TViewChoice kTracking[] = {
    {Byte(TTrackingMode::Box), "ActTrackBox", "Box tracking", "", "", "", -1},
    {Byte(TTrackingMode::Wire), "ActTrackWire", "Wire frame tracking", "", "", "", -1},
    {Byte(TTrackingMode::Full), "ActTrackFull", "Full tracking", "", "", "", -1}};
constexpr TViewChoice kDisplay[] = {
    {Byte(TDisplayMode::Wireframe), "ActDisplWire", "Lit wireframe", "", "", "", -1},
    {Byte(TDisplayMode::Shaded), "ActDisplShaded", "Smooth shaded", "", "", "", -1}};
constexpr TViewChoice kSides[] = {
    {Byte(TSide::Whole), "ActMeshViewAll", "View all", "", "side-all", "See all mesh", 0},
    {Byte(TSide::Right), "ActMeshViewRight", "View only right side", "", "side-right",
     "See only the right side of the mesh", 1},
    {Byte(TSide::Left), "ActMeshViewLeft", "View only left side", "", "side-left",
     "See only the left side of the mesh", 2}};

// The empty caption keeps the cursor choices out of the Display menu, so they exist only as
// buttons.
constexpr TViewGroupInfo kGroups[] = {{TViewGroup::Camera, "&Camera", kCameras},
                                      {TViewGroup::Colour, "&Object colors", kColours},
                                      {TViewGroup::Tracking, "&Tracking mode", kTracking},
                                      {TViewGroup::Display, "Display mode", kDisplay},
                                      {TViewGroup::Side, "&Mesh", kSides},
                                      {TViewGroup::Cursor, "", kCursors}};

}  // namespace

std::span<const TViewGroupInfo> ViewGroups() { return kGroups; }

TViewActions::TViewActions(QObject& owner, std::function<void(TViewGroup, int)> choose)
    : choose_(std::move(choose)) {
  // Each group of view actions has exactly one checked member.
  for (const TViewGroupInfo& group : kGroups) {
    // A QActionGroup is exclusive by default, so checking one action unchecks the rest of its
    // group.
    auto* actions = new QActionGroup(&owner);
    for (const TViewChoice& choice : group.Choices) {
      QAction* a = NewAction(&owner, choice.Name, choice.Caption, choice.Hint);
      a->setCheckable(true);
      actions->addAction(a);
      const TViewGroup g = group.Group;
      const int value = choice.Value;
      // Group and value are copied into the lambda, and it passes them to choose_ without reading
      // the action's check state. The lambda also captures this, so the TViewActions must outlive
      // the owner's actions.
      QObject::connect(a, &QAction::triggered, a, [this, g, value] { choose_(g, value); });
      entries_.push_back({g, &choice, a, nullptr});
    }
  }
}

QList<QAction*> TViewActions::Actions(TViewGroup group) const {
  QList<QAction*> out;
  for (const TEntry& e : entries_)
    if (e.Group == group) out.push_back(e.Action);
  return out;
}

void TViewActions::AddButtons(TViewGroup group, QWidget* page, int tag, bool tagByValue) {
  std::vector<TEntry*> shown;
  for (TEntry& e : entries_)
    if (e.Group == group && e.Choice->ButtonPlace >= 0) shown.push_back(&e);
  std::sort(shown.begin(), shown.end(), [](const TEntry* a, const TEntry* b) {
    return a->Choice->ButtonPlace < b->Choice->ButtonPlace;
  });
  for (TEntry* e : shown) {
    // ButtonHint wins when it is non-empty; otherwise the action's hint is used.
    const QString hint = *e->Choice->ButtonHint ? e->Choice->ButtonHint : e->Choice->Hint;
    e->Button =
        NewToolButton(page, tagByValue ? tag + e->Choice->Value : tag, e->Choice->Picture, hint);
    // The buttons are in no button group: a click toggles only its own check, and a later Show
    // restores one checked button per group.
    e->Button->setCheckable(true);
    const int value = e->Choice->Value;
    QObject::connect(e->Button, &QToolButton::clicked, e->Button,
                     [this, group, value] { choose_(group, value); });
  }
}

std::vector<QToolButton*> TViewActions::Buttons(TViewGroup group) const {
  std::vector<const TEntry*> shown;
  // Only entries that have a button count, sorted by ButtonPlace; a second AddButtons for a group
  // replaces each entry's button with the new one.
  for (const TEntry& e : entries_)
    if (e.Group == group && e.Button) shown.push_back(&e);
  std::sort(shown.begin(), shown.end(), [](const TEntry* a, const TEntry* b) {
    return a->Choice->ButtonPlace < b->Choice->ButtonPlace;
  });
  std::vector<QToolButton*> out;
  for (const TEntry* e : shown) out.push_back(e->Button);
  return out;
}

void TViewActions::Show(TViewGroup group, int value) {
  for (const TEntry& e : entries_) {
    if (e.Group != group) continue;
    // A value that no choice of the group has leaves every action and button of that group
    // unchecked.
    e.Action->setChecked(e.Choice->Value == value);
    if (e.Button) e.Button->setChecked(e.Choice->Value == value);
  }
}

}  // namespace tarvel

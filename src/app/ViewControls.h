// What the window shows of the view and how it changes it: the view actions and toggles of the
// Display menu, the General page's buttons, the camera slots and the viewport's cursor, kept in
// step with the controller's view settings.
#pragma once

#include <QCursor>
#include <memory>

#include "app/ViewActions.h"
#include "mesh/ViewModes.h"

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace tarvel {

class IViewArea;
class TStackController;

// Tags of the General page's buttons.
inline constexpr int kTagCursor = 29000;  // 29000, 29001, 29002: default, panning, zoom
inline constexpr int kTagCamera = 29010;
inline constexpr int kTagColour = 29020;
inline constexpr int kTagSide = 29030;
inline constexpr int kTagFaces = 29040;
inline constexpr int kTagFrame = 29050;
inline constexpr int kTagWeights = 29060;

class TViewControls {
 public:
  TViewControls(QWidget& owner, TStackController& controller);
  TViewControls(const TViewControls&) = delete;
  TViewControls& operator=(const TViewControls&) = delete;

  // The viewport the controls drive and the widget that shows its cursor; once the layout is
  // there.
  void SetView(IViewArea& area, QWidget& widget);
  // The Display menu's submenus and entries.
  void FillDisplayMenu(QMenu& menu);
  // The General page's buttons, `gap` called between their groups.
  void AddGeneralButtons(QWidget* page, void (*gap)(QWidget*));

  // The checked state of every view action and the pressed state of its button.
  void Update();
  // What a click on a choice of the group does.
  void Choose(TViewGroup group, int value);

  QAction* FrameAllAction() const { return frameAll_; }
  QToolButton* FaceCullingButton() const { return btnFaceCulling_; }
  QToolButton* BackFacesButton() const { return btnBackFaces_; }
  QToolButton* CameraSlotButton(int slot) const { return btnCameraSlot_[slot]; }
  int CursorMode() const { return static_cast<int>(cursorMode_); }
  bool ShowWeights() const { return showWeights_; }
  const QCursor& ZoomCursor() const { return crMagnif_; }
  const QCursor& PanningCursor() const { return crPanning_; }

 private:
  void SetCursorMode(TCursorMode mode);
  // Toggles of the view settings and the weights.
  void ToggleFaceCulling();
  void ToggleBackFaces();
  void ToggleGround();
  void ToggleWeights();
  void CameraSlotClick(int slot);

  QWidget& owner_;
  TStackController& controller_;
  IViewArea* area_ = nullptr;
  QWidget* widget_ = nullptr;
  std::unique_ptr<TViewActions> choices_;
  TCursorMode cursorMode_ = TCursorMode::Default;
  bool showWeights_ = false;
  QCursor crMagnif_;
  QCursor crPanning_;

  QAction* faceCulling_ = nullptr;
  QAction* backFaces_ = nullptr;
  QAction* showGround_ = nullptr;
  QAction* frameAll_ = nullptr;
  QAction* frameSelection_ = nullptr;
  QAction* showWeightsAction_ = nullptr;
  QToolButton* btnCameraSlot_[3] = {};
  QToolButton* btnFaceCulling_ = nullptr;
  QToolButton* btnBackFaces_ = nullptr;
  QToolButton* btnFrameAll_ = nullptr;
  QToolButton* btnShowWeights_ = nullptr;
};

}  // namespace tarvel

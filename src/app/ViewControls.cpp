/*
 * Owns the view window's display controls: mode choices through TViewActions, toggles for face
 * culling, back faces, ground plane and weights, the frame actions and three camera memory
 * buttons. The mode and toggle handlers change the controller's TViewSettings or the view area,
 * then call Update. Update copies the settings back into the checked and enabled states of all the
 * actions and buttons. SetView must run before any action fires, because the handlers use area_
 * and widget_. AddGeneralButtons must run before Update, which sets the page buttons' states.
 */
#include "app/ViewControls.h"

#include <QAction>
#include <QBitmap>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "app/Pictures.h"
#include "app/StartUp.h"
#include "stack/StackController.h"
#include "view/ViewArea.h"

namespace tarvel {

TViewControls::TViewControls(QWidget& owner, TStackController& controller)
    : owner_(owner),
      controller_(controller),
      choices_(std::make_unique<TViewActions>(
          owner, [this](TViewGroup group, int value) { Choose(group, value); })) {
  QWidget* o = &owner;
  faceCulling_ = NewAction(o, "ActFaceCulling", "Face culling");
  faceCulling_->setCheckable(true);
  QObject::connect(faceCulling_, &QAction::triggered, o, [this] { ToggleFaceCulling(); });
  backFaces_ = NewAction(o, "ActBackFacesMode", "Back faces mode", "Backfaces wireframe/fill");
  backFaces_->setCheckable(true);
  QObject::connect(backFaces_, &QAction::triggered, o, [this] { ToggleBackFaces(); });
  showGround_ = NewAction(o, "ActShowGround", "Show ground plane");
  showGround_->setCheckable(true);
  QObject::connect(showGround_, &QAction::triggered, o, [this] { ToggleGround(); });
  frameAll_ = NewAction(o, "ActFrameAll", "Frame all", "Show all the meshes in the view");
  // Adding the action to the owner widget lets F and Home trigger it through that widget.
  frameAll_->setShortcuts({QKeySequence(Qt::Key_F), QKeySequence(Qt::Key_Home)});
  owner.addAction(frameAll_);
  QObject::connect(frameAll_, &QAction::triggered, o, [this] { area_->FrameAll(); });
  frameSelection_ = NewAction(o, "ActFrameSelection", "Frame selection",
                              "Show the selected vertices in the view");
  QObject::connect(frameSelection_, &QAction::triggered, o, [this] { area_->FrameSelection(); });
  showWeightsAction_ =
      NewAction(o, "ActShowWeights", "Show weights", "Colour the surface by soft selection weight");
  showWeightsAction_->setCheckable(true);
  QObject::connect(showWeightsAction_, &QAction::triggered, o, [this] { ToggleWeights(); });
}

void TViewControls::SetView(IViewArea& area, QWidget& widget) {
  area_ = &area;
  widget_ = &widget;
  // The cursors are loaded once the view widget is known, and SetCursorMode applies them.
  crMagnif_ = LoadCursor("MAGNIF");
  crPanning_ = LoadCursor("PANNING");
}

void TViewControls::FillDisplayMenu(QMenu& menu) {
  // Groups with an empty menu caption, such as the cursor group, get no submenu.
  for (const TViewGroupInfo& group : ViewGroups())
    if (*group.MenuCaption)
      menu.addMenu(group.MenuCaption)->addActions(choices_->Actions(group.Group));
  menu.addActions({faceCulling_, backFaces_, showGround_, showWeightsAction_});
  menu.addSeparator();
  menu.addActions({frameAll_, frameSelection_});
}

void TViewControls::AddGeneralButtons(QWidget* page, void (*gap)(QWidget*)) {
  QWidget* o = &owner_;
  // Cursor buttons are tagged by value, kTagCursor plus the mode; the other groups share one tag
  // per group.
  choices_->AddButtons(TViewGroup::Cursor, page, kTagCursor, true);
  gap(page);
  choices_->AddButtons(TViewGroup::Camera, page, kTagCamera);
  // Three memory slots, numbered 0 to 2 here and shown with pictures 1 to 3; they are not
  // checkable, and their only state is their icon.
  for (int slot = 0; slot < 3; ++slot) {
    QToolButton* b = NewToolButton(page, kTagCamera, QString("camera-memory-%1").arg(slot + 1),
                                   "Hold down CTRL while press button to memorize camera position");
    QObject::connect(b, &QToolButton::clicked, o, [this, slot] { CameraSlotClick(slot); });
    btnCameraSlot_[slot] = b;
  }
  btnFrameAll_ = NewToolButton(page, kTagFrame, "frame-all", frameAll_->statusTip());
  QObject::connect(btnFrameAll_, &QToolButton::clicked, o, [this] { area_->FrameAll(); });
  gap(page);
  choices_->AddButtons(TViewGroup::Colour, page, kTagColour);
  btnShowWeights_ =
      NewToolButton(page, kTagWeights, "show-weights", showWeightsAction_->statusTip());
  btnShowWeights_->setCheckable(true);
  QObject::connect(btnShowWeights_, &QToolButton::clicked, o, [this] { ToggleWeights(); });
  gap(page);
  choices_->AddButtons(TViewGroup::Side, page, kTagSide);
  gap(page);
  btnFaceCulling_ = NewToolButton(page, kTagFaces, "face-culling", "Face culling ON/OFF");
  btnFaceCulling_->setCheckable(true);
  QObject::connect(btnFaceCulling_, &QToolButton::clicked, o, [this] { ToggleFaceCulling(); });
  btnBackFaces_ = NewToolButton(page, kTagFaces, "backfaces-wire", "Backfaces wireframe/fill");
  QIcon backFaces;
  // Both states get pixmaps at 32 and 64 pixels, giving the icon a larger source for bigger sizes;
  // the unchecked state shows wireframe and the checked state shows fill.
  for (int side : {32, 64}) {
    backFaces.addPixmap(SvgPixmap(":/tools/backfaces-wire.svg", QSize(side, side)), QIcon::Normal,
                        QIcon::Off);
    backFaces.addPixmap(SvgPixmap(":/tools/backfaces-fill.svg", QSize(side, side)), QIcon::Normal,
                        QIcon::On);
  }
  btnBackFaces_->setIcon(backFaces);
  btnBackFaces_->setCheckable(true);
  QObject::connect(btnBackFaces_, &QToolButton::clicked, o, [this] { ToggleBackFaces(); });
}

void TViewControls::Update() {
  // The cursor mode and the weights flag come from this object rather than from the settings.
  const TViewSettings& v = controller_.View();
  choices_->Show(TViewGroup::Camera, v.CameraMode);
  choices_->Show(TViewGroup::Colour, v.ColourMode);
  choices_->Show(TViewGroup::Tracking, v.TrackingMode);
  choices_->Show(TViewGroup::Display, v.DisplayMode);
  choices_->Show(TViewGroup::Side, v.Side);
  choices_->Show(TViewGroup::Cursor, static_cast<int>(cursorMode_));
  showGround_->setChecked(v.GroundShown);
  showWeightsAction_->setChecked(showWeights_);
  btnShowWeights_->setChecked(showWeights_);
  // The culling button shows the faces that are drawn: released while culling hides some.
  faceCulling_->setChecked(v.FaceCulling);
  btnFaceCulling_->setChecked(!v.FaceCulling);
  // Back face mode has no effect while culling is on, so both of its controls are disabled.
  backFaces_->setEnabled(!v.FaceCulling);
  btnBackFaces_->setEnabled(!v.FaceCulling);
  backFaces_->setChecked(v.BackFaceFill);
  btnBackFaces_->setChecked(v.BackFaceFill);
}

void TViewControls::Choose(TViewGroup group, int value) {
  // Values come from the choice tables' Byte casts and are narrowed to the settings' 8-bit fields.
  const auto mode = static_cast<std::uint8_t>(value);
  TViewSettings& v = controller_.View();
  switch (group) {
    case TViewGroup::Cursor:
      SetCursorMode(static_cast<TCursorMode>(value));
      return;
    // Camera and tracking changes skip the redraw below; the other groups fall through to it.
    case TViewGroup::Camera:
      v.CameraMode = mode;
      area_->SetCameraMode(value);
      Update();
      return;
    case TViewGroup::Colour:
      // The colour mode goes through the controller rather than a direct write to the field.
      controller_.SetColourMode(mode);
      break;
    case TViewGroup::Tracking:
      v.TrackingMode = mode;
      controller_.Live().SetTrackingMode(mode);
      Update();
      return;
    case TViewGroup::Display:
      v.DisplayMode = mode;
      controller_.Live().SetDisplayMode(mode);
      break;
    case TViewGroup::Side:
      v.Side = mode;
      controller_.Live().SetSide(mode);
      break;
  }
  area_->Redraw();
  Update();
}

void TViewControls::SetCursorMode(TCursorMode mode) {
  cursorMode_ = mode;
  area_->SetCursorMode(static_cast<int>(mode));
  switch (mode) {
    case TCursorMode::Panning:
      widget_->setCursor(crPanning_);
      break;
    case TCursorMode::Zoom:
      widget_->setCursor(crMagnif_);
      break;
    case TCursorMode::Default:
      // Default drops the widget's own cursor so the inherited one shows.
      widget_->unsetCursor();
      break;
  }
  Update();
}

void TViewControls::ToggleFaceCulling() {
  TViewSettings& v = controller_.View();
  v.FaceCulling = !v.FaceCulling;
  area_->ApplyViewSettings();
  Update();
}

void TViewControls::ToggleBackFaces() {
  TViewSettings& v = controller_.View();
  if (v.FaceCulling) return;  // back faces are hidden while culling is on
  v.BackFaceFill = !v.BackFaceFill;
  area_->ApplyViewSettings();
  Update();
}

void TViewControls::ToggleGround() {
  TViewSettings& v = controller_.View();
  v.GroundShown = !v.GroundShown;
  area_->ApplyViewSettings();
  Update();
}

void TViewControls::ToggleWeights() {
  // The weights flag lives here, not in the settings, and is pushed to the area on each toggle.
  showWeights_ = !showWeights_;
  area_->SetShowWeights(showWeights_);
  Update();
}

void TViewControls::CameraSlotClick(int slot) {
  // Ctrl-click stores the current camera in the slot and shows its thumbnail as the button's icon;
  // a plain click recalls it.
  if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
    const QImage thumb = area_->StoreCameraSlot(slot);
    // A null thumbnail leaves the button's icon as it was.
    if (thumb.isNull()) return;
    // The background colour, found at the bottom-left pixel, is drawn transparent.
    QPixmap picture = QPixmap::fromImage(thumb);
    const QColor background = thumb.pixelColor(0, thumb.height() - 1);
    // MaskInColor makes every pixel of that colour transparent, not only those at the border.
    picture.setMask(picture.createMaskFromColor(background, Qt::MaskInColor));
    btnCameraSlot_[slot]->setIcon(QIcon(picture));
    return;
  }
  // The light is placed again only when RecallCameraSlot reports success.
  if (area_->RecallCameraSlot(slot)) area_->PlaceLight();
}

}  // namespace tarvel

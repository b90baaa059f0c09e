// A stack made on a figure of another size: the view each line stored frames the figures loaded
// now when it would show them as a speck or out of sight, and the stored view stays as it was.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "FigureGenerator.h"
#include "TestSupport.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"
#include "view/Camera.h"
#include "view/Viewport.h"

namespace tarvel::test {
namespace {

// The window frames the figures after every restored view, as the main window does.
struct TReframingWindow : TFakeWindow {
  TViewport* View = nullptr;
  void ViewRestored() override {
    if (View) View->FrameIfOutOfView();
  }
};

// How tall the mesh box shows, as a share of the view's height.
double ShownHeight(const TViewport& view) {
  const view::TBox box = view.MeshBox();
  const double distance = view::Length(view.Pose().Position - box.Centre());
  return box.Radius() * 2 / distance * view::PixelsPerUnit() / view.height();
}

TEST(StackReframingTest, StackMadeOnATallFigureFramesTheSampleWhenALineIsShown) {
  TTempDir dir;
  // The sample scaled to 17 units.
  samples::TFigureShape shape = samples::SampleShape();
  shape.Scale = 17 / samples::FigureHeight(shape);
  const std::string tall = (dir.Path() / "tall.obj").string();
  samples::WriteFigure(shape, tall);
  const std::string file = (dir.Path() / "tall.stk").string();
  {
    TFakeWindow window;
    TStackController made(window);
    made.Live().AddObjFile(tall);
    TViewport view(made);
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.FrameIfOutOfView();  // the start camera stands inside a 17-unit figure
    made.NewStack(*FindStackTarget(1));
    made.AddCommand(*FindStackTarget(1)->FindDescriptor(7));
    made.AddCommand(*FindStackTarget(1)->FindDescriptor(101));
    ASSERT_TRUE(made.SaveStack(file));
  }

  TReframingWindow window;
  TStackController c(window);
  c.Live().AddObjFile(TARVEL_SAMPLES_DIR "/figure.obj");
  TViewport view(c);
  view.resize(640, 480);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(c.LoadStack(file));
  const TPoint3 stored = c.Stack()->Command(2)->StatusInfo->CameraPosition;

  // Without framing, the stored view shows the 0.7-unit sample as a speck.
  window.View = nullptr;
  c.MakeCurrent(2);
  EXPECT_LT(ShownHeight(view), 1.0 / 20);
  c.MakeCurrent(0);

  window.View = &view;
  c.MakeCurrent(2);
  EXPECT_GE(ShownHeight(view), 1.0 / 20);
  EXPECT_TRUE(view::BoxInView(view.Pose(), view.MeshBox(), view.width(), view.height()));
  const TPoint3 kept = c.Stack()->Command(2)->StatusInfo->CameraPosition;
  EXPECT_TRUE(kept.X == stored.X && kept.Y == stored.Y && kept.Z == stored.Z);
}

}  // namespace
}  // namespace tarvel::test

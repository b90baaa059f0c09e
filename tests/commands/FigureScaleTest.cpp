#include "commands/FigureScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "FigureGenerator.h"
#include "TestSupport.h"
#include "commands/Kinds.h"
#include "commands/Organic.h"
#include "commands/SoftSelection.h"
#include "commands/Specular.h"
#include "commands/Transforms.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"

namespace tarvel {
namespace {

TEST(FigureScaleTest, ScaleIsTheHeightOnlyOutsidePoserSizes) {
  const struct {
    double Height, Scale;
  } cases[] = {{0.3, 0.3},       {0.499, 0.499},
               {0.5, 1},         {0.73, 1},
               {2, 1},           {2.5, 2.5},
               {17, 17},         {0, 1},
               {-1, 1},          {std::numeric_limits<double>::infinity(), 1},
               {std::nan(""), 1}};
  for (const auto& c : cases) EXPECT_EQ(StartDistanceScale(c.Height), c.Scale) << c.Height;
}

class FigureScaleFigureTest : public ::testing::Test {
 protected:
  // The sample figure made `factor` times as large.
  TMultiObjData& Figure(double factor) {
    samples::TFigureShape shape = samples::SampleShape();
    shape.Scale = factor;
    const std::string file = (dir.Path() / "figure.obj").string();
    samples::WriteFigure(shape, file);
    live = std::make_unique<TMultiObjData>();
    live->AddObjFile(file);
    return *live;
  }
  // A new command of the kind over the figure, with its start distances fitted.
  template <class T>
  T& Fitted(std::int32_t kind) {
    stack = std::make_unique<TStackMng>(*FindStackTarget(1), *live);
    command = CreateCommand(kind, stack.get());
    FitStartDistances(*command, StartDistanceScale(FigureHeight(*live)));
    return dynamic_cast<T&>(*command);
  }

  test::TTempDir dir;
  std::unique_ptr<TMultiObjData> live;
  std::unique_ptr<TStackMng> stack;
  std::unique_ptr<TStackCommand> command;
};

TEST_F(FigureScaleFigureTest, HeightIsTheLargestExtentOfTheBox) {
  EXPECT_EQ(FigureHeight(TMultiObjData()), 0);
  // The sample is 0.7 tall and 0.73 wide from hand to hand.
  EXPECT_NEAR(FigureHeight(Figure(1)), 0.73, 1e-6);
  EXPECT_NEAR(FigureHeight(Figure(17 / 0.73)), 17, 1e-5);
}

// The sample keeps every start value; a 17-unit figure gets them 17 times as large, and a tiny
// one never goes below what the controls can show.
TEST_F(FigureScaleFigureTest, NewCommandsStartScaledToTheFigure) {
  const struct {
    double Factor;  // of the sample's size
    float Fallout, Precision;
    double Step;
  } cases[] = {{1, 0.01f, 0.0000001f, 0.0001},
               {17 / 0.73, 0.17f, 0.0000017f, 0.0017},
               {0.05 / 0.73, 0.0009f, 0.0000001f, 0.0001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Factor);
    Figure(c.Factor);
    EXPECT_NEAR(Fitted<TSCSoftSelection>(10).Fallout, c.Fallout, 1e-6);
    EXPECT_NEAR(Fitted<TSCSpecular>(1500).Precision, c.Precision, 1e-12);
    EXPECT_NEAR(Fitted<TSCTranslate>(101).SpinStep, c.Step, 1e-9);
    EXPECT_NEAR(Fitted<TSCInflate>(1501).SpinStep, c.Step, 1e-9);
    // What is not a start distance stays.
    EXPECT_EQ(Fitted<TSCSoftSelection>(10).Start, 1.0f);
    EXPECT_EQ(Fitted<TSCInflate>(1501).Distance, 0);
  }
}

}  // namespace
}  // namespace tarvel

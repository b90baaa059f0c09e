// A stack made on one figure loaded onto another: each missing object named, vertex numbers
// beyond the figure counted, in the warning and in the lines' tool tips.
#include "stack/LoadCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "commands/Sculpt.h"
#include "stack/EditStateFixture.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"
#include "stack/StackFileFixture.h"

namespace tarvel {
namespace {

using test::AddMesh;
using test::kFigure;
using test::kHat;
using test::TFakeWindow;
using test::TTempDir;
using test::WithValue;

// The figure without its hat: vertices 8 to 10 are gone.
constexpr const char* kNoHat =
    "v -1 0 0\nv -1 1 0\nv 0 0 0\nv 0 1 0\nv 1 0 0\nv 1 1 0\nv 2 0 0\nv 2 1 0\n"
    "g right\nusemtl skin\nf 1 3 4 2\n"
    "g left\nf 3 5 6 4\nusemtl cloth\nf 5 7 8 6\n";

TEST(LoadCheckTest, MissingObjectsAreNamedAndVerticesBeyondTheFigureCounted) {
  TTempDir dir;
  const std::string file = (dir.Path() / "made.stk").string();
  {
    TFakeWindow window;
    TStackController made(window);
    AddMesh(made.Live(), dir, kFigure);
    const TStackTarget& target = *FindStackTarget(1);
    made.NewStack(target);
    made.AddCommand(*target.FindDescriptor(1), {.Group = made.Live().Mesh(0)->Groups[kHat]});
    made.AddCommand(*target.FindDescriptor(7));
    made.AddCommand(*target.FindDescriptor(10));
    ASSERT_TRUE(made.PickVertex(made.Live().Mesh(0)->Vertices[10]));
    ASSERT_TRUE(made.SaveStack(file));
  }
  TFakeWindow window;
  TStackController c(window);
  AddMesh(c.Live(), dir, kNoHat);
  ASSERT_TRUE(c.LoadStack(file));
  ASSERT_EQ(window.Errors.size(), 1u);  // the fake shows a warning as an error
  EXPECT_EQ(window.Errors[0],
            "1 command of the stack found no object in the meshes; its line shows \"???\" in "
            "red.\nSelect Group \"hat\": no such group\n"
            "1 vertex number lies beyond the figure's vertices.");
  EXPECT_EQ(window.ToolTips[1], "Select Group \"hat\": no such group");
  EXPECT_EQ(window.ToolTips[2], "");
  EXPECT_EQ(window.ToolTips[3],
            "Soft selection: 1 vertex number lies beyond the figure's vertices");
  // The line of the soft selection is red before it is first replayed.
  EXPECT_TRUE(window.Lines[3].starts_with("<c:Red>")) << window.Lines[3];

  // On the figure it was made on, nothing is missing.
  TFakeWindow same;
  TStackController d(same);
  AddMesh(d.Live(), dir, kFigure);
  ASSERT_TRUE(d.LoadStack(file));
  EXPECT_TRUE(same.Errors.empty());
}

// A stored number that is not finite in a field the reader takes as it is (a sculpt's
// strength): the stack and the project still load, one warning names the file and every such
// command, and the command's result never becomes a target.
TEST(LoadCheckTest, NonFiniteNumbersWarnOnceAndTheWorkIsKept) {
  TTempDir dir;
  const std::string file = (dir.Path() / "nan.stk").string();
  {
    TFakeWindow window;
    TStackController made(window);
    AddMesh(made.Live(), dir, kFigure);
    const TStackTarget& target = *FindStackTarget(1);
    made.NewStack(target);
    made.AddCommand(*target.FindDescriptor(7));
    made.AddCommand(*target.FindDescriptor(TSCUseSculpt::kCommandId));
    auto& sculpt = dynamic_cast<TSCUseSculpt&>(*made.Stack()->Command(2));
    std::string shape = kFigure;
    shape.replace(0, 8, "v -1 0.5 0");
    ASSERT_TRUE(sculpt.SetFile(dir.Write("sculpt.obj", shape)));
    sculpt.Strength = 0.123456789;
    ASSERT_TRUE(made.SaveStack(file));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::uint8_t> bytes = WithValue(test::FileBytes(file), 0.123456789, nan);
  test::WriteFileBytes(file, bytes, bytes.size());

  const std::string expected =
      file +
      ": 1 command holds a number that is not finite. The work is kept as it was stored; give "
      "it a number again.\ncommand 2 \"Use sculpted shape sculpt.obj\": strength is not a "
      "finite number";
  TFakeWindow window;
  TStackController c(window);
  AddMesh(c.Live(), dir, kFigure);
  ASSERT_TRUE(c.LoadStack(file)) << (window.Errors.empty() ? "" : window.Errors.back());
  ASSERT_EQ(c.Stack()->Count(), 3);
  EXPECT_EQ(window.Errors, std::vector<std::string>{expected});  // a warning, as the fake shows it
  EXPECT_TRUE(std::isnan(dynamic_cast<TSCUseSculpt&>(*c.Stack()->Command(2)).Strength));

  // The sculpt's result cannot be used: its line says so, and the goal makes no target of it.
  c.MakeCurrent(2);
  EXPECT_FALSE(c.Stack()->Command(2)->Fault.empty());
  c.RunGoal(0);
  EXPECT_EQ(window.Notices, std::vector<std::string>{goaltexts::kNothingChanged});

  // Appended to the stack, only the appended commands are named, numbered where they are now.
  window.Errors.clear();
  window.YesNoCancelAnswers = {TAnswer::No};
  ASSERT_TRUE(c.LoadStack(file));
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_EQ(window.Errors[0], file +
                                  ": 1 command holds a number that is not finite. The work is "
                                  "kept as it was stored; give it a number again.\ncommand 4 "
                                  "\"Use sculpted shape sculpt.obj\": strength is not a finite "
                                  "number");

  // A project holding the stack opens with the same one warning, naming the project.
  const std::string project = (dir.Path() / "nan.vnx").string();
  ASSERT_TRUE(c.SaveProject(project));
  window.Errors.clear();
  TFakeWindow other;
  TStackController d(other);
  ASSERT_TRUE(d.LoadProject(project));
  ASSERT_EQ(d.Stack()->Count(), 5);
  ASSERT_EQ(other.Errors.size(), 1u);
  EXPECT_EQ(other.Errors[0].rfind(project + ": 2 commands hold", 0), 0u) << other.Errors[0];
  EXPECT_NE(other.Errors[0].find("give them a number again.\ncommand 2 "), std::string::npos);
  EXPECT_FALSE(d.Modified());
}

}  // namespace
}  // namespace tarvel

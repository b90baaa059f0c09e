// A stack made on one figure loaded onto another: each missing object named, vertex numbers
// beyond the figure counted, in the warning and in the lines' tool tips.
#include "stack/LoadCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "stack/EditStateFixture.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"

namespace tarvel {
namespace {

using test::AddMesh;
using test::kFigure;
using test::kHat;
using test::TFakeWindow;
using test::TTempDir;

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

}  // namespace
}  // namespace tarvel

#include "commands/Brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "commands/CommandFakes.h"
#include "stack/StackFile.h"
#include "stack/StackFileFixture.h"
#include "stack/StackJson.h"

namespace tarvel {

namespace {

using test::Coords;
using test::StoredBytes;
using test::TCommandScene;
using test::TCoords;
using test::TXyz;

// A flat grid of 3 x 3 vertices in z = 0 (four quads facing +z), its middle vertex raised to
// z = 1 when `raised`. Every vertex but the middle one lies on the open border.
std::string Grid(bool raised) {
  std::vector<TXyz> v;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      v.push_back({double(x), double(y), x == 1 && y == 1 && raised ? 1.0 : 0.0});
  return test::ObjText(v, {{"grid", {1, 2, 5, 4}},
                           {"grid", {2, 3, 6, 5}},
                           {"grid", {4, 5, 8, 7}},
                           {"grid", {5, 6, 9, 8}}});
}

// Two triangles folded along the edge 1-3: "a" in z = 0, "b" in x = 0.
const std::string kFold = test::ObjText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                        {{"a", {1, 2, 3}}, {"b", {1, 3, 4}}});

TBrushStroke Stroke(TBrushTool tool, double r, double s, std::vector<double> dabs,
                    std::array<double, 3> drag = {}, bool symmetry = false) {
  TBrushStroke k;
  k.Tool = tool;
  k.Radius = r;
  k.Strength = s;
  k.Dabs = std::move(dabs);
  k.Drag = drag;
  k.Symmetry = symmetry;
  return k;
}

// The flat grid with z of every vertex given.
TCoords FlatGridWithZ(const std::vector<double>& z) {
  TCoords out;
  for (int i = 0; i < 9; ++i)
    out.push_back({double(i % 3), double(i / 3), z[static_cast<std::size_t>(i)]});
  return out;
}

TEST(BrushTest, SmallMeshesMoveByHand) {
  // Weights of a dab of radius 2 at the grid's middle: the middle 1, the edge middles
  // (1 - 1/4)^2, the corners (1 - 1/2)^2.
  const double e = 0.5625, k = 0.25;
  // Flatten on the raised grid from (1, 1, 1) with radius 10: the plane is z = C, C the
  // weighted mean height, every vertex moving half its weighted distance to it.
  const double ae = 0.98 * 0.98, ak = 0.97 * 0.97;
  const double cz = 1 / (1 + 4 * ae + 4 * ak);
  struct TCase {
    const char* Name;
    std::string Obj;
    std::function<void(TCommandScene&)> Select;
    double Amount;
    std::vector<TBrushStroke> Strokes;
    TCoords Expected;
  };
  const TCase cases[] = {
      {"push lifts the flat grid along +z by the falloff",
       Grid(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({k / 2, e / 2, k / 2, e / 2, 0.5, e / 2, k / 2, e / 2, k / 2})},
      {"Amount 2 doubles a push",
       Grid(false),
       [](TCommandScene&) {},
       2,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({k, e, k, e, 1, e, k, e, k})},
      {"Amount 0 changes nothing",
       Grid(false),
       [](TCommandScene&) {},
       0,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0}),
        Stroke(TBrushTool::Grab, 2, 0.5, {1, 1, 0}, {1, 2, 3})},
       FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a negative strength pulls",
       Grid(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, -0.5, {1, 1, 0})},
       FlatGridWithZ({-k / 2, -e / 2, -k / 2, -e / 2, -0.5, -e / 2, -k / 2, -e / 2, -k / 2})},
      {"a soft weight limits the push to its vertex",
       Grid(false),
       [](TCommandScene& s) { s.V(4).SetSoftWeight(0.5f); },
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({0, 0, 0, 0, 0.25, 0, 0, 0, 0})},
      {"smooth pulls the middle halfway down; the border stays",
       Grid(true),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Smooth, 10, 0.5, {1, 1, 1})},
       FlatGridWithZ({0, 0, 0, 0, 0.5, 0, 0, 0, 0})},
      {"flatten takes every vertex halfway to the weighted plane",
       Grid(true),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Flatten, 10, 0.5, {1, 1, 1})},
       FlatGridWithZ({0.5 * ak * cz, 0.5 * ae * cz, 0.5 * ak * cz, 0.5 * ae * cz, 0.5 + 0.5 * cz,
                      0.5 * ae * cz, 0.5 * ak * cz, 0.5 * ae * cz, 0.5 * ak * cz})},
      {"restore after a push brings the grid back",
       Grid(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0}),
        Stroke(TBrushTool::Restore, 1e7, 1, {1, 1, 0})},
       FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"grab drags the corner alone",
       Grid(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {0, 0, 1})},
       FlatGridWithZ({1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a mirrored grab at x = 0 applies twice, weighed at the stroke's start",
       Grid(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {0, 0, 1}, true)},
       FlatGridWithZ({2, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"an X-locked vertex keeps its x",
       Grid(false),
       [](TCommandScene& s) { s.V(0).XLocked = true; },
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {1, 0, 1})},
       FlatGridWithZ({1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a padlocked group's own vertex stays",
       kFold,
       [](TCommandScene& s) { s.Mesh().Faces[1].SetGroupUnlocked(false); },
       1,
       {Stroke(TBrushTool::Grab, 10, 0.5, {0, 0, 0}, {0, 1, 0})},
       {{0, 1, 0}, {1, 0.9801, 0}, {0, 1.9801, 0}, {0, 0, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCommandScene s(c.Obj);
    c.Select(s);
    TSCBrush& b = s.Add<TSCBrush>();
    b.Amount = c.Amount;
    b.Strokes = c.Strokes;
    b.Prepare();
    b.SetObject(std::monostate{});
    const TCoords got = Coords(s.Mesh());
    ASSERT_EQ(got.size(), c.Expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      for (std::size_t a = 0; a < 3; ++a)
        EXPECT_NEAR(got[i][a], c.Expected[i][a], 1e-9) << "vertex " << i << " axis " << a;
  }
}

TEST(BrushTest, StrokesAreAddedAndRemovedAndTheCaptionCountsThem) {
  TCommandScene s(Grid(false));
  TSCBrush& b = s.Add<TSCBrush>();
  b.Prepare();
  b.SetObject(std::monostate{});
  EXPECT_EQ(b.Caption, "Brush 0 strokes");
  const double from[3] = {0, 1, 0}, to[3] = {2, 1, 0};
  b.NewRadius = 1;
  b.NewStrength = 0.25;
  b.AddStroke(from, to);
  EXPECT_EQ(b.Caption, "Brush 1 stroke");
  ASSERT_EQ(b.Strokes.size(), 1u);
  // Dabs a quarter of the radius apart, both ends included.
  EXPECT_EQ(b.Strokes[0].Dabs.size(), 3u * 9);
  EXPECT_GT(s.V(4).Z, 0);
  EXPECT_TRUE(b.RemoveLastStroke());
  EXPECT_EQ(b.Caption, "Brush 0 strokes");
  EXPECT_EQ(Coords(s.Mesh()), FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(b.RemoveLastStroke());
  // The defaults scale with the figure: 5% and 0.2% of its height of 2.
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultRadius(2), 0.1);
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultStrength(TBrushTool::Push, 2), 0.004);
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultStrength(TBrushTool::Smooth, 2), 0.5);
}

TEST(BrushTest, DamagedRecordsAreRefused) {
  TSCBrush b(nullptr);
  b.Strokes = {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {0, 0, 1})};
  TObjectStream s;
  s.Put(b);
  const std::vector<std::uint8_t> good = s.Bytes();
  TObjectStream again(good);
  EXPECT_NO_THROW(again.Get());
  // A radius of 0: the radius is the stroke's second field after the stroke count.
  std::vector<std::uint8_t> bad = good;
  const std::size_t radius = bad.size() - (8 + 8 + 1 + 4 + 24 + 24);
  for (std::size_t i = 0; i < 8; ++i) bad[radius + i] = 0;
  TObjectStream damaged(bad);
  try {
    damaged.Get();
    ADD_FAILURE() << "read";
  } catch (const EObjectStream& e) {
    EXPECT_NE(std::string(e.what()).find("radius"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------------------------
// In the stack

class BrushStackTest : public test::StackFileFixture {
 protected:
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }
  // Select all, then a brush of a push and a mirrored grab; the last line current.
  TSCBrush& BuildStack() {
    controller_.NewStack(Target());
    Add(7);
    TSCBrush& b = Add<TSCBrush>(1504);
    GiveParameters(b);
    EXPECT_EQ(b.Strokes.size(), 2u);
    return b;
  }
};

TEST_F(BrushStackTest, ReplaysToTheSameBytesFromLineZeroAndLineByLine) {
  BuildStack();
  ASSERT_EQ(window_.Lines.size(), 3u);
  EXPECT_EQ(window_.Lines[2], "Brush 2 strokes");
  const auto edited = StoredBytes(controller_.Live());
  controller_.MakeCurrent(0);
  const auto pristine = StoredBytes(controller_.Live());
  EXPECT_NE(pristine, edited);
  controller_.MakeCurrent(2);
  EXPECT_EQ(StoredBytes(controller_.Live()), edited);
  controller_.MakeCurrent(0);
  controller_.MakeCurrent(1);
  controller_.MakeCurrent(2);
  EXPECT_EQ(StoredBytes(controller_.Live()), edited);
}

TEST_F(BrushStackTest, AppliesByNameToAnotherFigureAndThroughJson) {
  BuildStack();
  const TCoords edited = Coords(Mesh());
  const std::string file = File("brush.stk");
  ASSERT_TRUE(controller_.SaveStack(file));

  test::TFakeWindow window;
  TStackController other(window);
  // The brush's mesh comes second there, after another one.
  test::TTempDir otherDir;
  test::AddFixedFigure(other.Live(), otherDir, "before");
  test::AddFixedFigure(other.Live(), otherDir, "figure");
  const TCoords before = Coords(*other.Live().Mesh(0));
  ASSERT_TRUE(other.LoadStack(file));
  ASSERT_EQ(window.Lines.size(), 3u);
  EXPECT_EQ(window.Lines[2], "Brush 2 strokes");
  other.MakeCurrent(2);
  EXPECT_EQ(Coords(*other.Live().Mesh(1)), edited);
  EXPECT_EQ(Coords(*other.Live().Mesh(0)), before);

  // The JSON form reads back into the same record.
  const std::unique_ptr<TStackMng> read = ReadStackFile(file);
  const std::string json = StackToJson(*read);
  EXPECT_NE(json.find("\"kind\": \"brush\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"drag\""), std::string::npos) << json;
  const std::unique_ptr<TStackMng> back = StackFromJson(json, "brush.json");
  EXPECT_EQ(StoredBytes(*back), StoredBytes(*read));
}

TEST_F(BrushStackTest, MatchesTheGoldenFileAndAReaderWithoutTheKindRefusesIt) {
  BuildStack();
  const std::string file = File("brush.stk");
  ASSERT_TRUE(controller_.SaveStack(file));
  const std::string golden = test::DataFile("brush_kind.stk");
  if (test::UpdatingGolden())
    std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(test::FileBytes(file), test::FileBytes(golden)) << "the stored brush changed";

  const TStreamRegistry previous = StreamRegistry().Without({TSCBrush::kStreamId});
  TObjectStream s(test::FileBytes(golden));
  s.SetRegistry(previous);
  try {
    ReadStack(s);
    ADD_FAILURE() << "read";
  } catch (const EObjectStream& e) {
    EXPECT_NE(std::string(e.what()).find("unknown command kind 6036"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace tarvel

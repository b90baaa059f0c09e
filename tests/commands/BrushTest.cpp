/*
 * Tests the brush command, which moves mesh vertices along a list of strokes. Each stroke is a set
 * of dabs with a radius, a strength and a tool. Most tests build a TCommandScene from OBJ text,
 * add a TSCBrush, set its Amount and Strokes, and call Prepare before SetObject, which applies the
 * strokes. The resulting positions are compared with values worked out by hand. Other tests drive
 * the brush through its fake panel and vertex picks, damage its stored record, replay it from a
 * saved stack on another figure, round-trip it through JSON and the batch listing, and compare it
 * with a golden file.
 */
#include "commands/Brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#ifndef _WIN32
#include "cli/BatchRun.h"  // the batch tool's tests are built where it runs natively
#endif
#include "commands/CommandFakes.h"
#include "stack/StackFile.h"
#include "stack/StackFileFixture.h"
#include "stack/StackJson.h"

namespace tarvel {

namespace {

using test::Coords;
using test::GridObj;
using test::kFoldObj;
using test::Shaped;
using test::StoredBytes;
using test::TCommandScene;
using test::TCoords;
using test::TXyz;

// Builds one stroke. Dabs is a flat list of x, y, z triples, so a single dab at the grid's middle
// is {1, 1, 0}. Drag defaults to zero, and only the grab cases set it.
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
  // Vertex i sits at x = i % 3, y = i / 3, row by row, the same order in which GridObj writes its
  // vertices; for example, i = 5 gives (2, 1). The vector z must hold at least nine values.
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
  // The weights follow (1 - d²/r²)² with r = 10. The edge middles lie d² = 2 from the raised
  // middle and the corners d² = 3, which gives 0.98² and 0.97². Only the middle is at height 1 and
  // its weight is 1, so the weighted mean height C is 1 over the sum of the nine weights.
  const double cz = 1 / (1 + 4 * ae + 4 * ak);
  struct TCase {
    const char* Name;
    std::string Obj;
    std::function<void(TCommandScene&)> Select;
    double Amount;
    std::vector<TBrushStroke> Strokes;
    TCoords Expected;
  };
  // In the push cases, each vertex rises by Amount × strength × weight: the middle rises 0.5 and
  // the edge middles 0.5 × 0.5625. In the grab cases, the corner moves by its full drag even at
  // strength 0.5, because its neighbours lie exactly at the radius and so weigh 0. The mirrored
  // grab at x = 0 mirrors onto itself, so the corner rises 2. In the fold case, vertices 0 to 2
  // belong to group "a" and still move, vertex 1 by 0.99² of the drag; vertex 3 belongs only to
  // the locked group "b" and stays.
  const TCase cases[] = {
      {"push lifts the flat grid along +z by the falloff",
       GridObj(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({k / 2, e / 2, k / 2, e / 2, 0.5, e / 2, k / 2, e / 2, k / 2})},
      {"Amount 2 doubles a push",
       GridObj(false),
       [](TCommandScene&) {},
       2,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({k, e, k, e, 1, e, k, e, k})},
      {"Amount 0 changes nothing",
       GridObj(false),
       [](TCommandScene&) {},
       0,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0}),
        Stroke(TBrushTool::Grab, 2, 0.5, {1, 1, 0}, {1, 2, 3})},
       FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a negative strength pulls",
       GridObj(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, -0.5, {1, 1, 0})},
       FlatGridWithZ({-k / 2, -e / 2, -k / 2, -e / 2, -0.5, -e / 2, -k / 2, -e / 2, -k / 2})},
      {"a soft weight limits the push to its vertex",
       GridObj(false),
       [](TCommandScene& s) { s.V(4).SetSoftWeight(0.5f); },
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0})},
       FlatGridWithZ({0, 0, 0, 0, 0.25, 0, 0, 0, 0})},
      {"smooth pulls the middle halfway down; the border stays",
       GridObj(true),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Smooth, 10, 0.5, {1, 1, 1})},
       FlatGridWithZ({0, 0, 0, 0, 0.5, 0, 0, 0, 0})},
      {"flatten takes every vertex halfway to the weighted plane",
       GridObj(true),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Flatten, 10, 0.5, {1, 1, 1})},
       FlatGridWithZ({0.5 * ak * cz, 0.5 * ae * cz, 0.5 * ak * cz, 0.5 * ae * cz, 0.5 + 0.5 * cz,
                      0.5 * ae * cz, 0.5 * ak * cz, 0.5 * ae * cz, 0.5 * ak * cz})},
      {"restore after a push brings the grid back",
       GridObj(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Push, 2, 0.5, {1, 1, 0}),
        Stroke(TBrushTool::Restore, 1e7, 1, {1, 1, 0})},
       FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"grab drags the corner alone",
       GridObj(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {0, 0, 1})},
       FlatGridWithZ({1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a mirrored grab at x = 0 applies twice, weighed at the stroke's start",
       GridObj(false),
       [](TCommandScene&) {},
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {0, 0, 1}, true)},
       FlatGridWithZ({2, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"an X-locked vertex keeps its x",
       GridObj(false),
       [](TCommandScene& s) { s.V(0).XLocked = true; },
       1,
       {Stroke(TBrushTool::Grab, 1, 0.5, {0, 0, 0}, {1, 0, 1})},
       FlatGridWithZ({1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"a padlocked group's own vertex stays",
       kFoldObj,
       [](TCommandScene& s) { s.Mesh().Faces[1].SetGroupUnlocked(false); },
       1,
       {Stroke(TBrushTool::Grab, 10, 0.5, {0, 0, 0}, {0, 1, 0})},
       {{0, 1, 0}, {1, 0.9801, 0}, {0, 1.9801, 0}, {0, 0, 1}}},
  };
  // Select runs before the brush is added, so soft weights and locks are already set when Prepare
  // runs. SetObject then applies every stroke, and the tolerance of 1e-9 absorbs rounding in the
  // weight sums.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCommandScene s(c.Obj);
    c.Select(s);
    TSCBrush& b = s.Add<TSCBrush>();
    b.Amount = c.Amount;
    b.Strokes = c.Strokes;
    b.Prepare();
    b.SetObject(std::monostate{});
    test::ExpectNear(Coords(s.Mesh()), c.Expected, 1e-9);
  }
}

TEST(BrushTest, MorphPositionsFollowTheirVertexAndComeBackWithIt) {
  TCommandScene s(kFoldObj);
  TMorphTarget& ta = s.AddTarget(s.Group("a"), "ta", {0, 0, 0.5});
  TMorphTarget& tb = s.AddTarget(s.Group("b"), "tb", {0.5, 0, 0});
  ta.Value = 1;
  tb.Value = 1;
  s.Mesh().Groups.ForEach([](TGroup& g) { g.ApplyMorphTargets(); });
  // ApplyMorphTargets fills each group vertex's shaped position, the base moved by every target at
  // value 1. Vertex 1 is therefore shaped at (1, 0, 0.5).
  const TCoords mesh = Coords(s.Mesh()), a = Coords(ta), b = Coords(tb), shaped = Shaped(s.Mesh());
  TSCBrush& brush = s.Add<TSCBrush>();
  // A grab of vertex 1 alone, which only group "a" holds, at its shaped position.
  brush.Strokes = {Stroke(TBrushTool::Grab, 0.5, 0, {1, 0, 0.5}, {0, 0, 1})};
  brush.Prepare();
  brush.SetObject(std::monostate{});
  TCoords movedMesh = mesh, movedA = a, movedShaped = shaped;
  movedMesh[1][2] += 1;
  movedA[1][2] += 1;
  movedShaped[1][2] += 1;  // a's shaped points come first
  test::ExpectNear(Coords(s.Mesh()), movedMesh);
  test::ExpectNear(Coords(ta), movedA);
  // Target tb belongs to group "b", which does not hold vertex 1, so its positions stay as they
  // were.
  test::ExpectNear(Coords(tb), b);
  test::ExpectNear(Shaped(s.Mesh()), movedShaped);
  // Executed again, the same vertex moves anew from where it started.
  brush.Amount = 2;
  // Execute starts again from the positions saved before the first application rather than adding
  // to the moved ones. With Amount 2, the total lift becomes 2, not 3.
  brush.Execute();
  movedMesh[1][2] += 1;
  movedA[1][2] += 1;
  test::ExpectNear(Coords(s.Mesh()), movedMesh);
  test::ExpectNear(Coords(ta), movedA);
  brush.Amount = 0;
  // Amount 0 gives back the starting mesh, target and shaped points exactly, so the comparison is
  // exact equality rather than a tolerance.
  brush.Execute();
  EXPECT_EQ(Coords(s.Mesh()), mesh);
  EXPECT_EQ(Coords(ta), a);
  EXPECT_EQ(Shaped(s.Mesh()), shaped);
}

TEST(BrushTest, StrokesAreAddedAndRemovedAndTheCaptionCountsThem) {
  TCommandScene s(GridObj(false));
  TSCBrush& b = s.Add<TSCBrush>();
  b.Prepare();
  b.SetObject(std::monostate{});
  EXPECT_EQ(b.Caption, "Brush 0 strokes");
  const double from[3] = {0, 1, 0}, to[3] = {2, 1, 0};
  b.NewRadius = 1;
  b.NewStrength = 0.25;
  // With radius 1, the dabs fall 0.25 apart over a length of 2. That makes 8 steps and 9 dabs, or
  // 27 doubles. Vertex 4 at (1, 1, 0) lies on the line, so it moves.
  b.AddStroke(from, to);
  EXPECT_EQ(b.Caption, "Brush 1 stroke");
  ASSERT_EQ(b.Strokes.size(), 1u);
  // Dabs a quarter of the radius apart, both ends included.
  EXPECT_EQ(b.Strokes[0].Dabs.size(), 3u * 9);
  EXPECT_GT(s.V(4).Z, 0);
  // Removing the last stroke undoes its effect, leaving the grid flat again. A call with no
  // strokes left returns false.
  EXPECT_TRUE(b.RemoveLastStroke());
  EXPECT_EQ(b.Caption, "Brush 0 strokes");
  EXPECT_EQ(Coords(s.Mesh()), FlatGridWithZ({0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(b.RemoveLastStroke());
  // The defaults scale with the figure: 5% and 0.2% of its height of 2.
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultRadius(2), 0.1);
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultStrength(TBrushTool::Push, 2), 0.004);
  // The smooth strength does not scale with the figure's height.
  EXPECT_DOUBLE_EQ(TSCBrush::DefaultStrength(TBrushTool::Smooth, 2), 0.5);
}

TEST(BrushTest, ThePanelAddsAStrokeBetweenTwoPickedVerticesAndRemovesIt) {
  TCommandScene s(GridObj(false));
  TSCBrush& b = s.Add<TSCBrush>();
  b.Prepare();
  b.SetObject(std::monostate{});
  s.ShowControls(b);
  // The null pointer argument only selects the control type T. After the failure is recorded, the
  // lambda throws, so the test stops instead of returning a reference to nothing.
  auto find = [&]<class T>(T*, const std::string& text) -> T& {
    for (const auto& c : s.panel.Controls())
      if (auto* t = dynamic_cast<T*>(c.get()); t && t->Text == text) return *t;
    ADD_FAILURE() << "no control " << text;
    throw std::runtime_error(text);
  };
  auto& add = find(static_cast<test::TFakeButton*>(nullptr), "Add stroke");
  auto& remove = find(static_cast<test::TFakeButton*>(nullptr), "Remove last stroke");
  auto& smooth = find(static_cast<test::TFakeRadioButton*>(nullptr), "smooth");
  auto count = [&] {
    for (const auto& c : s.panel.Controls())
      if (auto* t = dynamic_cast<test::TFakeTextLine*>(c.get())) return t->Text;
    return std::string();
  };
  EXPECT_EQ(count(), "0 strokes");
  EXPECT_FALSE(remove.Enabled);
  // Amount, Radius and Strength, the new radius 5% of the height of 2.
  ASSERT_EQ(s.panel.BlankEdits.size(), 3u);
  EXPECT_DOUBLE_EQ(s.panel.Edit(1).Value(), 0.1);
  EXPECT_DOUBLE_EQ(s.panel.Edit(2).Value(), 0.004);
  smooth.SetChecked(true);
  smooth.Changed();
  EXPECT_EQ(b.NewTool, TBrushTool::Smooth);
  // Choosing the smooth tool resets the strength field to that tool's default.
  EXPECT_DOUBLE_EQ(s.panel.Edit(2).Value(), 0.5);
  s.panel.Edit(1).Type(0.5);

  EXPECT_FALSE(b.PickVertex(s.V(3))) << "a pick before \"Add stroke\" is the usual pick";
  add.Changed();
  // After "Add stroke", the first pick sets the stroke's start and is consumed. The second pick
  // ends the stroke and adds it with the tool, radius and strength shown in the panel.
  EXPECT_TRUE(b.PickVertex(s.V(3)));
  EXPECT_EQ(count(), "0 strokes; pick the end of the new stroke");
  EXPECT_TRUE(b.PickVertex(s.V(5)));
  EXPECT_EQ(count(), "1 stroke");
  EXPECT_EQ(b.Caption, "Brush 1 stroke");
  ASSERT_EQ(b.Strokes.size(), 1u);
  const TBrushStroke& k = b.Strokes[0];
  EXPECT_EQ(k.Tool, TBrushTool::Smooth);
  EXPECT_EQ(k.Radius, 0.5);
  EXPECT_EQ(k.Strength, 0.5);
  // From (0, 1, 0) to (2, 1, 0), a dab each eighth of the way.
  ASSERT_EQ(k.Dabs.size(), 3u * 17);
  EXPECT_EQ(k.Dabs[3], 0.125);
  EXPECT_EQ(k.Dabs[3 * 16], 2);
  EXPECT_TRUE(remove.Enabled);

  s.panel.Edit(0).Type(2);
  EXPECT_EQ(b.Amount, 2);
  remove.Changed();
  EXPECT_TRUE(b.Strokes.empty());
  EXPECT_EQ(count(), "0 strokes");
  EXPECT_EQ(b.Caption, "Brush 0 strokes");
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
  // The offset counts back from the end of the record over the bytes from the radius onward. It
  // therefore relies on this one-dab grab stroke ending the record. Eight zero bytes read back as
  // a radius of 0.0.
  const std::size_t radius = bad.size() - (8 + 8 + 1 + 4 + 24 + 24);
  for (std::size_t i = 0; i < 8; ++i) bad[radius + i] = 0;
  TObjectStream damaged(bad);
  try {
    damaged.Get();
    ADD_FAILURE() << "read";
  } catch (const EObjectStream& e) {
    // The refusal must name the radius, not just fail.
    EXPECT_NE(std::string(e.what()).find("radius"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------------------------
// In the stack

class BrushStackTest : public test::StackFileFixture {
 protected:
  // Saved stacks go in the fixture's temporary directory.
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }
  // Select all, then a brush of a push and a mirrored grab; the last line current.
  TSCBrush& BuildStack() {
    controller_.NewStack(Target());
    Add(7);
    // The brush's parameters come from the fixture's GiveParameters, which must give it exactly
    // two strokes.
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
  // Two figures are loaded, so the brush's mesh is second. Reading the stack must find that mesh
  // by its name "figure" rather than by its index.
  test::AddFixedFigure(other.Live(), otherDir, "figure");
  const TCoords before = Coords(*other.Live().Mesh(0));
  ASSERT_TRUE(other.LoadStack(file));
  ASSERT_EQ(window.Lines.size(), 3u);
  EXPECT_EQ(window.Lines[2], "Brush 2 strokes");
  other.MakeCurrent(2);
  EXPECT_EQ(Coords(*other.Live().Mesh(1)), edited);
  // The mesh ahead of it is left as it was.
  EXPECT_EQ(Coords(*other.Live().Mesh(0)), before);

  // The JSON form reads back into the same record.
  const std::unique_ptr<TStackMng> read = ReadStackFile(file);
  const std::string json = StackToJson(*read);
  EXPECT_NE(json.find("\"kind\": \"brush\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"drag\""), std::string::npos) << json;
  const std::unique_ptr<TStackMng> back = StackFromJson(json, "brush.json");
  // Converting to JSON and back must reproduce the stored record byte for byte, drag included.
  EXPECT_EQ(StoredBytes(*back), StoredBytes(*read));
}

#ifndef _WIN32
TEST_F(BrushStackTest, TheBatchListingShowsTheAmountAndTheStrokeCount) {
  // Runs the batch tool on the golden file. The listing line gives the line number, the caption,
  // the mesh name, the amount and the stroke count.
  const test::TRun listing =
      test::RunBatch("stack " + test::Quoted(test::DataFile("brush_kind.stk")), dir_.Path());
  ASSERT_EQ(listing.ExitCode, 0) << listing.Err;
  EXPECT_NE(listing.Out.find("  2  Brush 2 strokes  mesh=\"figure\" amount=0.5 strokes=2\n"),
            std::string::npos)
      << listing.Out;
}
#endif

TEST(BrushJsonTest, StrokesThatCannotBeKeptAreRefusedByTheirPlace) {
  struct TCase {
    const char* Stroke;
    const char* Message;
  };
  // Each bad stroke follows a good one inside the second command, which is why every message
  // points at commands[1].strokes[1]. The file name is prefixed to the message. A grab needs
  // exactly one dab. A radius must be above 0. The tool must be a known name.
  const TCase cases[] = {
      {R"({"tool": "push", "radius": 0, "strength": 1, "dabs": [[0, 0, 0]]})",
       "commands[1].strokes[1].radius: a brush radius that is not above 0"},
      {R"({"tool": "smooth", "radius": -2, "strength": 1, "dabs": []})",
       "commands[1].strokes[1].radius: a brush radius that is not above 0"},
      {R"({"tool": "grab", "radius": 1, "dabs": [[0, 0, 0], [1, 0, 0]], "drag": [0, 0, 1]})",
       "commands[1].strokes[1].dabs: a grab stroke with other than one dab"},
      {R"({"tool": "grab", "radius": 1, "dabs": [], "drag": [0, 0, 1]})",
       "commands[1].strokes[1].dabs: a grab stroke with other than one dab"},
      {R"({"tool": 9, "radius": 1, "dabs": []})",
       "commands[1].strokes[1].tool: an unknown brush tool"},
  };
  const std::string good = R"({"tool": "push", "radius": 1, "strength": 0.5, "dabs": [[0, 1, 2]]})";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stroke);
    const std::string text =
        R"({"format": "tarvel-stack", "version": 1, "commands": [{"kind": "select-all"}, )"
        R"({"kind": "brush", "strokes": [)" +
        good + ", " + c.Stroke + "]}]}";
    try {
      StackFromJson(text, "bad.json");
      ADD_FAILURE() << "read without complaint";
    } catch (const EStackJson& e) {
      EXPECT_EQ(std::string(e.what()), std::string("bad.json: ") + c.Message);
    }
  }
  // The good stroke alone reads.
  const std::unique_ptr<TStackMng> read = StackFromJson(
      R"({"format": "tarvel-stack", "version": 1, "commands": [{"kind": "brush", "strokes": [)" +
          good + "]}]}",
      "good.json");
  // The brush is the last command, and its one dab comes back as a flat triple.
  const auto& brush = dynamic_cast<const TSCBrush&>(*read->Command(read->Count() - 1));
  ASSERT_EQ(brush.Strokes.size(), 1u);
  EXPECT_EQ(brush.Strokes[0].Dabs, (std::vector<double>{0, 1, 2}));
}

TEST_F(BrushStackTest, MatchesTheGoldenFileAndAReaderWithoutTheKindRefusesIt) {
  BuildStack();
  const std::string file = File("brush.stk");
  ASSERT_TRUE(controller_.SaveStack(file));
  const std::string golden = test::DataFile("brush_kind.stk");
  // When goldens are being updated, the new file replaces the golden before the comparison, so the
  // comparison passes.
  if (test::UpdatingGolden())
    std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(test::FileBytes(file), test::FileBytes(golden)) << "the stored brush changed";

  // The registry without the brush's stream id stands for a reader that does not know this kind.
  // Reading must stop with an error that names the stored kind number, rather than skip the
  // record.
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

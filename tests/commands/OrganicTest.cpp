/*
 * Checks the inflate and smooth modifiers: hand-worked displacements on a cube, flat grids and a
 * fold, how morph targets and seam vertices follow, how panel edits set parameters and captions,
 * the exact stored record of each kind, refusal of damaged records, the field walk with its range
 * limits, and caption number formatting. TScene adds a modifier in the order setup, Prepare,
 * SetObject, ShowControls, and the tests then edit it through its fake panel. OrganicStackTest
 * drives the same kinds through a stack controller to check replay from the pristine mesh,
 * reloading onto another copy of the figure, and reading with a registry that lacks them.
 */
#include "commands/Organic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "commands/CommandFakes.h"
#include "stack/CommandFields.h"
#include "stack/StackFile.h"
#include "stack/StackFileFixture.h"

namespace tarvel {

namespace {

using test::BaseHex;
using test::ExpectNear;
using test::GridObj;
using test::Hex;
using test::kFoldObj;
using test::ReloadCommand;
using test::StoredBytes;
using test::StrHex;
using test::TCommandScene;
using test::TFakeCheckBox;
using test::ToHex;
using test::TXyz;

using test::Coords;
using test::Shaped;
using test::TCoords;

// The cube from -1 to 1, every face turned outwards, each face its own group.
const std::string kCube = test::ObjText({{-1, -1, -1},
                                         {1, -1, -1},
                                         {1, 1, -1},
                                         {-1, 1, -1},
                                         {-1, -1, 1},
                                         {1, -1, 1},
                                         {1, 1, 1},
                                         {-1, 1, 1}},
                                        {{"bottom", {1, 4, 3, 2}},
                                         {"top", {5, 6, 7, 8}},
                                         {"front", {1, 2, 6, 5}},
                                         {"back", {4, 8, 7, 3}},
                                         {"right", {1, 5, 8, 4}},
                                         {"left", {2, 3, 7, 6}}});

// A command scene over the given OBJ text; SelectAll selects every face of its mesh, so that every
// vertex takes part in the modifiers below.
struct TScene : TCommandScene {
  explicit TScene(const std::string& obj) : TCommandScene(obj) {}
  void SelectAll() { Mesh().SelectAllFaces(true); }
  // Adding: Prepare, SetObject with no object, then the controls.
  template <class T>
  T& AddModifier(std::function<void(T&)> setup = {}) {
    T& c = Add<T>();
    // The setup callback runs before Prepare, so the parameters it sets are already in place when
    // Prepare and SetObject run.
    if (setup) setup(c);
    c.Prepare();
    c.SetObject(std::monostate{});
    // Controls are shown last, so the panel's edits start from the parameters already set, as the
    // controls test checks with 5 and 0.5.
    ShowControls(c);
    return c;
  }
};

TEST(OrganicTest, SmallMeshesMoveByHand) {
  // Each cube corner touches three faces, so its normal is (±1, ±1, ±1)/√3. Inflating by d moves
  // every coordinate outwards by d·r3. For example, d = 0.5 turns 1 into 1 + 0.5/√3 ≈ 1.289, which
  // is what cubeScaled expects.
  const double r3 = 1 / std::sqrt(3.0);
  const double s2 = std::sqrt(2.0);
  auto inflate = [](double d) {
    return [d](TScene& s) { s.AddModifier<TSCInflate>([d](TSCInflate& c) { c.Distance = d; }); };
  };
  auto smooth = [](int n, double strength, bool keep) {
    return [=](TScene& s) {
      s.AddModifier<TSCSmooth>([=](TSCSmooth& c) {
        c.Iterations = n;
        c.Strength = strength;
        c.KeepBorders = keep;
      });
    };
  };
  // Builds the eight cube corners in kCube's vertex order, scaled by f. x is +1 for vertices 1, 2,
  // 5 and 6, y for 2, 3, 6 and 7, and z for 4 to 7; i = 6, for example, gives (f, f, f).
  auto cubeScaled = [](double f) {
    TCoords out;
    for (int i = 0; i < 8; ++i) {
      const double x = (i == 1 || i == 2 || i == 5 || i == 6) ? 1 : -1;
      const double y = (i == 2 || i == 3 || i == 6 || i == 7) ? 1 : -1;
      const double z = i >= 4 ? 1 : -1;
      out.push_back({x * f, y * f, z * f});
    }
    return out;
  };
  struct TCase {
    const char* Name;
    std::string Obj;
    std::function<void(TScene&)> Select;
    std::function<void(TScene&)> Run;
    TCoords Expected;
  };
  // Smooth moves a vertex by strength times the gap to the mean of its neighbours. On the cube,
  // corner (1, 1, 1) has neighbours (-1, 1, 1), (1, -1, 1) and (1, 1, -1), mean (1/3, 1/3, 1/3).
  // Going halfway gives 2/3, and a second pass from that result gives 4/9. On the grid, the raised
  // middle vertex at z = 1 has four neighbours at z = 0, so strength 0.5 halves its height each
  // pass: 0.5, then 0.25.
  const TCase cases[] = {
      {"cube inflates along the corner diagonals", kCube, [](TScene& s) { s.SelectAll(); },
       inflate(0.5), cubeScaled(1 + 0.5 * r3)},
      {"cube deflates", kCube, [](TScene& s) { s.SelectAll(); }, inflate(-0.25),
       cubeScaled(1 - 0.25 * r3)},
      {"normals count faces that do not take part", kCube,
       [](TScene& s) { s.Group("top").SelectFaces(true); }, inflate(std::sqrt(3.0)),
       [&] {
         TCoords c = cubeScaled(1);
         // Only the top face takes part, yet each top corner's normal still averages all three
         // faces it touches. Moving √3 along it adds ±1 to every coordinate, so 1 becomes 2 for
         // vertices 4 to 7, while the bottom corners stay.
         for (int i = 4; i < 8; ++i)
           for (auto& a : c[static_cast<std::size_t>(i)]) a *= 2;
         return c;
       }()},
      {"cube smooths towards its centre", kCube, [](TScene& s) { s.SelectAll(); },
       smooth(1, 0.5, true), cubeScaled(2.0 / 3)},
      {"two iterations start from the first one's result", kCube, [](TScene& s) { s.SelectAll(); },
       smooth(2, 0.5, true), cubeScaled(4.0 / 9)},
      {"X-locked corner keeps its x in every iteration", kCube,
       [](TScene& s) {
         s.SelectAll();
         // Vertex 6 is the corner (1, 1, 1); locking its x keeps that coordinate at 1 while y and
         // z still move.
         s.V(6).XLocked = true;
       },
       smooth(2, 0.5, true),
       [] {
         // After one iteration every corner is at 2/3 of itself but (1, 1, 1), which keeps
         // x = 1; the second iteration sees that x at the three neighbours of that corner.
         const double f = 4.0 / 9;
         // Traced from the first pass: vertex 2's neighbours have x 2/3, -2/3 and the locked 1,
         // mean 1/3, and halfway from 2/3 gives 0.5. Vertex 7's neighbours have -2/3, -2/3 and 1,
         // mean -1/9, and halfway from -2/3 gives -7/18. Vertex 5 mirrors vertex 2.
         return TCoords{{-f, -f, -f}, {f, -f, -f},  {0.5, f, -f}, {-f, f, -f},
                        {-f, -f, f},  {0.5, -f, f}, {1, f, f},    {-7.0 / 18, f, f}};
       }()},
      {"X-locked corner inflates in y and z only", kCube,
       [](TScene& s) {
         s.SelectAll();
         s.V(6).XLocked = true;
       },
       inflate(std::sqrt(3.0)),
       [] {
         // Moving √3 along (±1, ±1, ±1)/√3 adds ±1 to every coordinate, so each ±1 becomes ±2,
         // except vertex 6's locked x, which stays at 1.
         TCoords c = {{-2, -2, -2}, {2, -2, -2}, {2, 2, -2}, {-2, 2, -2},
                      {-2, -2, 2},  {2, -2, 2},  {1, 2, 2},  {-2, 2, 2}};
         return c;
       }()},
      {"flat grid inflates along +z with soft weights",
       GridObj(false),
       [](TScene& s) {
         // Nothing is selected, so only soft-weighted vertices move, each by the distance times
         // its weight along +z. 2 × 0.5 puts vertex 0 at z = 1, and 2 × 0.25 puts vertex 4 at z =
         // 0.5; unweighted vertices stay at z = 0.
         s.V(0).SetSoftWeight(0.5f);
         s.V(1).SetSoftWeight(0.99995f);
         s.V(4).SetSoftWeight(0.25f);
       },
       inflate(2),
       {{0, 0, 1},
        {1, 0, 2},
        {2, 0, 0},
        {0, 1, 0},
        {1, 1, 0.5},
        {2, 1, 0},
        {0, 2, 0},
        {1, 2, 0},
        {2, 2, 0}}},
      {"kept borders stay, the middle falls",
       GridObj(true),
       [](TScene& s) { s.SelectAll(); },
       smooth(2, 0.5, true),
       {{0, 0, 0},
        {1, 0, 0},
        {2, 0, 0},
        {0, 1, 0},
        {1, 1, 0.25},
        {2, 1, 0},
        {0, 2, 0},
        {1, 2, 0},
        {2, 2, 0}}},
      {"free borders move too",
       GridObj(true),
       [](TScene& s) { s.SelectAll(); },
       smooth(1, 0.5, false),
       {{0.25, 0.25, 0},
        {1, 1.0 / 6, 1.0 / 6},
        {1.75, 0.25, 0},
        {1.0 / 6, 1, 1.0 / 6},
        {1, 1, 0.5},
        {2 - 1.0 / 6, 1, 1.0 / 6},
        {0.25, 1.75, 0},
        {1, 2 - 1.0 / 6, 1.0 / 6},
        {1.75, 1.75, 0}}},
      {"a soft weight scales the strength; neighbours need not take part",
       GridObj(true),
       [](TScene& s) { s.V(4).SetSoftWeight(0.5f); },
       smooth(1, 1, true),
       {{0, 0, 0},
        {1, 0, 0},
        {2, 0, 0},
        {0, 1, 0},
        {1, 1, 0.5},
        {2, 1, 0},
        {0, 2, 0},
        {1, 2, 0},
        {2, 2, 0}}},
      {"nothing taking part moves nothing",
       GridObj(true),
       [](TScene&) {},
       smooth(3, 1, false),
       {{0, 0, 0},
        {1, 0, 0},
        {2, 0, 0},
        {0, 1, 0},
        {1, 1, 1},
        {2, 1, 0},
        {0, 2, 0},
        {1, 2, 0},
        {2, 2, 0}}},
      {"a seam vertex takes the normal of both groups' faces",
       kFoldObj,
       [](TScene& s) { s.SelectAll(); },
       inflate(s2),
       {{1, 0, 1}, {1, 0, s2}, {1, 1, 1}, {s2, 0, 1}}},
  };
  // Each case builds a fresh scene from its OBJ text, so no case sees another's edits. In the
  // free-borders case, corner (0, 0, 0) has neighbours (1, 0, 0) and (0, 1, 0), mean (0.5, 0.5,
  // 0), and halfway gives (0.25, 0.25, 0). Edge vertex (1, 0, 0) has neighbours at (0, 0, 0), (2,
  // 0, 0) and the raised (1, 1, 1), mean (1, 1/3, 1/3), giving (1, 1/6, 1/6).
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScene s(c.Obj);
    c.Select(s);
    c.Run(s);
    ExpectNear(Coords(s.Mesh()), c.Expected);
  }
}

TEST(OrganicTest, SeamVerticesMoveOnceAndTheirMorphPositionsFollowInEveryGroup) {
  TScene s(kFoldObj);
  // Group a's target offsets its vertices 0.5 in z and group b's 0.5 in x. With both dials at 1,
  // ApplyMorphTargets puts those offsets into the shaped positions before the inflate.
  TMorphTarget& ta = s.AddTarget(s.Group("a"), "ta", {0, 0, 0.5});
  TMorphTarget& tb = s.AddTarget(s.Group("b"), "tb", {0.5, 0, 0});
  ta.Value = 1;
  tb.Value = 1;
  s.Mesh().Groups.ForEach([](TGroup& g) { g.ApplyMorphTargets(); });
  // Morph positions before the modifier, the baseline for the expected displacement.
  const TCoords beforeA = Coords(ta), beforeB = Coords(tb);
  s.SelectAll();
  auto& inflate = s.AddModifier<TSCInflate>();
  s.panel.Edit(0).Type(0.25);
  EXPECT_EQ(inflate.Distance, 0.25);
  EXPECT_EQ(inflate.Caption, "Inflate 0.25");

  // Every morph position moved by its vertex's displacement, the seam's in both groups alike.
  const TCoords now = Coords(s.Mesh());
  // A fresh fold mesh gives the positions before inflating, so now − start is each mesh vertex's
  // displacement.
  const TCoords start = [&] {
    TScene fresh(kFoldObj);
    return Coords(fresh.Mesh());
  }();
  // Expected morph position of a group's k-th vertex: its earlier position plus the displacement
  // of the mesh vertex it maps to through VertexIndex. A seam vertex therefore gets the same shift
  // in both groups.
  auto moved = [&](const TCoords& before, const TGroup& g, std::size_t k) {
    const auto v = static_cast<std::size_t>(g.Vertices[static_cast<std::int32_t>(k)].VertexIndex);
    std::array<double, 3> p{};
    for (std::size_t a = 0; a < 3; ++a) p[a] = before[k][a] + now[v][a] - start[v][a];
    return p;
  };
  // Checks the first three vertices of each group, axis by axis, to within 1e-12.
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t a = 0; a < 3; ++a) {
      EXPECT_NEAR(Coords(ta)[k][a], moved(beforeA, s.Group("a"), k)[a], 1e-12);
      EXPECT_NEAR(Coords(tb)[k][a], moved(beforeB, s.Group("b"), k)[a], 1e-12);
    }
  }
  // Vertex 1 (index 0) is in both groups; its two shaped positions differ only by the dials,
  // which moved with it: no crack opens.
  const TGroupVertex& inA = s.Group("a").Vertices[0];
  const TGroupVertex& inB = s.Group("b").Vertices[0];
  ASSERT_EQ(inA.VertexIndex, 0);
  ASSERT_EQ(inB.VertexIndex, 0);
  // Shaped minus mesh position is exactly the dial offset: 0.5 in z for group a and 0.5 in x for
  // group b, with the other axis unchanged.
  EXPECT_NEAR(inA.Shaped.X - now[0][0], 0, 1e-6);
  EXPECT_NEAR(inA.Shaped.Z - now[0][2], 0.5, 1e-6);
  EXPECT_NEAR(inB.Shaped.X - now[0][0], 0.5, 1e-6);
  EXPECT_NEAR(inB.Shaped.Z - now[0][2], 0, 1e-6);
}

// Typing ten values must leave the same mesh, shaped positions and morph positions as typing only
// the last one. These are compared exactly, so edits must not build on one another's results.
TEST(OrganicTest, ChangingAParameterTenTimesEqualsSettingItOnce) {
  struct TCase {
    const char* Name;
    std::function<void(TScene&)> Add;
    // Index of the panel edit that receives the values: 0 for distance or iterations, 1 for
    // smooth's strength.
    std::size_t Field;
    std::vector<double> Many;
    double Once;
  };
  auto addInflate = [](TScene& s) { s.AddModifier<TSCInflate>(); };
  auto addSmooth = [](TScene& s) { s.AddModifier<TSCSmooth>(); };
  const TCase cases[] = {
      {"inflate distance", addInflate, 0, {0.5, -1, 3, 0.001, 12, 0.25, 3, 3, 100, 0.125}, 0.125},
      {"smooth iterations", addSmooth, 0, {1, 7, 3, 1000, 2, 9, 4, 4, 12, 3}, 3},
      {"smooth strength", addSmooth, 1, {1, 0, 0.3, 0.9, 0.1, 0.5, 1, 0.2, 0.2, 0.75}, 0.75},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto run = [&](const std::vector<double>& typed) {
      // Each run builds its own scene with a selection, a soft weight, a morph target at 0.5 and
      // one face unselected, so weights, morphs and partial selection all take part.
      auto s = std::make_unique<TScene>(GridObj(true));
      s->Group("grid").SelectFaces(true);
      s->V(8).SetSoftWeight(0.3f);
      s->AddTarget(s->Group("grid"), "m", {0.25, 0.5, 0}).Value = 0.5f;
      s->Mesh().Groups.ForEach([](TGroup& g) { g.ApplyMorphTargets(); });
      s->Mesh().Faces[3].SetSelected(false);  // vertex 9 keeps only its soft weight
      c.Add(*s);
      for (double v : typed) s->panel.Edit(c.Field).Type(v);
      return s;
    };
    const auto many = run(c.Many);
    const auto once = run({c.Once});
    EXPECT_EQ(Coords(many->Mesh()), Coords(once->Mesh()));
    EXPECT_EQ(Shaped(many->Mesh()), Shaped(once->Mesh()));
    EXPECT_EQ(Coords(*many->Group("grid").MorphTargets[0]),
              Coords(*once->Group("grid").MorphTargets[0]));
    // The result must differ from an untouched grid, so the comparisons above are not of two
    // unmoved meshes.
    EXPECT_NE(Coords(once->Mesh()), Coords(TScene(GridObj(true)).Mesh()));
  }
}

TEST(OrganicTest, ControlsEditTheParametersAndTheCaption) {
  TScene s(GridObj(true));
  s.SelectAll();
  auto& smooth = s.AddModifier<TSCSmooth>();
  // The fresh caption shows the defaults, 5 iterations at strength 0.5, and borders start kept.
  EXPECT_EQ(smooth.Caption, "Smooth 5 x 0.5");
  ASSERT_EQ(s.panel.BlankEdits.size(), 2u);
  EXPECT_EQ(s.panel.Edit(0).Value(), 5);
  EXPECT_EQ(s.panel.Edit(1).Value(), 0.5);
  TFakeCheckBox* keep = nullptr;
  for (const auto& control : s.panel.Controls())
    if (auto* b = dynamic_cast<TFakeCheckBox*>(control.get())) keep = b;
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(keep->Checked());

  // Typed iterations round to a whole count, 2.6 to 3, and clamp to at most 1000.
  s.panel.Edit(0).Type(2.6);  // whole iterations only
  EXPECT_EQ(smooth.Iterations, 3);
  s.panel.Edit(0).Type(5000);
  EXPECT_EQ(smooth.Iterations, 1000);
  // Strength clamps to at most 1.
  s.panel.Edit(1).Type(1.5);
  EXPECT_EQ(smooth.Strength, 1);
  s.panel.Edit(1).Type(0.25);
  s.panel.Edit(0).Type(2);
  EXPECT_EQ(smooth.Caption, "Smooth 2 x 0.25");
  const TCoords kept = Coords(s.Mesh());
  // With borders kept, corner vertex 0 stays at the origin after two passes.
  EXPECT_EQ(kept[0], (std::array<double, 3>{0, 0, 0})) << "border kept";
  // An emptied field leaves both the last valid strength and the mesh as they were.
  s.panel.Edit(1).Empty();
  EXPECT_EQ(smooth.Strength, 0.25) << "an emptied field is ignored";
  EXPECT_EQ(Coords(s.Mesh()), kept);
  // The fake box needs Changed after SetChecked for the command to see the new state; once borders
  // are free, vertex 0 moves.
  keep->SetChecked(false);
  keep->Changed();
  EXPECT_FALSE(smooth.KeepBorders);
  EXPECT_NE(Coords(s.Mesh())[0], kept[0]);

  // The inflate's controls replace the smooth's in the panel, so Edit(0) is now the distance; the
  // caption starts at distance 0.
  auto& inflate = s.AddModifier<TSCInflate>();
  EXPECT_EQ(inflate.Caption, "Inflate 0");
  s.panel.Edit(0).Type(0.002);
  EXPECT_EQ(inflate.Caption, "Inflate 0.002");
  s.panel.Edit(0).Type(-1.5);
  EXPECT_EQ(inflate.Caption, "Inflate -1.5");
  // After Release, typing no longer reaches the command, and the distance keeps the last value
  // typed before.
  inflate.Release();
  s.panel.Edit(0).Type(7);
  EXPECT_EQ(inflate.Distance, -1.5) << "changes after Release are ignored";
}

TEST(OrganicTest, RecordsMatchTheirLayouts) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TSCOrganic>()> Make;
    std::string Expected;
  };
  const TCase cases[] = {
      {"inflate",
       [] {
         auto c = std::make_unique<TSCInflate>(nullptr);
         c->Distance = 0.002;
         // UpdateCaption sets the caption that goes into the record; the as-created case skips it
         // and stores NoName.
         c->UpdateCaption();
         return c;
       },
       "91 17 " + BaseHex("Inflate 0.002") + StrHex("Inflate") + "fc a9 f1 d2 4d 62 60 3f "},
      {"inflate as created", [] { return std::make_unique<TSCInflate>(nullptr); },
       "91 17 " + BaseHex("NoName") + StrHex("Inflate") + std::string(16, '0') + " "},
      {"smooth",
       [] {
         auto c = std::make_unique<TSCSmooth>(nullptr);
         c->UpdateCaption();
         return c;
       },
       "92 17 " + BaseHex("Smooth 5 x 0.5") + StrHex("Smooth") +
           "05 00 00 00  00 00 00 00 00 00 e0 3f  01 "},
      {"smooth of 1000 at full strength, free borders",
       [] {
         auto c = std::make_unique<TSCSmooth>(nullptr);
         c->Iterations = 1000;
         c->Strength = 1;
         c->KeepBorders = false;
         c->UpdateCaption();
         return c;
       },
       "92 17 " + BaseHex("Smooth 1000 x 1") + StrHex("Smooth") +
           "e8 03 00 00  00 00 00 00 00 00 f0 3f  00 "},
  };
  // Each record must match its expected bytes, read back with the same stream id and caption, and
  // write again to the same bytes.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto command = c.Make();
    const std::vector<std::uint8_t> bytes = StoredBytes(*command);
    EXPECT_EQ(bytes, Hex(c.Expected)) << ToHex(bytes);
    const auto back = ReloadCommand(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->StreamId(), command->StreamId());
    EXPECT_EQ(back->Caption, command->Caption);
    EXPECT_EQ(StoredBytes(*back), bytes);
  }
}

TEST(OrganicTest, DamagedRecordsAreRefusedWithTheReason) {
  // StoredBytes writes out-of-range values without complaint, so damaged records can be built here
  // for the reader to refuse.
  auto smoothBytes = [](std::int32_t iterations, double strength) {
    TSCSmooth c(nullptr);
    c.Iterations = iterations;
    c.Strength = strength;
    return StoredBytes(c);
  };
  TSCInflate nan(nullptr);
  nan.Distance = std::nan("");
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Reason;
  };
  const TCase cases[] = {
      {"no iterations", smoothBytes(0, 0.5), "iteration count outside 1 to 1000"},
      {"too many iterations", smoothBytes(1001, 0.5), "iteration count outside 1 to 1000"},
      {"strength above 1", smoothBytes(5, 1.5), "strength outside 0 to 1"},
      {"strength not a number", smoothBytes(5, std::nan("")), "strength outside 0 to 1"},
      {"distance not a number", StoredBytes(nan), "distance that is not a number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectStream s(c.Bytes);
    // Reading must throw EObjectStream; reaching ADD_FAILURE means a damaged record was accepted.
    try {
      s.GetAs<TStackCommand>();
      ADD_FAILURE() << "read";
    } catch (const EObjectStream& e) {
      // The message must contain the reason; iteration counts 0 and 1001, for example, both report
      // the 1 to 1000 range.
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
  }
}

// A walk over a command's fields that writes every value it meets as text, or, when reading,
// puts the given numbers into the fields it knows.
class TFieldWalk : public ICommandFields {
 public:
  // Reading is on exactly when a map of values is given; an empty map makes a walk that only
  // records.
  explicit TFieldWalk(std::map<std::string, double> given = {})
      : given_(std::move(given)), reading_(!given_.empty()) {}
  bool Reading() const override { return reading_; }
  void Field(const char* key, std::int32_t& v) override { Take(key, v); }
  void Field(const char* key, float& v) override { Take(key, v); }
  void Field(const char* key, double& v) override { Take(key, v); }
  void Field(const char* key, bool& v) override { Take(key, v); }
  // Strings, vectors and choices are recorded by key, the string with its value, and are never
  // changed.
  void Field(const char* key, std::string& v) override { Seen += std::string(key) + "=" + v + " "; }
  void Vector(const char* key, float&, float&, float&) override { Seen += key; }
  void Choice(const char* key, std::int32_t&, std::span<const char* const>) override {
    Seen += key;
  }
  std::string Seen;

 private:
  template <class T>
  void Take(const char* key, T& v) {
    // A value is assigned only when reading and its key is in the map, cast to the field's type.
    // The value is then recorded as it stands, bools as 1 or 0, since the stream has no boolalpha.
    if (auto it = given_.find(key); reading_ && it != given_.end()) v = static_cast<T>(it->second);
    std::ostringstream text;
    text << key << "=" << v << " ";
    Seen += text.str();
  }
  std::map<std::string, double> given_;
  bool reading_;
};

TEST(OrganicTest, FieldsWalkTheStoredParametersAndReadersStayInRange) {
  TSCInflate inflate(nullptr);
  inflate.Distance = -0.5;
  TFieldWalk look;
  inflate.Fields(look);
  // Inflate walks one field; smooth walks three in order, with its bool written as 1.
  EXPECT_EQ(look.Seen, "distance=-0.5 ");
  TSCSmooth smooth(nullptr);
  TFieldWalk lookSmooth;
  smooth.Fields(lookSmooth);
  EXPECT_EQ(lookSmooth.Seen, "iterations=5 strength=0.5 keep-borders=1 ");

  struct TCase {
    std::map<std::string, double> Given;
    std::int32_t Iterations;
    double Strength;
  };
  // Readers clamp what they are given: 0 iterations becomes 1 and 5000 becomes 1000; strength -1
  // becomes 0 and 7 becomes 1. A NaN strength reads as 0, and a missing iterations key leaves the
  // default 5.
  const TCase cases[] = {
      {{{"iterations", 12}, {"strength", 0.25}}, 12, 0.25},
      {{{"iterations", 0}, {"strength", -1}}, 1, 0},
      {{{"iterations", 5000}, {"strength", 7}}, 1000, 1},
      {{{"strength", std::nan("")}}, 5, 0},
  };
  for (const TCase& c : cases) {
    TSCSmooth read(nullptr);
    TFieldWalk walk(c.Given);
    read.Fields(walk);
    EXPECT_EQ(read.Iterations, c.Iterations) << walk.Seen;
    EXPECT_EQ(read.Strength, c.Strength) << walk.Seen;
  }
  TSCInflate read(nullptr);
  TFieldWalk walk({{"distance", std::numeric_limits<double>::infinity()}});
  read.Fields(walk);
  EXPECT_EQ(read.Distance, 0) << "a distance that is not finite reads as 0";
}

TEST(OrganicTest, CaptionNumbers) {
  const std::pair<double, const char*> cases[] = {
      {0.002, "0.002"}, {-1.5, "-1.5"}, {5, "5"}, {-0.0, "0"}, {0.1, "0.1"}, {1e-4, "0.0001"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(CaptionNumber(value), text) << value;
}

// ---------------------------------------------------------------------------------------------
// In the stack

class OrganicStackTest : public test::StackFileFixture {
 protected:
  // A path inside the fixture's temporary folder.
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }
  // Types into the current command's number field.
  void Type(std::size_t field, double value) {
    // The edits come from the window's panel for the current command. ASSERT_LT returns from this
    // helper only, so the calling test carries on after a failure.
    const std::vector<test::TFakeNumberEdit*> edits = window_.Params.Edits();
    ASSERT_LT(field, edits.size());
    edits[field]->Type(value);
  }
  // Select all, inflate 0.125, smooth 3 x 0.75: the last line current.
  void BuildStack() {
    controller_.NewStack(Target());
    Add(7);
    Add<TSCInflate>(1501);
    Type(0, 0.125);
    Add<TSCSmooth>(1502);
    Type(0, 3);
    Type(1, 0.75);
    // Every vertex of the small figure lies on an open border.
    for (const auto& control : window_.Params.Controls())
      if (auto* box = dynamic_cast<TFakeCheckBox*>(control.get())) {
        box->SetChecked(false);
        box->Changed();
      }
  }
};

TEST_F(OrganicStackTest, ReplayFromThePristineCopyGivesTheEditedMesh) {
  // Four lines are expected, with inflate at index 2 and smooth at index 3.
  BuildStack();
  ASSERT_EQ(window_.Lines.size(), 4u);
  EXPECT_EQ(window_.Lines[2], "Inflate 0.125");
  EXPECT_EQ(window_.Lines[3], "Smooth 3 x 0.75");
  EXPECT_FALSE(dynamic_cast<const TSCSmooth&>(*Stack().Command(3)).KeepBorders);
  const TCoords edited = Coords(Mesh());
  const TCoords raised = Coords(*Mesh().GroupByName("hat")->MorphTargets[0]);
  controller_.MakeCurrent(0);
  const TCoords pristine = Coords(Mesh());
  EXPECT_NE(pristine, edited);
  controller_.MakeCurrent(3);
  EXPECT_EQ(Coords(Mesh()), edited);
  EXPECT_EQ(Coords(*Mesh().GroupByName("hat")->MorphTargets[0]), raised);
  // Going back one line undoes only the smoothing.
  controller_.MakeCurrent(2);
  const TCoords inflated = Coords(Mesh());
  EXPECT_NE(inflated, edited);
  EXPECT_NE(inflated, pristine);
  controller_.MakeCurrent(3);
  EXPECT_EQ(Coords(Mesh()), edited);
}

TEST_F(OrganicStackTest, StoredStackRelinksOnAnotherCopyOfTheFigure) {
  BuildStack();
  const TCoords edited = Coords(Mesh());
  const std::string file = File("organic.stk");
  ASSERT_TRUE(controller_.SaveStack(file));

  test::TFakeWindow window;
  TStackController other(window);
  test::AddFixedFigure(other.Live(), dir_, "copy");
  ASSERT_TRUE(other.LoadStack(file));
  ASSERT_EQ(window.Lines.size(), 4u);
  EXPECT_EQ(window.Lines[2], "Inflate 0.125");
  const auto* smooth = dynamic_cast<const TSCSmooth*>(other.Stack()->Command(3));
  ASSERT_NE(smooth, nullptr);
  EXPECT_EQ(smooth->Iterations, 3);
  EXPECT_EQ(smooth->Strength, 0.75);
  EXPECT_FALSE(smooth->KeepBorders);
  other.MakeCurrent(3);
  EXPECT_EQ(Coords(*other.Live().Mesh(0)), edited);
}

// The stream classes of the version before the organic modifiers.
TStreamRegistry PreviousRegistry() {
  // Removes exactly the two organic stream ids, leaving every other registered class.
  return StreamRegistry().Without({TSCInflate::kStreamId, TSCSmooth::kStreamId});
}

TEST_F(OrganicStackTest, ReadersWithoutTheNewKindsRefuseThemAndEarlierFilesStillLoad) {
  BuildStack();
  const std::string file = File("organic.stk");
  ASSERT_TRUE(controller_.SaveStack(file));
  const TStreamRegistry previous = PreviousRegistry();
  TObjectStream s(test::FileBytes(file));
  // Reading with the older registry must fail, with a message naming the command kind it cannot
  // read.
  s.SetRegistry(previous);
  try {
    ReadStack(s);
    ADD_FAILURE() << "read";
  } catch (const EObjectStream& e) {
    EXPECT_NE(std::string(e.what()).find("unknown command kind 6033"), std::string::npos)
        << e.what();
  }
  // The file of every earlier kind reads with both registries alike.
  const std::vector<std::uint8_t> every = test::FileBytes(test::DataFile("every_kind.stk"));
  TObjectStream old(every);
  old.SetRegistry(previous);
  const std::unique_ptr<TStackMng> a = ReadStack(old);
  TObjectStream now(every);
  const std::unique_ptr<TStackMng> b = ReadStack(now);
  EXPECT_EQ(StoredBytes(*a), StoredBytes(*b));
  EXPECT_EQ(StoredBytes(*b), every);
}

}  // namespace
}  // namespace tarvel

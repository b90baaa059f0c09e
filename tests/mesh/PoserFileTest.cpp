// Character and pose files through the real readers: a figure opened from its character file
// gives the figure's positions plus each morph's deltas, wherever its geometry is kept; every
// kind of damage is refused with a clear message and leaves the work as it was.
#include "mesh/PoserFigure.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "mesh/PoserFixture.h"
#include "stack/EditStateFixture.h"
#include "stack/FakeWindow.h"
#include "stack/ProjectFile.h"
#include "stack/StackController.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::Channel;
using test::CharacterText;
using test::Gzipped;
using test::kSample;
using test::Lines;
using test::ReadAll;
using test::SampleGroups;
using test::TContent;
using test::TFigureGroups;
using test::TTempDir;

// The positions a target must have: the group's vertex positions plus these deltas.
void ExpectPositions(const TGroup& g, const std::string& name,
                     const std::map<std::int32_t, TBaseVertex>& deltas) {
  // Labels every failure below with the morph's name, since each test calls this helper for
  // several targets.
  SCOPED_TRACE(name);
  const TMorphTarget* t = g.MorphTargetByName(name);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->FromPoserFile);
  // A target holds one position per group vertex; stopping here keeps the loop below from reading
  // past the end of Positions.
  ASSERT_EQ(t->Positions.Count(), g.Vertices.Count());
  for (std::int32_t k = 0; k < g.Vertices.Count(); ++k) {
    // The group entry is resolved to its mesh vertex, and the expected position is that base
    // position plus the delta, if there is one.
    const TObjVertex& v = *g.VertexOf(g.Vertices[k]);
    const auto d = deltas.find(k);
    // A vertex with no entry in the map takes a value-initialised TBaseVertex as its move, so it
    // must sit exactly at the group's own position.
    const TBaseVertex move = d == deltas.end() ? TBaseVertex{} : d->second;
    EXPECT_DOUBLE_EQ(t->Positions[k].X, v.X + move.X) << k;
    EXPECT_DOUBLE_EQ(t->Positions[k].Y, v.Y + move.Y) << k;
    EXPECT_DOUBLE_EQ(t->Positions[k].Z, v.Z + move.Z) << k;
  }
}

void ExpectSampleMorphs(const TObjData& mesh) {
  // SampleGroups gives each group's vertex count, so Thin's delta at ForeArm - 1 lands on the
  // forearm's last vertex and checks the top of the index range.
  const TFigureGroups g = SampleGroups();
  ExpectPositions(*mesh.GroupByName("hip"), "Belly",
                  {{0, {0.015, 0, -0.002}}, {3, {0.25, 0.5, 0.75}}});
  ExpectPositions(*mesh.GroupByName("lForeArm"), "Thin", {{g.ForeArm - 1, {-0.1, 0, 0}}});
  ExpectPositions(*mesh.GroupByName("lShldr"), "Bulge", {{1, {0, 0.125, 0}}, {2, {0, 0, 1}}});
  // Belly is dialled to 0.5 in the character file; the value is kept on the target and is not
  // folded into its positions.
  EXPECT_EQ(mesh.GroupByName("hip")->MorphTargetByName("Belly")->Value, 0.5f);
  // One target per group: the two empty channels the report counts make no morph.
  EXPECT_EQ(mesh.GroupByName("hip")->MorphTargets.Count(), 1);
  EXPECT_EQ(mesh.GroupByName("lShldr")->MorphTargets.Count(), 1);
}

TEST(PoserFileTest, CharacterFileGivesTheFigurePlusEachMorphsDeltasPlainAndCompressed) {
  TContent c;
  // The file is stored as "Figure.obj" while the reference below spells it "figure.OBJ", so the
  // lookup must ignore letter case.
  c.Geometry("Figure.obj", ReadAll(kSample));
  // Letter case as content copied from Windows mixes it.
  const std::string text = CharacterText(":runtime:geometries:maker:figure.OBJ");
  // The same character text is loaded once plain and once gzip-compressed under the .crz name;
  // both must give the same figure.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"Hero.cr2", text}, {"Hero.crz", Gzipped(text)}}) {
    SCOPED_TRACE(name);
    TObjData mesh;
    // The mesh takes its name from the character file's stem, here "Hero".
    const TPoserFigureReport report = LoadPoserFigure(mesh, c.Character(name, bytes));
    EXPECT_EQ(mesh.Name, "Hero");
    EXPECT_TRUE(mesh.CharacterFile.ends_with(name));
    ExpectSampleMorphs(mesh);
    // Three targets are made: Belly, Thin and Bulge.
    EXPECT_EQ(report.Made.size(), 3u);
    EXPECT_EQ(report.Findings.EmptyChannels, 2);
    EXPECT_EQ(report.Findings.OwnGeometryActors, 0);  // a prop is not an actor of the figure
    EXPECT_TRUE(report.Findings.Refused.empty());
    // The shaped positions carry the dialled morph.
    const TGroup& hip = *mesh.GroupByName("hip");
    // Belly moves vertex 3 by 0.5 in y and is dialled to 0.5, so the shaped y sits 0.5 * 0.5 =
    // 0.25 above the base y.
    EXPECT_NEAR(hip.Vertices[3].Shaped.Y - hip.VertexOf(hip.Vertices[3])->Y, 0.25, 1e-6);
  }
}

TEST(PoserFileTest, GeometryIsFoundWhereverPoserKeepsIt) {
  struct TCase {
    const char* Name;
    std::string ResFile;
    bool Gzip;          // the geometry is kept as Figure.obz
    bool BesideOnly;    // no Runtime folder: the geometry lies beside the character file
    std::string Error;  // expected in the message; empty when it loads
  };
  const std::vector<TCase> cases = {
      {"mac", ":Runtime:Geometries:Maker:Figure.obj", false, false, ""},
      {"quoted slashes", "\"Runtime/Geometries/Maker/Figure.obj\"", false, false, ""},
      {"backslashes", "Runtime\\Geometries\\Maker\\Figure.obj", false, false, ""},
      {"obz for obj", ":Runtime:Geometries:Maker:Figure.obj", true, false, ""},
      {"no runtime", ":Runtime:Geometries:Maker:Figure.obj", false, true, ""},
      {"missing", ":Runtime:Geometries:Maker:Other.obj", false, false, "was not found (tried "},
      {"resource", "GetStringRes(1052,3)", false, false, "resource reference"},
  };
  // Each case builds its own content folder, so a geometry file written for one case cannot
  // satisfy the lookup of another.
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TContent c;
    std::string character;
    // Without a Runtime tree, the geometry is written directly beside Hero.cr2 in the temp folder.
    if (k.BesideOnly) {
      c.dir.Write("Figure.obj", ReadAll(kSample));
      character = c.dir.Write("Hero.cr2", CharacterText(k.ResFile));
    } else {
      if (k.Gzip)
        c.Geometry("Figure.obz", Gzipped(ReadAll(kSample)));
      else
        c.Geometry("Figure.obj", ReadAll(kSample));
      character = c.Character("Hero.cr2", CharacterText(k.ResFile));
    }
    // The character file goes through the same AddObjFile entry point as an obj file.
    TMultiObjData state;
    try {
      TObjData* mesh = state.AddObjFile(character);
      // Only cases that expect no error may reach this point; a load that should have failed fails
      // the test here.
      ASSERT_TRUE(k.Error.empty());
      ASSERT_NE(mesh, nullptr);
      ExpectSampleMorphs(*mesh);
    } catch (const EObjRead& e) {
      EXPECT_NE(std::string(e.what()).find(k.Error), std::string::npos) << e.what();
      EXPECT_FALSE(k.Error.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find("Hero.cr2, line 6"), std::string::npos) << e.what();
      // For a missing file, the message lists the paths that were tried, and the list closes with
      // the name that was asked for.
      if (k.Error.starts_with("was not")) {
        EXPECT_NE(std::string(e.what()).find("Other.obj)"), std::string::npos) << e.what();
      }
      // A failed load adds no mesh to the state.
      EXPECT_EQ(state.MeshCount(), 0);
    }
  }
}

TEST(PoserFileTest, UnsoundChannelsAreRefusedOneByOneAndTheRestLoads) {
  const TFigureGroups g = SampleGroups();
  // n is the hip group's vertex count, so the valid delta indices run from 0 to n - 1.
  const std::string n = std::to_string(g.Hip);
  struct TCase {
    std::vector<std::string> Channel;
    std::string Message;
  };
  // Far moves index n, one past the last vertex; Inf uses the "1.#INF" spelling of infinity;
  // Huge's 2e9 is above the 1e9 limit; Bin has no deltas but keeps its morph in a binary file.
  const std::vector<TCase> cases = {
      {Channel("Few", {"0 1 0 0"}, "5"),
       "Few in hip:1 was made for 5 vertices, the group has " + n},
      {Channel("Far", {n + " 1 0 0"}, n),
       "Far in hip:1 moves vertex " + n + ", the group has " + n},
      {Channel("Neg", {"-1 1 0 0"}, n), "Neg in hip:1 moves vertex -1"},
      {Channel("NaN", {"0 nan 0 0"}, n), "NaN in hip:1 has a delta that is not a finite number"},
      {Channel("Inf", {"0 0 1.#INF 0"}, n), "Inf in hip:1 has a delta that is not a finite number"},
      {Channel("Huge", {"0 0 0 2e9"}, n), "Huge in hip:1 has a delta beyond 1e9"},
      {Channel("Bin", {}, n, "0", {"\t\t\tuseBinaryMorph 1"}),
       "Bin in hip:1 keeps its deltas in a binary morph file, which Tarvel does not read; save the "
       "figure from Poser with external binary morph targets switched off"},
  };
  TContent c;
  c.Geometry("Figure.obj", ReadAll(kSample));
  std::vector<std::string> all;
  // Every unsound channel goes into one character file, next to the sample's sound ones.
  for (const TCase& k : cases) all.insert(all.end(), k.Channel.begin(), k.Channel.end());
  TObjData mesh;
  const TPoserFigureReport report = LoadPoserFigure(
      mesh, c.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj", all)));
  // The refusals cost nothing else: the three sample morphs still load.
  ExpectSampleMorphs(mesh);
  ASSERT_EQ(report.Findings.Refused.size(), cases.size());
  const std::string warning = report.Findings.RefusalWarning();
  EXPECT_TRUE(warning.starts_with(std::to_string(cases.size()) + " morphs were not read:"));
  // Refusals are listed in file order, and each reason starts with the expected text and may go on
  // after it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(report.Findings.Refused[i].Reason.starts_with(cases[i].Message))
        << report.Findings.Refused[i].Reason;
    EXPECT_NE(warning.find(cases[i].Message), std::string::npos) << cases[i].Message;
  }
}

TEST(PoserFileTest, DamagedFilesAreRefusedWithTheLineAndLeaveTheWorkUnchanged) {
  const std::string good = CharacterText(":Runtime:Geometries:Maker:Figure.obj");
  std::string deep = "{\n";
  for (int i = 0; i < 100000; ++i) deep += "a\n{\n";
  const std::string gz = Gzipped(good);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Message;
  };
  // The cases cut the text just before its last closing brace, add a stray brace, halve the gzip
  // stream, put a letter where a delta number belongs, and give a file with no block at all.
  const std::vector<TCase> cases = {
      {"unclosed", good.substr(0, good.rfind('}')), "expected \"}\""},
      {"extra close", good + "}\r", "a \"}\" without a block to close"},
      {"truncated gzip", gz.substr(0, gz.size() / 2), "Hero.cr2"},
      {"nested", deep, "line 129: blocks are nested more than 64 deep"},
      {"bad delta",
       CharacterText(":Runtime:Geometries:Maker:Figure.obj",
                     {"\t\ttargetGeom X", "\t\t{", "\t\tdeltas", "\t\t{", "\t\td 1 a 2 3"}),
       "expected a number in a delta, not \"a\""},
      {"no block", "version 4\n", "holds no Poser block"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TContent c;
    c.Geometry("Figure.obj", ReadAll(kSample));
    TMultiObjData state;
    // The state already holds a mesh, so the check at the end shows that a refused file leaves
    // existing work byte for byte as it was.
    state.AddObjFile(kSample);
    const auto before = test::StoredBytes(state);
    try {
      state.AddObjFile(c.Character("Hero.cr2", k.Bytes));
      ADD_FAILURE() << "accepted";
    } catch (const EObjRead& e) {
      EXPECT_NE(std::string(e.what()).find(k.Message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("Hero.cr2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::StoredBytes(state), before);
  }
}

// Deltas read the same however their lines are written: plain, with tabs and runs of blanks,
// with a word after the numbers, numbers in exponent form, each line end, and lines cut by
// the reader's chunks; a damaged delta is still named with its line.
TEST(PoserFileTest, DeltasReadTheSameHoweverTheirLinesAreWritten) {
  // The three lists spell the same values differently: 1.5e-3, 0.0015 and 15E-4 all stand for the
  // same z.
  std::vector<std::string> plain, spaced, worded;
  for (int k = 0; k < 500; ++k) {
    const std::string x = std::to_string(0.001 * k), y = std::to_string(-0.5 + k % 7);
    // Delta k moves vertex 2k, so the last of the 500 deltas moves vertex 998.
    plain.push_back(std::to_string(2 * k) + " " + x + " " + y + " 1.5e-3");
    spaced.push_back(std::to_string(2 * k) + "\t " + x + "  \t" + y + "\t0.0015  ");
    worded.push_back(std::to_string(2 * k) + " " + x + " " + y + " 15E-4 x");
  }
  // The file holds a single actor hip:1 with one channel, Belly, declared for 2000 vertices, which
  // covers every index up to 998.
  auto file = [](const std::vector<std::string>& deltas, const std::string& eol) {
    std::vector<std::string> l = {"{", "actor hip:1", "\t{", "\tchannels", "\t\t{"};
    const std::vector<std::string> c = Channel("Belly", deltas, "2000");
    l.insert(l.end(), c.begin(), c.end());
    l.insert(l.end(), {"\t\t}", "\t}", "}"});
    return Lines(l, eol);
  };
  TTempDir dir;
  TPoserReadOptions small;
  // A 37-byte chunk is shorter than most lines, so reads split lines, numbers and line ends at
  // many places.
  small.ChunkSize = 37;
  const TPoserFile want = ReadPoserFile(dir.Write("plain.cr2", file(plain, "\n")));
  ASSERT_EQ(want.Actors.size(), 1u);
  ASSERT_EQ(want.Actors[0].Morphs.size(), 1u);
  ASSERT_EQ(want.Actors[0].Morphs[0].Deltas.size(), 500u);
  EXPECT_EQ(want.Actors[0].Morphs[0].Deltas[499].Index, 998);
  EXPECT_DOUBLE_EQ(want.Actors[0].Morphs[0].Deltas[499].Z, 0.0015);
  int n = 0;
  // Three spellings, three line ends and two chunk sizes give 18 files, each written under its own
  // name by counter n.
  for (const auto* deltas : {&plain, &spaced, &worded})
    for (const char* eol : {"\n", "\r", "\r\n"})
      for (const TPoserReadOptions& options : {TPoserReadOptions{}, small}) {
        SCOPED_TRACE(n);
        const TPoserFile got = ReadPoserFile(
            dir.Write("f" + std::to_string(n++) + ".cr2", file(*deltas, eol)), options);
        ASSERT_EQ(got.Actors.size(), 1u);
        ASSERT_EQ(got.Actors[0].Morphs.size(), 1u);
        const auto& a = want.Actors[0].Morphs[0].Deltas;
        const auto& b = got.Actors[0].Morphs[0].Deltas;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
          EXPECT_EQ(a[i].Index, b[i].Index);
          // Exact equality: each spelling must parse to the very same double as the plain file.
          EXPECT_EQ(a[i].X, b[i].X);
          EXPECT_EQ(a[i].Y, b[i].Y);
          EXPECT_EQ(a[i].Z, b[i].Z);
        }
      }
  std::vector<std::string> damaged = plain;
  damaged[300] = "600 0.1 0.2 0.3x";
  try {
    ReadPoserFile(dir.Write("damaged.cr2", file(damaged, "\r")), small);
    ADD_FAILURE() << "accepted";
  } catch (const EObjRead& e) {
    EXPECT_NE(std::string(e.what()).find("damaged.cr2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not \"0.3x\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("line 322"), std::string::npos) << e.what();
  }
}

TEST(PoserFileTest, PoseFilesDialSkipOrReplaceAndFollowTheirScripts) {
  TContent c;
  c.Geometry("Figure.obj", ReadAll(kSample));
  TObjData mesh;
  const std::string character =
      c.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj"));
  // The figure loads first, so the pose below has groups and morphs to act on.
  LoadPoserFigure(mesh, character);
  // The pose names the actor armL only; the character file tells its group.
  const TPoserFile figure = ReadPoserFile(character);
  const fs::path poses = c.Root / "Runtime" / "Libraries" / "Pose" / "Maker";
  fs::create_directories(poses);
  // The included file brings a new morph for the forearm, the pose itself dials Belly and
  // brings Bulge again, which the shoulder has.
  std::ofstream(poses / "more.pz2", std::ios::binary)
      << Lines({"{", "actor lForeArm", "{", "channels", "{", "targetGeom Wide", "{",
                "numbDeltas " + std::to_string(SampleGroups().ForeArm), "deltas", "{",
                "d 0 0 0 0.5", "}", "}", "}", "}", "}"},
               "\n");
  std::vector<std::string> pose = {
      "{",
      "version { number 4.01 }",
      "readScript \":Runtime:Libraries:Pose:Maker:more.pz2\"",
      "actor hip:1 { channels { targetGeom Belly { keys { k 0 -0.75 } } } }",
      "actor armL:1",
      "{",
      "channels",
      "{"};
  // The Bulge channel has the shoulder's vertex count and clashes with the shoulder's existing
  // Bulge.
  const auto bulge = Channel("Bulge", {"0 1 1 1"}, std::to_string(SampleGroups().Shoulder));
  pose.insert(pose.end(), bulge.begin(), bulge.end());
  pose.insert(pose.end(), {"}", "}", "}"});
  const std::string poseFile = (poses / "inj.pz2").string();
  std::ofstream(poseFile, std::ios::binary) << Lines(pose, "\r\n");

  // readScript is followed, so the morph from more.pz2 is part of the file read here.
  const TPoserFile file = ReadPoserFileWithScripts(poseFile, {});
  const TPoserMorphPlan plan = PlanPoserMorphs(mesh, file, &figure);
  // The plan reports a replacement because lShldr already has a target called Bulge.
  EXPECT_TRUE(plan.Replaces());
  const TMorphTarget* oldBulge = mesh.GroupByName("lShldr")->MorphTargetByName("Bulge");
  // "No" to replacing: the clashing channel is skipped, the others apply.
  const auto made = ApplyPoserMorphs(plan, false);
  ASSERT_EQ(made.size(), 1u);
  ExpectPositions(*mesh.GroupByName("lForeArm"), "Wide", {{0, {0, 0, 0.5}}});
  EXPECT_EQ(mesh.GroupByName("hip")->MorphTargetByName("Belly")->Value, -0.75f);
  EXPECT_EQ(mesh.GroupByName("lShldr")->MorphTargetByName("Bulge"), oldBulge);

  // "Yes": the shoulder's Bulge is replaced in its place.
  const TPoserFile file2 = ReadPoserFileWithScripts(poseFile, {});
  const TPoserMorphPlan plan2 = PlanPoserMorphs(mesh, file2, &figure);
  // Accepting replaces Bulge in place: the shoulder still has one target, now moving vertex 0 by
  // (1, 1, 1).
  ApplyPoserMorphs(plan2, true);
  EXPECT_EQ(mesh.GroupByName("lShldr")->MorphTargets.Count(), 1);
  ExpectPositions(*mesh.GroupByName("lShldr"), "Bulge", {{0, {1, 1, 1}}});
}

TEST(PoserFileTest, ProjectsKeepTheCharacterFileAndTheMarkOfPoserMorphs) {
  TContent c;
  c.Geometry("Figure.obj", ReadAll(kSample));
  TMultiObjData state;
  state.AddObjFile(c.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj")));
  state.AddObjFile(kSample);
  // An empty work.vnx is written first to give the project a path inside the temp folder.
  const std::string file = c.dir.Write("work.vnx", "");
  WriteProject(file, state, nullptr);
  const TProject back = ReadProject(file);
  ASSERT_EQ(back.State->MeshCount(), 2);
  EXPECT_EQ(back.State->Mesh(0)->CharacterFile, state.Mesh(0)->CharacterFile);
  // The plain obj loaded second has no character file, and that is kept as an empty name.
  EXPECT_TRUE(back.State->Mesh(1)->CharacterFile.empty());
  ExpectSampleMorphs(*back.State->Mesh(0));
  EXPECT_EQ(back.State->Mesh(0)->Reserved, 0);
  // Stored again, the same bytes.
  EXPECT_EQ(test::StoredBytes(*back.State), test::StoredBytes(state));
}

TEST(PoserFileTest, ADialledMorphOfTheCharacterFileIsBakedInByTheGoal) {
  TContent c;
  c.Geometry("Figure.obj", ReadAll(kSample));
  test::TFakeWindow window;
  TStackController controller(window);
  ASSERT_NE(controller.Live().AddObjFile(
                c.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj"))),
            nullptr);
  // The stack is built for the first target the program offers.
  controller.NewStack(*StackTargets()[0]);
  TSceneChoice choice;
  choice.MorphTarget =
      controller.Live().Mesh(0)->GroupByName("lForeArm")->MorphTargetByName("Thin");
  // Command 1000 is added for the Thin morph chosen above; its parameter fields appear in the fake
  // window.
  controller.AddCommand(*controller.Stack()->FindDescriptor(1000), choice);
  const auto fields = window.Params.Edits();
  ASSERT_FALSE(fields.empty());
  // The first parameter field is given the value 1.
  fields[0]->Type(1);
  // Answers are queued in advance: the name prompt gets "ThinBaked" and the warning is accepted.
  window.MorphNameAnswers.push_back(std::string("ThinBaked"));
  window.WarningAnswers.push_back(true);
  controller.RunGoal(0);
  // Running the goal asks for exactly one morph name.
  ASSERT_EQ(window.MorphRequests.size(), 1u);
  const TGroup& arm = *controller.Live().Mesh(0)->GroupByName("lForeArm");
  const TMorphTarget* baked = arm.MorphTargetByName("ThinBaked");
  ASSERT_NE(baked, nullptr);
  // A baked morph is the program's own, so it is not marked as coming from a Poser file.
  EXPECT_FALSE(baked->FromPoserFile);
  const TMorphTarget& thin = *arm.MorphTargetByName("Thin");
  // The baked positions equal Thin's within 1e-6 at every vertex of the forearm.
  for (std::int32_t k = 0; k < arm.Vertices.Count(); ++k) {
    EXPECT_NEAR(baked->Positions[k].X, thin.Positions[k].X, 1e-6) << k;
    EXPECT_NEAR(baked->Positions[k].Y, thin.Positions[k].Y, 1e-6) << k;
    EXPECT_NEAR(baked->Positions[k].Z, thin.Positions[k].Z, 1e-6) << k;
  }
}

}  // namespace
}  // namespace tarvel

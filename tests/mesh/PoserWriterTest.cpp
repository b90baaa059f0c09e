// Morphs made in Tarvel written as Poser files and read back through Tarvel's own reader: the
// character file is the original with only the new blocks inserted, the poses hold the same
// channels, and every refusal leaves no file.
#include "mesh/PoserWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mesh/PoserFigure.h"
#include "mesh/PoserFixture.h"
#include "mesh/SafeFile.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::CharacterText;
using test::kSample;
using test::ReadAll;
using test::TContent;

// The text without the blocks whose first line is one of `starts`, each up to the "}" that
// closes the "{" after it; lines end with CR.
std::string WithoutBlocks(const std::string& text, const std::vector<std::string>& starts) {
  std::string kept;
  int depth = -1;  // -1 outside a dropped block
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\r', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (depth < 0 && std::find(starts.begin(), starts.end(), line) == starts.end()) {
      kept += line + "\r";
      continue;
    }
    if (depth < 0) depth = 0;
    if (line.ends_with("{")) ++depth;
    if (line.ends_with("}") && --depth == 0) depth = -1;
  }
  return kept;
}

// The figure opened from its character file, the arm and the shoulder lifted by a stack, and
// the goal run with the one name "Lift".
struct TMade {
  TContent c;
  std::string character;
  test::TFakeWindow window;
  TStackController controller{window};
  TMade() {
    c.Geometry("Figure.obj", ReadAll(kSample));
    character = c.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj"));
    controller.Live().AddObjFile(character);
    controller.NewStack(*StackTargets()[0]);
    TSceneChoice choice;
    choice.Group = Mesh().GroupByName("lForeArm");
    controller.AddCommand(*controller.Stack()->FindDescriptor(1), choice);
    controller.AddCommand(*controller.Stack()->FindDescriptor(101));
    window.Params.Edits()[1]->Type(0.125);
    for (int i = 0; i < 8; ++i) window.MorphNameAnswers.push_back(std::string("Lift"));
    window.WarningAnswers.push_back(true);
    controller.RunGoal(0);
  }
  TObjData& Mesh() { return *controller.Live().Mesh(0); }
};

TEST(PoserWriterTest, TheCharacterFileAndThePosesGiveBackTheTargetsAndNothingElseChanges) {
  TMade m;
  TObjData& mesh = m.Mesh();
  const TPoserFile figure = ReadPoserFile(m.character);
  const TPoserMorphOptions options;
  const TPoserMorph morph = CollectPoserMorph(mesh, "Lift", options, &figure);
  ASSERT_GE(morph.Parts.size(), 2u);
  // The arm's dialled morph Thin is at 0, but Belly is dialled in hip only.
  for (const TPoserMorphPart& p : morph.Parts) EXPECT_NE(p.Group, "hip");

  const std::string original = ReadAll(m.character);
  const std::string written = CharacterWithMorphs(original, figure, {morph}, options);
  // Beside the original, so that its geometry path still leads to the figure.
  const std::string copy = (fs::path(m.character).parent_path() / "Hero-Lift.cr2").string();
  WritePoserText(copy, written, false);
  const std::string inj = m.c.dir.Write("Lift-INJ.pz2", InjectionPose({morph}, options));
  const std::string rem = m.c.dir.Write("Lift-REM.pz2", RemovalPose({morph}, options));

  // The original's lines with only the new blocks between them: dropping every new block gives
  // the original back. The new lines end with CR as the file's do.
  EXPECT_EQ(written.find('\n'), std::string::npos);
  EXPECT_EQ(WithoutBlocks(written, {"\t\ttargetGeom Lift", "\t\tvalueParm Lift"}), original);

  // Read back: every part's deltas are the target minus the base within the threshold.
  TObjData reopened;
  const TPoserFigureReport report = LoadPoserFigure(reopened, copy);
  EXPECT_TRUE(report.Findings.Refused.empty());
  const TPoserFile injection = ReadPoserFile(inj);
  const TPoserFile removal = ReadPoserFile(rem);
  // What the threshold drops, plus the rounding to 8 decimals.
  double lo = 1e300, hi = -1e300;
  for (const TObjVertex& v : mesh.Vertices)
    for (const double c : {v.X, v.Y, v.Z}) lo = std::min(lo, c), hi = std::max(hi, c);
  const double threshold = 1e-7 * (hi - lo) + 1e-8;
  const std::string injText = ReadAll(inj);
  for (const TPoserMorphPart& p : morph.Parts) {
    SCOPED_TRACE(p.Group);
    // `indexes` counts the `d` lines, `numbDeltas` the group's vertices.
    EXPECT_NE(injText.find("\t\t\tindexes " + std::to_string(p.Deltas.size()) +
                           "\r\n\t\t\tnumbDeltas " + std::to_string(p.VertexCount) + "\r\n"),
              std::string::npos);
    const TGroup& g = *mesh.GroupByName(p.Group);
    const TMorphTarget& target = *g.MorphTargetByName("Lift");
    const TMorphTarget* back = reopened.GroupByName(p.Group)->MorphTargetByName("Lift");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->FromPoserFile);
    for (std::int32_t k = 0; k < g.Vertices.Count(); ++k) {
      EXPECT_NEAR(back->Positions[k].X, target.Positions[k].X, threshold) << k;
      EXPECT_NEAR(back->Positions[k].Y, target.Positions[k].Y, threshold) << k;
      EXPECT_NEAR(back->Positions[k].Z, target.Positions[k].Z, threshold) << k;
    }
    for (const TPoserFile* pose : {&injection, &removal}) {
      const auto actor = std::find_if(pose->Actors.begin(), pose->Actors.end(),
                                      [&](const TPoserActor& a) { return a.Name == p.Actor; });
      ASSERT_NE(actor, pose->Actors.end());
      ASSERT_EQ(actor->Morphs.size(), 1u);
      const TPoserChannel& ch = actor->Morphs[0];
      EXPECT_EQ(ch.Name, "Lift");
      EXPECT_EQ(ch.NumbDeltas, g.Vertices.Count());
      EXPECT_EQ(ch.Deltas.size(), pose == &injection ? p.Deltas.size() : 0u);
    }
    EXPECT_FALSE(p.Deltas.empty());
  }
  // The originals are still there, and the master drives every part.
  EXPECT_NE(reopened.GroupByName("hip")->MorphTargetByName("Belly"), nullptr);
  const std::string master = "\t\t\tvalueOpDeltaAdd\r\t\t\t\tFigure\r\t\t\t\tBODY\r\t\t\t\tLift\r";
  std::size_t slaved = 0;
  for (std::size_t at = written.find(master); at != std::string::npos;
       at = written.find(master, at + 1))
    ++slaved;
  EXPECT_EQ(slaved, morph.Parts.size());
  const TPoserFile back = ReadPoserFile(copy);
  const auto body = std::find_if(back.Actors.begin(), back.Actors.end(),
                                 [](const TPoserActor& a) { return a.Name == "BODY:1"; });
  ASSERT_NE(body, back.Actors.end());
  EXPECT_NE(std::find(body->ChannelNames.begin(), body->ChannelNames.end(), "Lift"),
            body->ChannelNames.end());
}

TEST(PoserWriterTest, UnwritableMorphsAreRefusedWithTheirMessagesAndLeaveNoFile) {
  // A copy of the arm's positions under a name, moved by `dx` at its first vertex.
  auto addTarget = [](TGroup& arm, const std::string& name, double dx) {
    auto t = std::make_unique<TMorphTarget>(&arm);
    t->Name = name;
    for (const TGroupVertex& e : arm.Vertices) t->Positions.Add(*arm.VertexOf(e));
    t->Positions[0].X += dx;
    arm.MorphTargets.Add(std::move(t));
  };
  struct TCase {
    const char* Name;
    std::string Morph;
    std::function<void(TGroup& arm)> Spoil;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"clash", "Thin", [&](TGroup& arm) { addTarget(arm, "Thin", 1); },
       "lForeArm:1 already has a channel named Thin"},
      {"two of a name", "Lift", [&](TGroup& arm) { addTarget(arm, "Lift", 1); },
       "lForeArm has two targets named Lift"},
      {"not finite", "Lift",
       [](TGroup& arm) { arm.MorphTargetByName("Lift")->Positions[0].Y = std::nan(""); },
       "Lift has a delta that is not a finite number in lForeArm"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TMade m;
    k.Spoil(*m.Mesh().GroupByName("lForeArm"));
    const TPoserFile figure = ReadPoserFile(m.character);
    const std::string out = (m.c.dir.Path() / "Hero-Lift.cr2").string();
    try {
      const TPoserMorph morph = CollectPoserMorph(m.Mesh(), k.Morph, {}, &figure);
      WritePoserText(out, CharacterWithMorphs(ReadAll(m.character), figure, {morph}, {}), false);
      ADD_FAILURE() << "written";
    } catch (const EPoserMorph& e) {
      EXPECT_EQ(std::string(e.what()), k.Message);
    }
    EXPECT_FALSE(fs::exists(out));
  }
  // A folder that cannot be written: the error says so and nothing is left.
  TContent c;
  const fs::path locked = c.dir.Path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  // Where permissions do not bind (root; folders on Windows) a probe file is made and the
  // case says nothing.
  const bool bound = !std::ofstream(locked / "probe").is_open();
  fs::remove(locked / "probe");
  if (bound) {
    EXPECT_THROW(WritePoserText((locked / "Lift-INJ.pz2").string(), "{\r\n}\r\n", false),
                 EFileWrite);
    EXPECT_TRUE(fs::is_empty(locked));
  }
  fs::permissions(locked, fs::perms::owner_all);
}

TEST(PoserWriterTest, ReplacingAMorphGivesWhatWritingItFreshGives) {
  TMade m;
  const TPoserFile figure = ReadPoserFile(m.character);
  const std::string original = ReadAll(m.character);
  const TPoserMorph first = CollectPoserMorph(m.Mesh(), "Lift", {}, &figure);
  const std::string once = CharacterWithMorphs(original, figure, {first}, {});
  const std::string copy = m.c.Character("Hero-Lift.cr2", once);
  const TPoserFile written = ReadPoserFile(copy);
  // The second export of the morph clashes in every actor it went to and in BODY.
  EXPECT_EQ(PoserChannelClashes(written, {first}).size(), first.Parts.size() + 1);
  EXPECT_THROW(CharacterWithMorphs(once, written, {first}, {}), EPoserMorph);

  TPoserMorphOptions wider;
  wider.DialMin = -2;
  wider.DialMax = 2;
  const TPoserMorph second = CollectPoserMorph(m.Mesh(), "Lift", wider, &figure);
  EXPECT_EQ(CharacterWithMorphs(once, written, {second}, wider, true),
            CharacterWithMorphs(original, figure, {second}, wider));

  // A figure's own morph replaced by one made here: one channel of the name is left, and it
  // reads back as the new target.
  TGroup& arm = *m.Mesh().GroupByName("lForeArm");
  auto thin = std::make_unique<TMorphTarget>(&arm);
  thin->Name = "Thin";
  for (const TGroupVertex& e : arm.Vertices) thin->Positions.Add(*arm.VertexOf(e));
  thin->Positions[2].Z += 0.5;
  arm.MorphTargets.Add(std::move(thin));
  const TPoserMorph own = CollectPoserMorph(m.Mesh(), "Thin", {}, &figure);
  const std::string replaced = CharacterWithMorphs(original, figure, {own}, {}, true);
  const std::string back = m.c.Character("Hero-Thin.cr2", replaced);
  std::size_t channels = 0;
  for (std::size_t at = replaced.find("targetGeom Thin\r"); at != std::string::npos;
       at = replaced.find("targetGeom Thin\r", at + 1))
    ++channels;
  EXPECT_EQ(channels, 1u);
  TObjData reopened;
  LoadPoserFigure(reopened, back);
  const TGroup& arm2 = *reopened.GroupByName("lForeArm");
  const TMorphTarget* t = arm2.MorphTargetByName("Thin");
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->Positions[2].Z, arm2.VertexOf(arm2.Vertices[2])->Z + 0.5, 1e-7);
  EXPECT_NEAR(t->Positions[arm2.Vertices.Count() - 1].X,
              arm2.VertexOf(arm2.Vertices[arm2.Vertices.Count() - 1])->X, 1e-7);
  EXPECT_NE(reopened.GroupByName("hip")->MorphTargetByName("Belly"), nullptr);
}

TEST(PoserWriterTest, NamesAreMadeSafeAndSettingsThatCannotBeWrittenAreRefused) {
  TMade m;
  TGroup& arm = *m.Mesh().GroupByName("lForeArm");
  arm.MorphTargetByName("Lift")->Name = "Big lift{1}";
  const TPoserMorph morph = CollectPoserMorph(m.Mesh(), "Big lift{1}", {}, nullptr);
  EXPECT_EQ(morph.Name, "Big_lift_1_");
  EXPECT_EQ(morph.Label, "Big lift(1)");
  ASSERT_FALSE(morph.Notes.empty());
  EXPECT_NE(morph.Notes.front().find("Big_lift_1_"), std::string::npos);
  const std::string pose = InjectionPose({morph}, {});
  EXPECT_NE(pose.find("\t\ttargetGeom Big_lift_1_\r\n\t\t\t{\r\n\t\t\tname Big lift(1)\r\n"),
            std::string::npos);
  // A target made while another morph was dialled includes it, and the export says so.
  arm.MorphTargetByName("Thin")->Value = 0.5;
  const std::vector<std::string> notes =
      CollectPoserMorph(m.Mesh(), "Big lift{1}", {}, nullptr).Notes;
  EXPECT_EQ(notes.back(), "Big lift{1} includes the dialled morph Thin");
  // Without a character file, actors are named after their groups.
  EXPECT_NE(pose.find("actor lForeArm:1\r\n"), std::string::npos);
  // The name's braces do not unbalance the pose.
  const std::string file = m.c.dir.Write("Big-INJ.pz2", pose);
  EXPECT_NO_THROW(ReadPoserFile(file));

  for (const TPoserMorphOptions& bad :
       {TPoserMorphOptions{-1, -1, 1}, TPoserMorphOptions{std::nan(""), -1, 1},
        TPoserMorphOptions{1e-7, 1, 1}, TPoserMorphOptions{1e-7, -1, INFINITY}}) {
    EXPECT_FALSE(PoserOptionsProblem(bad).empty());
    EXPECT_THROW(CollectPoserMorph(m.Mesh(), "Big lift{1}", bad, nullptr), EPoserMorph);
  }
  EXPECT_TRUE(PoserOptionsProblem({}).empty());
}

TEST(PoserWriterTest, ACompressedCharacterFileReadsBackAsTheTextWritten) {
  TMade m;
  const TPoserFile figure = ReadPoserFile(m.character);
  const TPoserMorph morph = CollectPoserMorph(m.Mesh(), "Lift", {}, &figure);
  const std::string text = CharacterWithMorphs(ReadAll(m.character), figure, {morph}, {});
  const std::string crz = (fs::path(m.character).parent_path() / "Hero-Lift.crz").string();
  WritePoserText(crz, text, true);
  const std::string bytes = ReadAll(crz);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
  EXPECT_LT(bytes.size(), text.size());
  EXPECT_EQ(ReadWholeText(crz), text);
  // Made and written piece by piece, the same text, plain or compressed; a part of many
  // deltas makes it long enough to go in several pieces.
  TPoserMorph big = morph;
  for (std::int32_t k = 0; k < 4000; ++k) big.Parts[0].Deltas.push_back({k, 0.25, -k * 1e-4, 1});
  const std::string original = ReadAll(m.character);
  const std::string pieces = m.c.dir.Write("pieces.cr2", "");
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    WriteCharacterWithMorphs(pieces, compressed, original, figure, {big}, {});
    const std::string whole = CharacterWithMorphs(original, figure, {big}, {});
    EXPECT_GT(whole.size(), 2u << 16);
    EXPECT_EQ(ReadWholeText(pieces), whole);
    WriteInjectionPose(pieces, compressed, {big}, {});
    EXPECT_EQ(ReadWholeText(pieces), InjectionPose({big}, {}));
    WriteRemovalPose(pieces, compressed, {big}, {});
    EXPECT_EQ(ReadWholeText(pieces), RemovalPose({big}, {}));
  }
  TObjData reopened;
  LoadPoserFigure(reopened, crz);
  EXPECT_NE(reopened.GroupByName("lForeArm")->MorphTargetByName("Lift"), nullptr);
}

}  // namespace
}  // namespace tarvel

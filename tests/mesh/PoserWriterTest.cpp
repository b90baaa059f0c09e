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
  for (const TPoserMorphPart& p : morph.Parts) {
    SCOPED_TRACE(p.Group);
    const TGroup& g = *mesh.GroupByName(p.Group);
    const TMorphTarget& target = *g.MorphTargetByName("Lift");
    const TMorphTarget* back = reopened.GroupByName(p.Group)->MorphTargetByName("Lift");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->FromPoserFile);
    for (std::int32_t k = 0; k < g.Vertices.Count(); ++k) {
      EXPECT_NEAR(back->Positions[k].X, target.Positions[k].X, 1e-6) << k;
      EXPECT_NEAR(back->Positions[k].Y, target.Positions[k].Y, 1e-6) << k;
      EXPECT_NEAR(back->Positions[k].Z, target.Positions[k].Z, 1e-6) << k;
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

}  // namespace
}  // namespace tarvel

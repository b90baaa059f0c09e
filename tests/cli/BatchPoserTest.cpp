// Character files wherever the batch tool takes a figure: info lists their morphs, export
// writes them, apply works on the figure they name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "cli/BatchRun.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::HasLine;
using test::ReadFile;
using test::RunBatch;
using test::TRun;
using test::TTempDir;

// The sample figure beside a character file "Hero.cr2" that names it by a library path; hip
// has one sound morph and one made for other geometry, lForeArm one sound morph.
struct TFolder {
  // Holds the figure copy and Hero.cr2, so a file path that ends in figure.obj can lead to the
  // figure beside it.
  TTempDir dir;
  // The sample figure, loaded again here to give group sizes and to read exported targets back.
  TObjData mesh;
  TFolder() {
    dir.Write("figure.obj", ReadFile(test::kSampleFigure));
    LoadFromObj(mesh, test::kSampleFigure);
    // Belly and Thin declare the group's true vertex count, so they are accepted; Old declares 3,
    // so it is refused.
    const std::string hip = std::to_string(mesh.GroupByName("hip")->Vertices.Count());
    const std::string arm = std::to_string(mesh.GroupByName("lForeArm")->Vertices.Count());
    // Each delta line gives a vertex index and a move: Belly moves vertex 0 by (0, 0.3, 0.4) and
    // vertex 2 by (0.1, 0, 0); Thin moves vertex 1 by (-0.5, 0, 0).
    dir.Write("Hero.cr2",
              "{\nversion { number 4.01 }\nfigureResFile :Runtime:Geometries:Maker:figure.obj\n"
              "actor BODY:1\n{\nchannels\n{\n}\n}\nactor lHand:1\n{\nchannels\n{\n}\n}\n"
              "actor lShldr:1\n{\nchannels\n{\n}\n}\n"
              "actor hip:1\n{\nchannels\n{\n"
              "targetGeom Belly\n{\nnumbDeltas " +
                  hip +
                  "\ndeltas\n{\nd 0 0 0.3 0.4\nd 2 0.1 0 0\n}\n}\n"
                  "targetGeom Old\n{\nnumbDeltas 3\ndeltas\n{\nd 0 1 0 0\n}\n}\n}\n}\n"
                  "actor lForeArm:1\n{\nchannels\n{\n"
                  "targetGeom Thin\n{\nnumbDeltas " +
                  arm + "\ndeltas\n{\nd 1 -0.5 0 0\n}\n}\n}\n}\n}\n");
  }
};

TEST(BatchPoserTest, InfoListsEveryMorphAndWarnsOfTheRefusedOnes) {
  TFolder f;
  const TRun run = RunBatch("info Hero.cr2", f.dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(HasLine(run.Out, "figure ", "Hero")) << run.Out;
  // 0.5 is the length of Belly's longest move, sqrt(0.3² + 0.4²) = 0.5, and of Thin's move -0.5
  // along x.
  EXPECT_TRUE(HasLine(run.Out, "hip:1 ", "0.5000000")) << run.Out;       // Belly: 2 moved
  EXPECT_TRUE(HasLine(run.Out, "lForeArm:1 ", "0.5000000")) << run.Out;  // Thin: 1 moved
  EXPECT_NE(run.Out.find("Belly"), std::string::npos);
  // Belly and Thin are read and Old is refused.
  EXPECT_NE(run.Out.find("2 read, 1 refused"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("Old in hip:1 was made for 3 vertices, the group has"), std::string::npos)
      << run.Err;
}

TEST(BatchPoserTest, ExportWritesEveryMorphAsTargetGeometryOfItsGroup) {
  TFolder f;
  const TRun run = RunBatch("export Hero.cr2 --out out", f.dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Export places each morph under out/<character>/<group>/<morph>.obj.
  const fs::path belly = f.dir.Path() / "out" / "Hero" / "hip" / "Belly.obj";
  ASSERT_TRUE(fs::exists(belly)) << run.Out;
  EXPECT_TRUE(fs::exists(f.dir.Path() / "out" / "Hero" / "lForeArm" / "Thin.obj"));
  EXPECT_NE(run.Out.find("2 morph targets written"), std::string::npos) << run.Out;
  // Read back onto the figure, the target is the figure plus the deltas.
  TGroup& hip = *f.mesh.GroupByName("hip");
  int code = -1;
  // A code of 0 means the file was read as a target of hip.
  const TMorphTarget* t = hip.ImportMorphTarget(belly.string(), code);
  ASSERT_EQ(code, 0);
  const TObjVertex& v0 = *hip.VertexOf(hip.Vertices[0]);
  // Vertex 0 carries Belly's (0, 0.3, 0.4) move, so only Y and Z change.
  EXPECT_NEAR(t->Positions[0].Y, v0.Y + 0.3, 1e-6);
  EXPECT_NEAR(t->Positions[0].Z, v0.Z + 0.4, 1e-6);
  const TObjVertex& v1 = *hip.VertexOf(hip.Vertices[1]);
  // Belly has no delta for vertex 1, so it keeps its place.
  EXPECT_NEAR(t->Positions[1].X, v1.X, 1e-6);
}

TEST(BatchPoserTest, ApplyTakesACharacterFileAsItsFigure) {
  TFolder f;
  f.dir.Write("arm.json",
              "{\"format\": \"tarvel-stack\", \"version\": 1, \"commands\": ["
              "{\"kind\": \"select-group\", \"group\": \"lForeArm\"},"
              "{\"kind\": \"translate\", \"offset\": [0.25, 0, 0]}]}");
  const TRun run = RunBatch("apply arm.json Hero.cr2 --out out --quiet", f.dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The output folder takes the character file's name, not the name of the geometry it refers to.
  EXPECT_TRUE(fs::exists(f.dir.Path() / "out" / "Hero" / "lForeArm_.obj"));
  EXPECT_NE(ReadFile(f.dir.Path() / "out" / "manifest.json").find("Hero.cr2"), std::string::npos);
  // Old still fails to read, and apply reports this as a warning without failing.
  EXPECT_NE(run.Err.find("warning: One morph was not read"), std::string::npos) << run.Err;
}

TEST(BatchPoserTest, ApplyWritesOneWholeBodyMorphForPoserAndTheSameBytesWhateverTheJobs) {
  TFolder f;
  f.dir.Write("Lift.json",
              "{\"format\": \"tarvel-stack\", \"version\": 1, \"commands\": ["
              "{\"kind\": \"select-group\", \"group\": \"lForeArm\"},"
              "{\"kind\": \"translate\", \"offset\": [0, 0.25, 0]}]}");
  fs::create_directories(f.dir.Path() / "b");
  fs::create_directories(f.dir.Path() / "c");
  fs::copy_file(f.dir.Path() / "Hero.cr2", f.dir.Path() / "b" / "Hero.cr2");
  fs::copy_file(f.dir.Path() / "figure.obj", f.dir.Path() / "b" / "figure.obj");
  fs::copy_file(f.dir.Path() / "figure.obj", f.dir.Path() / "c" / "plain.obj");
  // Both character files are named Hero, so the second is written to Hero-2; plain.obj has no
  // character file.
  const std::string figures = " Hero.cr2 b/Hero.cr2 c/plain.obj";
  const TRun one =
      RunBatch("apply Lift.json" + figures + " --out one --poser --jobs 1 --quiet", f.dir.Path());
  ASSERT_EQ(one.ExitCode, 0) << one.Err;
  // The same run with three jobs must write byte-identical files.
  const TRun three =
      RunBatch("apply Lift.json" + figures + " --out three --poser --jobs 3 --quiet", f.dir.Path());
  ASSERT_EQ(three.ExitCode, 0) << three.Err;
  for (const char* file : {"Hero/Lift-INJ.pz2", "Hero/Lift-REM.pz2", "Hero/Hero.cr2",
                           "Hero-2/Hero.cr2", "plain/Lift-INJ.pz2", "manifest.json"}) {
    SCOPED_TRACE(file);
    const std::string a = ReadFile(f.dir.Path() / "one" / file);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, ReadFile(f.dir.Path() / "three" / file));
  }
  // A plain figure gets no character file, and its manifest entry has a null character.
  EXPECT_FALSE(fs::exists(f.dir.Path() / "one" / "plain" / "plain.cr2"));
  const std::string manifest = ReadFile(f.dir.Path() / "one" / "manifest.json");
  EXPECT_NE(manifest.find("\"injection\": \"Hero/Lift-INJ.pz2\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"character\": \"Hero/Hero.cr2\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\"character\": null"), std::string::npos) << manifest;
  // The injection pose drives the arm from BODY's master.
  const std::string inj = ReadFile(f.dir.Path() / "one" / "Hero" / "Lift-INJ.pz2");
  // The pose files use CRLF line ends and tab indents, so the search strings match those bytes.
  EXPECT_NE(inj.find("actor lForeArm:1\r\n"), std::string::npos);
  EXPECT_NE(inj.find("\t\tvalueParm Lift\r\n"), std::string::npos);

  // A name per group cannot make one morph.
  const TRun refused =
      RunBatch("apply Lift.json Hero.cr2 --out x --poser --name '{group}_'", f.dir.Path());
  // Exit code 2 marks bad usage: one whole-body morph cannot take a per-group name.
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_NE(refused.Err.find("cannot hold {group}"), std::string::npos) << refused.Err;
}

TEST(BatchPoserTest, ExportOfAProjectWritesItsMorphsAsApplyDidAndTakesTheDialSettings) {
  TFolder f;
  f.dir.Write("Lift.json",
              "{\"format\": \"tarvel-stack\", \"version\": 1, \"commands\": ["
              "{\"kind\": \"select-group\", \"group\": \"lForeArm\"},"
              "{\"kind\": \"translate\", \"offset\": [0, 0.25, 0]}]}");
  const std::string dial = " --dial-min -2 --dial-max 3 --threshold 0.001";
  // --project also writes Hero.vnx, which the export below reads.
  const TRun apply =
      RunBatch("apply Lift.json Hero.cr2 --out one --poser --project --quiet" + dial, f.dir.Path());
  ASSERT_EQ(apply.ExitCode, 0) << apply.Err;
  // The project keeps the new morph and the figure's own; only the new one is written.
  const TRun run = RunBatch("export one/Hero.vnx --out two --poser" + dial, f.dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* file : {"Lift-INJ.pz2", "Lift-REM.pz2", "Hero.cr2"}) {
    SCOPED_TRACE(file);
    const std::string a = ReadFile(f.dir.Path() / "one" / "Hero" / file);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(ReadFile(f.dir.Path() / "two" / "Hero" / file), a);
    EXPECT_TRUE(HasLine(run.Out, "two/Hero/" + std::string(file), "")) << run.Out;
  }
  // Belly, a morph the figure already had, gets no pose file of its own.
  EXPECT_FALSE(fs::exists(f.dir.Path() / "two" / "Hero" / "Belly-INJ.pz2"));
  const std::string inj = ReadFile(f.dir.Path() / "two" / "Hero" / "Lift-INJ.pz2");
  // The dial limits are written with eight decimals.
  EXPECT_NE(inj.find("\t\t\tmin -2.00000000\r\n\t\t\tmax 3.00000000\r\n"), std::string::npos);
  const std::string manifest = ReadFile(f.dir.Path() / "two" / "manifest.json");
  EXPECT_NE(manifest.find("\"removal\": \"Hero/Lift-REM.pz2\""), std::string::npos) << manifest;

  // The threshold drops the small moves: a share of the figure's size that no move reaches
  // leaves no delta.
  const TRun high =
      RunBatch("export one/Hero.vnx --out three --poser --threshold 1 --quiet", f.dir.Path());
  ASSERT_EQ(high.ExitCode, 0) << high.Err;
  // With a threshold of 1, no move reaches that share of the figure's size, so the injection has
  // no indexes.
  EXPECT_NE(ReadFile(f.dir.Path() / "three" / "Hero" / "Lift-INJ.pz2").find("\tindexes 0\r\n"),
            std::string::npos);

  // Settings that cannot be written are bad usage.
  for (const char* bad :
       {"--dial-min 1 --dial-max 0", "--threshold -1", "--threshold x", "--dial-max nan"}) {
    SCOPED_TRACE(bad);
    const TRun refused =
        RunBatch("export one/Hero.vnx --out four --poser " + std::string(bad), f.dir.Path());
    // Reversed limits, a negative or non-numeric threshold and a NaN limit are each refused as bad
    // usage.
    EXPECT_EQ(refused.ExitCode, 2) << refused.Err;
  }
  // No refused run creates the figure's folder.
  EXPECT_FALSE(fs::exists(f.dir.Path() / "four" / "Hero"));
}

}  // namespace
}  // namespace tarvel

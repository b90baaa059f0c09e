// The batch tool against hostile output folders and inputs: it never deletes or replaces a file
// it did not write, never reports a failure as success, and never lets a small file take all
// memory.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "cli/BatchRun.h"
#include "mesh/Platform.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using test::Quoted;
using test::ReadFile;
using test::RunBatch;
using test::TRun;
using test::TTempDir;

const std::string& kFigureFile = test::kSampleFigure;

const char* const kArmRecipe =
    R"({"format": "tarvel-stack", "version": 1, "commands": [
  {"kind": "select-group", "group": "lForeArm"},
  {"kind": "translate", "offset": [0.25, 0, 0]}]})";
const char* const kHeadRecipe =
    R"({"format": "tarvel-stack", "version": 1, "commands": [
  {"kind": "select-group", "group": "head"},
  {"kind": "translate", "offset": [0, 0.25, 0]}]})";

// `text` as a gzip stream.
std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Sets an environment variable for the runs of one scope.
class TEnv {
 public:
  TEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~TEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class BatchHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("arm.json", kArmRecipe);
    Put("head.json", kHeadRecipe);
  }
  TRun Run(const std::string& args) { return RunBatch(args, dir_.Path()); }
  fs::path At(const std::string& name) const { return dir_.Path() / name; }
  // Writes a file, making its folders.
  void Put(const std::string& name, const std::string& text) {
    fs::create_directories(At(name).parent_path());
    dir_.Write(name, text);
  }
  TTempDir dir_;
};

// The two cases that lost data: an output folder holding the figure itself and a user's
// notes, and a regular file where the figure's folder goes.
TEST_F(BatchHostileTest, UsersFilesInTheOutputFolderSurvive) {
  fs::create_directories(At("work/figure"));
  fs::copy_file(kFigureFile, At("work/figure/figure.obj"));
  Put("work/figure/notes.txt", "mine");
  const TRun run = Run("apply arm.json work/figure/figure.obj --out work --quiet");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(At("work/figure/figure.obj")), ReadFile(kFigureFile));
  EXPECT_EQ(ReadFile(At("work/figure/notes.txt")), "mine");
  EXPECT_TRUE(fs::exists(At("work/figure/lForeArm_.obj")));
  // Even with consent the run's own input is never replaced.
  const TRun named =
      Run("apply arm.json work/figure/figure.obj --out work --name figure --overwrite --quiet");
  EXPECT_EQ(named.ExitCode, 1);
  EXPECT_TRUE(Has(named.Err, "work/figure/figure.obj is an input of this run")) << named.Err;
  EXPECT_EQ(ReadFile(At("work/figure/figure.obj")), ReadFile(kFigureFile));

  Put("file/figure", "a file of the user's");
  const TRun blocked = Run("apply arm.json " + Quoted(kFigureFile) + " --out file --quiet");
  EXPECT_EQ(blocked.ExitCode, 1);
  EXPECT_TRUE(Has(blocked.Err, "file/figure is in the way")) << blocked.Err;
  EXPECT_EQ(ReadFile(At("file/figure")), "a file of the user's");
}

// A file of a target's name that the tool did not write fails the figure and stays, unless
// --overwrite; a folder of that name is never replaced; the figure's other files do not appear
// either (all or nothing).
TEST_F(BatchHostileTest, FilesInTheWayFailTheFigureUnlessOverwriteIsGiven) {
  Put("out/figure/lForeArm_.obj", "user");
  fs::create_directories(At("out/figure/lHand_.obj"));
  const std::string apply = "apply arm.json " + Quoted(kFigureFile) + " --out out --quiet";
  const TRun refused = Run(apply);
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(Has(refused.Err, "out/figure/lForeArm_.obj is in the way")) << refused.Err;
  EXPECT_EQ(ReadFile(At("out/figure/lForeArm_.obj")), "user");
  EXPECT_FALSE(fs::exists(At("out/figure/lShldr_.obj")));
  const TRun folder = Run(apply + " --overwrite");
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_TRUE(Has(folder.Err, "out/figure/lHand_.obj is a folder")) << folder.Err;
  EXPECT_EQ(ReadFile(At("out/figure/lForeArm_.obj")), "user");
  fs::remove(At("out/figure/lHand_.obj"));
  const TRun consent = Run(apply + " --overwrite");
  EXPECT_EQ(consent.ExitCode, 0) << consent.Err;
  EXPECT_NE(ReadFile(At("out/figure/lForeArm_.obj")), "user");
  // A manifest.json that is no manifest is the user's too.
  Put("other/manifest.json", "[1, 2]");
  const TRun manifest = Run("apply arm.json " + Quoted(kFigureFile) + " --out other --quiet");
  EXPECT_EQ(manifest.ExitCode, 1);
  EXPECT_TRUE(Has(manifest.Err, "other/manifest.json is not a manifest")) << manifest.Err;
  EXPECT_EQ(ReadFile(At("other/manifest.json")), "[1, 2]");
}

// The manifest remembers every run: a later run replaces its own files of a figure, removes
// those it no longer makes and keeps the entries of other figures; an earlier version's
// manifest (without folders) counts as well.
TEST_F(BatchHostileTest, TheManifestIsTheMemoryOfEarlierRuns) {
  fs::create_directories(At("other"));
  fs::copy_file(kFigureFile, At("other/body.obj"));
  ASSERT_EQ(
      Run("apply arm.json " + Quoted(kFigureFile) + " other/body.obj --out out --quiet").ExitCode,
      0);
  const std::string armTarget = ReadFile(At("out/figure/lForeArm_.obj"));
  const TRun again = Run("apply head.json " + Quoted(kFigureFile) + " --out out --quiet");
  ASSERT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_FALSE(fs::exists(At("out/figure/lForeArm_.obj")));
  EXPECT_TRUE(fs::exists(At("out/figure/head_.obj")));
  EXPECT_TRUE(fs::exists(At("out/body/lForeArm_.obj")));
  const nlohmann::json m = nlohmann::json::parse(ReadFile(At("out/manifest.json")));
  ASSERT_EQ(m["figures"].size(), 2u) << m;
  EXPECT_EQ(m["figures"][0]["folder"], "body");
  EXPECT_NE(m["figures"][1].dump().find("\"file\":\"figure/head_.obj\""), std::string::npos) << m;

  // A manifest as the previous version wrote it: no folders, no stack per figure.
  Put("old/figure/lForeArm_.obj", armTarget);
  Put("old/manifest.json", R"({"stack": "arm.stk", "figures": [{"file": "figure.obj",
      "mesh": "figure", "ok": true, "targets": [{"name": "lForeArm_", "group": "lForeArm",
      "vertices": 120, "file": "figure/lForeArm_.obj", "largestDisplacement": 0.25}],
      "unresolvedCommands": []}]})");
  const TRun old = Run("apply head.json " + Quoted(kFigureFile) + " --out old --quiet");
  EXPECT_EQ(old.ExitCode, 0) << old.Err;
  EXPECT_FALSE(fs::exists(At("old/figure/lForeArm_.obj")));
  // A failed run keeps the earlier files, and remembers them.
  const TRun failed = Run("apply " + Quoted(kFigureFile) + " " + Quoted(kFigureFile) +
                          " --out old --quiet");  // a figure is no stack
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_TRUE(fs::exists(At("old/figure/head_.obj")));
  const nlohmann::json kept = nlohmann::json::parse(ReadFile(At("old/manifest.json")));
  EXPECT_EQ(kept["figures"][0]["earlierFiles"][0], "figure/head_.obj") << kept;
  EXPECT_EQ(Run("apply arm.json " + Quoted(kFigureFile) + " --out old --quiet").ExitCode, 0);
  EXPECT_FALSE(fs::exists(At("old/figure/head_.obj")));
}

// A temporary folder of a killed run goes with the next run, one of a live process stays.
TEST_F(BatchHostileTest, TemporaryFoldersOfDeadRunsAreRemoved) {
  std::string host = platform::HostName();
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (host.empty()) host = "_";
  // No process has an id above the kernel's largest.
  const std::string dead = ".tarvel-part-" + host + "-2147483600-abc123";
  const std::string live = ".tarvel-part-" + host + "-" + std::to_string(::getpid()) + "-abc123";
  Put("out/" + dead + "/figure/x.obj", "half written");
  Put("out/" + live + "/figure/x.obj", "being written");
  Put("out/.tarvel-part-otherhost-2147483600-abc123/x.obj", "another machine's");
  EXPECT_EQ(Run("apply arm.json " + Quoted(kFigureFile) + " --out out --quiet").ExitCode, 0);
  EXPECT_FALSE(fs::exists(At("out/" + dead)));
  EXPECT_TRUE(fs::exists(At("out/" + live + "/figure/x.obj")));
  EXPECT_TRUE(fs::exists(At("out/.tarvel-part-otherhost-2147483600-abc123/x.obj")));
}

// Earlier versions staged a figure in DIR/.FOLDER.part-XXXXXX, a name without its process: such
// a folder goes once it stood unchanged for a while and holds nothing but target files.
TEST_F(BatchHostileTest, StagingFoldersOfEarlierVersionsGoOnlyWhenTheyHoldOnlyTargets) {
  struct TCase {
    std::string Folder;  // in out/
    std::string File;    // inside it
    bool Old;            // unchanged for an hour
    bool Removed;
  };
  const std::vector<TCase> cases = {
      {".figure.part-Ab12cd", "figure/lHand_.obj", true, true},
      {".export.part-x9y8z7", "figure/head/t.obj.Qw3rTy", true, true},
      {".figure-2.part-abcdef", "figure-2/lHand_.obj", false, false},  // may be being written
      {".figure.part-aaaaaa", "figure/notes.txt", true, false},        // a user's file
      {".figure.part-bbbbbb", ".replaced-1/figure.obj", true, false},  // what stood there
      {".figure.part-abc", "figure/lHand_.obj", true, false},          // not six letters
      {"figure.part-cccccc", "figure/lHand_.obj", true, false},        // no leading dot
      {".figure.part-dd_ddd", "figure/lHand_.obj", true, false},
  };
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const TCase& c : cases) {
    Put("out/" + c.Folder + "/" + c.File, "o 1\n");
    if (!c.Old) continue;
    for (fs::path at = At("out/" + c.Folder + "/" + c.File); at != At("out"); at = at.parent_path())
      fs::last_write_time(at, hourAgo);
  }
  const TRun run = Run("apply arm.json " + Quoted(kFigureFile) + " --out out --quiet");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  for (const TCase& c : cases)
    EXPECT_EQ(fs::exists(At("out/" + c.Folder)), !c.Removed) << c.Folder << "/" << c.File;
  EXPECT_TRUE(fs::exists(At("out/figure/lForeArm_.obj")));
}

// Small files that would inflate or grow a line without bound are refused, naming the file;
// the limits can be lowered for such tests.
TEST_F(BatchHostileTest, BombsAndEndlessLinesAreRefusedWithTheirFile) {
  // 16 MB of zeros and 2 MB of vertex lines, each a few KB compressed.
  Put("zeros.obz", Gzip(std::string(16u << 20, '\0')));
  std::string lines;
  while (lines.size() < (2u << 20)) lines += "v 0 0 0\n";
  Put("lines.obj", Gzip(lines + "f 1 2 3\n"));
  std::string longLine = "v 0 0 0\nv 0 1 0\nv 1 0 0\n# " + std::string(100000, 'x') + "\nf 1 2 3\n";
  Put("long.obj", longLine);
  Put("padded.obj", Gzip(ReadFile(kFigureFile)) + std::string(1000, '\0'));
  {
    const TEnv line("TARVEL_MAX_LINE_BYTES", "65536");
    const TEnv ratio("TARVEL_MAX_INFLATED_BYTES", "1000000");
    test::ExpectRefusals(
        {
            {"zeros", "info zeros.obz", 1, "zeros.obz: the gzip stream inflates to more than"},
            {"lines", "info lines.obj", 1, "lines.obj: the gzip stream inflates to more than"},
            {"long line", "info long.obj", 1, "long.obj, line 4: the line is longer than 65536"},
            {"sculpt", "split " + Quoted(kFigureFile) + " long.obj --out out", 1,
             "long.obj, line 4: the line is longer"},
        },
        dir_.Path());
  }
  // gzip(1) takes zero bytes after the stream; so does every reader.
  const TRun padded = Run("info padded.obj");
  EXPECT_EQ(padded.ExitCode, 0) << padded.Err;
  EXPECT_TRUE(test::HasLine(padded.Out, "vertices", "1950")) << padded.Out;
}

// Sculpts and stored numbers that used to pass as success, and the messages that did not name
// their file.
TEST_F(BatchHostileTest, FalseSuccessesFailAndEveryErrorNamesItsFile) {
  Put("empty.obj", "# no vertex\n");
  Put("short.obj", "v 0 0 0\nv 1 0 0\n");
  Put("bare.obj", "v 0 0 0\nv 1 0 0\nv\nv 0 1 0\nf 1 2 3\n");
  // Past the first 4 KiB, where a NUL no longer marks the file as binary.
  Put("nul.obj",
      std::string(5000, '#') + std::string("\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng bo\0dy\nf 1 2 3\n", 41));
  std::string moved = ReadFile(kFigureFile);
  const std::size_t first = moved.find("\nv ") + 1;
  moved.replace(first, moved.find('\n', first) - first, "v 5 5 5\r");
  Put("moved.obj", moved);
  Put("digits.obj", "v 0 0 " + std::string(1000000, '7') + "x\n");
  Put("twice.json", R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "select-all", "kind": "clear-selection"}]})");
  Put("sculpt.json", R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "select-all"}, {"kind": "use-sculpt", "file": "short.obj"}]})");
  const std::string figure = Quoted(kFigureFile);
  test::ExpectRefusals(
      {
          {"empty sculpt", "split " + figure + " empty.obj --out out", 1,
           "empty.obj: The sculpt has 0 vertices, the figure 1950"},
          {"huge strength", "split " + figure + " moved.obj --strength 1e10 --out out", 1,
           "beyond 1e9"},
          {"sculpt of a recipe", "apply sculpt.json " + figure + " --out out", 1,
           "short.obj: The sculpt has 2 vertices, the figure 1950"},
          {"bare vertex line", "info bare.obj", 1, "bare.obj, line 3: vertex needs three numbers"},
          {"NUL in a name", "info nul.obj", 1,
           "nul.obj, line 5: the name \"bo\\x00dy\" holds a NUL"},
          {"duplicate key", "stack twice.json", 1,
           "twice.json: commands[0].kind: the key is given twice"},
      },
      dir_.Path());
  Put("digits.json", R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "translate", "offset": [)" +
                         std::string(1000000, '7') + "x]}]}");
  for (const char* args : {"info digits.obj", "stack digits.json"}) {
    const TRun digits = Run(args);
    EXPECT_EQ(digits.ExitCode, 1) << args;
    EXPECT_LT(digits.Err.size(), 400u) << args << ": the number is not echoed whole";
  }
  EXPECT_FALSE(fs::exists(At("out/figure")));
}

// A number that is not finite in a stored stack is damage: listing, converting and applying the
// stack refuse it, naming the file; a command that finds nothing names what it looked for.
TEST_F(BatchHostileTest, StoredNumbersThatAreNotFiniteAreRefusedWithTheirFile) {
  Put("odd.json", R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "select-group", "group": "lForeArm"},
    {"kind": "translate", "offset": [0.3125, 0, 0]}]})");
  ASSERT_EQ(Run("stack odd.json --out odd.stk").ExitCode, 0);
  std::string bytes = ReadFile(At("odd.stk"));
  const float offset = 0.3125f, nan = std::nanf("");
  const std::string from(reinterpret_cast<const char*>(&offset), sizeof offset);
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << "the offset is stored in single precision";
  bytes.replace(at, sizeof nan, reinterpret_cast<const char*>(&nan), sizeof nan);
  Put("nan.stk", bytes);
  test::ExpectRefusals(
      {
          {"list", "stack nan.stk", 1, "nan.stk\" at byte offset"},
          {"json", "stack nan.stk --json", 1, "Offset.x is not a finite number"},
          {"apply", "apply nan.stk " + Quoted(kFigureFile) + " --out out", 1,
           "figure.obj: Damaged object stream \"nan.stk\""},
      },
      dir_.Path());
  EXPECT_FALSE(fs::exists(At("out/figure")));
  Put("lost.json", R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "select-group", "group": "tail"},
    {"kind": "translate", "offset": [0.25, 0, 0]}]})");
  const TRun lost = Run("apply lost.json " + Quoted(kFigureFile) + " --dry-run");
  EXPECT_NE(lost.Out.find("cannot find its objects: Select group tail (looks for"),
            std::string::npos)
      << lost.Out;
  EXPECT_EQ(lost.Out.find("???"), std::string::npos) << lost.Out;
}

// Names that collided with the manifest, were too long for the file system, or held control
// characters.
TEST_F(BatchHostileTest, FileNamesStayShortDistinctAndApartFromTheManifest) {
  std::string text = ReadFile(kFigureFile);
  const std::string longName(250, 'g');
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"g lForeArm", "g " + longName + "1"},
        {"g lHand", "g " + longName + "2"},
        {"g lShldr", "g l\x01Shldr"}})
    for (std::size_t at; (at = text.find(from + "\r")) != std::string::npos;)
      text.replace(at, from.size(), to);
  Put("manifest.json.obj", text);
  const std::string recipe = R"({"format": "tarvel-stack", "version": 1, "commands": [
    {"kind": "select-group", "group": ")" +
                             longName + R"(1"},
    {"kind": "translate", "offset": [0.25, 0, 0]}]})";
  Put("long.json", recipe);
  const TRun run = Run("apply long.json manifest.json.obj --out out --quiet");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json m = nlohmann::json::parse(ReadFile(At("out/manifest.json")));
  const nlohmann::json& f = m["figures"][0];
  EXPECT_EQ(f["folder"], "manifest.json-2");
  std::set<std::string> files;
  for (const auto& t : f["targets"]) {
    const std::string file = t["file"];
    EXPECT_TRUE(fs::is_regular_file(At("out/" + file))) << file;
    EXPECT_LE(fs::path(file).filename().string().size(), 200u) << file;
    EXPECT_EQ(file.find('\x01'), std::string::npos);
    files.insert(file);
  }
  EXPECT_EQ(files.size(), 3u) << f;
}

}  // namespace
}  // namespace tarvel

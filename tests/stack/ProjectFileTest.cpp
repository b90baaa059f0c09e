/*
 * Tests reading and writing project files through the controller (SaveProject, LoadProject) and
 * directly (WriteProject, ReadProject). As the tests show, a project is the stored edit state,
 * then one stack byte, then the stored stack when that byte is not zero; with a stack, the
 * pristine copy is stored rather than the live state. Damaged files are made by editing saved
 * bytes at offsets taken from the sizes of StoredBytes. ExpectRefused checks that a refused load
 * leaves the work, the name, the progress bar and the hourglass as they were and adds exactly one
 * error.
 */
#include "stack/ProjectFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "stack/StackFile.h"
#include "stack/StackFileFixture.h"

namespace tarvel {
namespace {

using test::FileBytes;
using test::StoredBytes;
using test::WithValue;
using test::WriteFileBytes;

// Takes the first vector by value, appends the second and returns it, so expected layouts can be
// built in one expression.
std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ProjectFileTest : public test::StackFileFixture {
 protected:
  // Every file of a test lies in the fixture's temporary directory, which is removed with it.
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }

  // A stack of "Select all" and a translation that moves vertex 0 from x -1 to -2, with the
  // last line current.
  void BuildMovingStack() {
    controller_.NewStack(Target());
    Add(7);
    // Add returns the new translation, so its offset can be set before any line is replayed.
    Add<TSCTranslate>(101).Offset = {1, 0, 0};
    controller_.MakeCurrent(1);
    controller_.MakeCurrent(2);
    ASSERT_EQ(Mesh().Vertices[0].X, -2);
  }

  // known lets a caller compare against work captured once; by default the work is captured here,
  // before the load.
  void ExpectRefused(const std::string& file, const std::string& reason,
                     const TWork* known = nullptr) {
    const TWork before = known ? *known : Work();
    const std::string name = controller_.Live().Name;
    const std::size_t errors = window_.Errors.size();
    EXPECT_FALSE(controller_.LoadProject(file));
    ASSERT_EQ(window_.Errors.size(), errors + 1);
    // An empty reason is found at position 0 of any message, so "" accepts any error text.
    EXPECT_NE(window_.Errors.back().find(reason), std::string::npos) << window_.Errors.back();
    EXPECT_TRUE(Work() == before) << "the work changed after refusing: " << reason;
    const std::vector<int>& positions = window_.ProgressBar.Positions;
    // A file refused before reading starts may never touch the progress bar; only a bar that was
    // used must end at 0.
    if (!positions.empty()) {
      EXPECT_EQ(positions.back(), 0) << "the progress bar was left running";
    }
    EXPECT_EQ(controller_.Live().Name, name);
    EXPECT_EQ(window_.WaitDepth, 0);
  }
};

// Without a stack the file is the live state's bytes followed by a single 0. Saving clears the
// modified flag and renames the live state to the absolute, normalised path.
TEST_F(ProjectFileTest, WithoutStackTheFileEndsAfterTheStackByte) {
  const std::string file = File("plain.vnx");
  controller_.SetModified(true);
  ASSERT_TRUE(controller_.SaveProject(file));
  EXPECT_FALSE(controller_.Modified());
  EXPECT_EQ(controller_.Live().Name, std::filesystem::absolute(file).lexically_normal().string());
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  EXPECT_EQ(bytes, Concat(StoredBytes(controller_.Live()), {0}));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xF0);
  EXPECT_EQ(bytes[1], 0x03);
}

// With a stack the pristine copy is written, not the moved live state, followed by stack byte 1
// and the stack.
TEST_F(ProjectFileTest, WithStackThePristineCopyAndTheStackAreWritten) {
  BuildMovingStack();
  const std::string file = File("stack.vnx");
  ASSERT_TRUE(controller_.SaveProject(file));
  EXPECT_EQ(FileBytes(file),
            Concat(Concat(StoredBytes(*Stack().Pristine), {1}), StoredBytes(Stack())));
}

TEST_F(ProjectFileTest, SavedAtALaterLineReopensAtLineZeroWithoutReplaying) {
  BuildMovingStack();
  const std::string file = File("later.vnx");
  ASSERT_TRUE(controller_.SaveProject(file));
  const std::vector<std::uint8_t> moved = StoredBytes(Mesh());

  test::TFakeWindow window;
  TStackController other(window);
  ASSERT_TRUE(other.LoadProject(file));
  ASSERT_NE(other.Stack(), nullptr);
  // The lines shown by the new window must match those of the window that saved the file.
  EXPECT_EQ(window.Lines, window_.Lines);
  EXPECT_EQ(other.CurrentLine(), 0);
  EXPECT_EQ(window.SelectedLine, 0);
  EXPECT_EQ(window.GoalEntries, (std::vector<std::string>{"Goal: Create Morph Target"}));
  EXPECT_FALSE(other.Modified());
  EXPECT_EQ(other.Live().Name, std::filesystem::absolute(file).lexically_normal().string());
  EXPECT_EQ(other.Stack()->Live, &other.Live());
  EXPECT_EQ(other.Stack()->Target, FindStackTarget(1));
  // The state before the first command, and the stack's own copy of it.
  EXPECT_EQ(other.Live().Mesh(0)->Vertices[0].X, -1);
  EXPECT_EQ(StoredBytes(*other.Stack()->Pristine), StoredBytes(other.Live()));
  // The stored indices and Ids are those of these meshes: replaying gives the same mesh.
  other.MakeCurrent(2);
  EXPECT_EQ(StoredBytes(*other.Live().Mesh(0)), moved);
}

// The second save writes the pristine copy under the first file's name. Loading still names the
// live state after the file actually opened.
TEST_F(ProjectFileTest, ThePristineCopyKeepsTheNameItLastTook) {
  BuildMovingStack();
  const std::string first = File("first.vnx");
  ASSERT_TRUE(controller_.SaveProject(first));
  // Going back rebuilds from the pristine copy, which takes the live name along.
  controller_.MakeCurrent(1);
  const std::string second = File("second.vnx");
  ASSERT_TRUE(controller_.SaveProject(second));
  TProject read = ReadProject(second);
  EXPECT_EQ(read.State->Name, std::filesystem::absolute(first).lexically_normal().string());

  test::TFakeWindow window;
  TStackController other(window);
  ASSERT_TRUE(other.LoadProject(second));
  EXPECT_EQ(other.Live().Name, std::filesystem::absolute(second).lexically_normal().string());
}

// The tracking, colour and display modes and the side are stored in the edit state; the camera
// position is not, so the value set before loading survives.
TEST_F(ProjectFileTest, ViewSettingsComeBackFromTheEditState) {
  TMultiObjData& live = controller_.Live();
  live.SetTrackingMode(2);
  live.SetColourMode(2);
  live.SetDisplayMode(0);
  live.SetSide(1);
  const std::string file = File("view.vnx");
  ASSERT_TRUE(controller_.SaveProject(file));

  test::TFakeWindow window;
  TStackController other(window);
  other.View().CameraPosition = {4, 4, 4};
  ASSERT_TRUE(other.LoadProject(file));
  EXPECT_EQ(other.View().TrackingMode, 2);
  EXPECT_EQ(other.View().ColourMode, 2);
  EXPECT_EQ(other.View().DisplayMode, 0);
  EXPECT_EQ(other.View().Side, 1);
  EXPECT_EQ(other.View().CameraPosition, (TPoint3{4, 4, 4}));
  EXPECT_EQ(other.Live().Mesh(0)->Side, 1);
  EXPECT_GT(window.ViewChanges, 0);
  EXPECT_GT(window.SceneTreeRebuilds, 0);
  EXPECT_GT(window.Redraws, 0);
}

// Loading a project without a stack drops the stack built after saving: no lines, no goal entries,
// current line -1.
TEST_F(ProjectFileTest, LoadingReplacesTheStackAndTheMeshes) {
  const std::string file = File("plain.vnx");
  ASSERT_TRUE(controller_.SaveProject(file));
  const std::vector<std::uint8_t> saved = StoredBytes(controller_.Live());
  BuildMovingStack();
  ASSERT_TRUE(controller_.LoadProject(file));
  EXPECT_EQ(controller_.Stack(), nullptr);
  EXPECT_TRUE(window_.Lines.empty());
  EXPECT_TRUE(window_.GoalEntries.empty());
  EXPECT_EQ(controller_.CurrentLine(), -1);
  EXPECT_EQ(StoredBytes(controller_.Live()), saved);
}

TEST_F(ProjectFileTest, AnyStackByteButZeroMeansAStack) {
  BuildMovingStack();
  const std::string file = File("byte.vnx");
  ASSERT_TRUE(controller_.SaveProject(file));
  std::vector<std::uint8_t> bytes = FileBytes(file);
  // The stack byte sits right after the pristine copy's bytes.
  const std::size_t at = StoredBytes(*Stack().Pristine).size();
  ASSERT_EQ(bytes[at], 1);
  bytes[at] = 7;
  WriteFileBytes(file, bytes, bytes.size());
  TProject read = ReadProject(file);
  ASSERT_NE(read.Stack, nullptr);
  EXPECT_EQ(read.Stack->Count(), 3);
}

TEST_F(ProjectFileTest, ProgressFollowsMeshesAndCommands) {
  BuildMovingStack();
  ASSERT_TRUE(controller_.SaveProject(File("progress.vnx")));
  // The mesh: 0..10 with a step per collection; then the stack: a step per command.
  EXPECT_EQ(window_.ProgressBar.Ranges, (std::vector<int>{10, 3}));
  // After the mesh positions and the stack's four positions, the final 0 resets the bar, as
  // ExpectRefused also requires.
  EXPECT_EQ(window_.ProgressBar.Positions,
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 0}));
}

// The save fails only when the file is put in place, so the old file, the name and the modified
// flag must all be untouched.
TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFileAndTheName) {
  const std::string file = File("keep.vnx");
  WriteFileBytes(file, {'o', 'l', 'd'}, 3);
  controller_.Live().Name = "earlier.vnx";
  controller_.SetModified(true);
  // A directory cannot be replaced by a file: the save fails at the very end.
  const std::string folder = File("folder.vnx");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(controller_.SaveProject(folder));
  EXPECT_EQ(controller_.Live().Name, "earlier.vnx");
  EXPECT_TRUE(controller_.Modified());
  ASSERT_EQ(window_.Errors.size(), 1u);
  EXPECT_NE(window_.Errors[0].find("folder.vnx"), std::string::npos) << window_.Errors[0];
  EXPECT_EQ(FileBytes(file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Only the figure, the old file and the folder: no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                          std::filesystem::directory_iterator()),
            3);
}

// The first half checks the written bytes against the stored golden file, which is rewritten when
// golden files are being updated. The second half reads that file and writes it again byte for
// byte.
TEST_F(ProjectFileTest, GoldenProjectReadsBackAndWritesUnchanged) {
  BuildFirstLayoutStack();
  const std::string file = File("project.vnx");
  WriteProject(file, *Stack().Pristine, &Stack());
  const std::string golden = test::DataFile("figure_with_stack.vnx");
  if (test::UpdatingGolden())
    std::filesystem::copy_file(file, golden, std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(FileBytes(file), FileBytes(golden)) << "the project file layout changed";

  TProject read = ReadProject(golden);
  ASSERT_NE(read.Stack, nullptr);
  const std::string again = File("again.vnx");
  WriteProject(again, *read.State, read.Stack.get());
  EXPECT_EQ(FileBytes(again), FileBytes(golden));
}

TEST_F(ProjectFileTest, DamagedFilesAreRefusedWithTheReason) {
  BuildMovingStack();
  const std::string good = File("good.vnx");
  ASSERT_TRUE(controller_.SaveProject(good));
  const std::vector<std::uint8_t> bytes = FileBytes(good);
  // The offset of the first byte of the stored stack: the pristine bytes plus the stack byte.
  const std::size_t stackAt = StoredBytes(*Stack().Pristine).size() + 1;
  std::vector<std::uint8_t> stackFile = StoredBytes(Stack());

  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Reason;
  };
  auto edited = [&](auto edit) {
    std::vector<std::uint8_t> b = bytes;
    edit(b);
    return b;
  };
  const std::vector<TCase> cases = {
      {"stack file", stackFile, "found TStackMng"},
      {"trailing garbage", edited([](auto& b) { b.push_back(0); }), "1 bytes of unknown data"},
      {"no stack but more data", edited([&](auto& b) { b[stackAt - 1] = 0; }),
       "bytes of unknown data"},
      {"unknown target", edited([&](auto& b) {
         const std::int32_t target = 5;
         // Four bytes at offset 6 into the stack are overwritten with 5, which the reader reports
         // as target 5.
         std::memcpy(b.data() + stackAt + 6, &target, 4);
       }),
       "target 5"},
      {"colour mode", edited([&](auto& b) { b[stackAt - 4] = 9; }), "unknown colour mode"},
  };
  controller_.MakeCurrent(1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = File("damaged.vnx");
    WriteFileBytes(file, c.Bytes, c.Bytes.size());
    ExpectRefused(file, c.Reason);
  }
  // A file that does not exist is refused with the same guarantees, naming the file.
  ExpectRefused(File("missing.vnx"), "missing.vnx: no such file");
}

// A stored single or double that is not a finite number is refused, naming the record and the
// field; nothing is loaded.
TEST_F(ProjectFileTest, NonFiniteNumbersAreRefusedNamingRecordAndField) {
  // Each value is distinct so that WithValue can find its stored bytes in the file and replace
  // only them; the floats are set as singles so they are replaced as singles.
  Mesh().Vertices[3].Y = 4242.125;
  TMorphTarget& raise = *Mesh().GroupByName("hat")->MorphTargets[0];
  raise.Positions[0].Z = 777.0625;
  raise.Value = 0.3671875f;
  raise.RangeMax = 3.5625f;
  const std::string good = File("good.vnx");
  ASSERT_TRUE(controller_.SaveProject(good));
  const std::vector<std::uint8_t> bytes = FileBytes(good);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    std::vector<std::uint8_t> Bytes;
    const char* Field;
  };
  const std::vector<TCase> cases = {
      {WithValue(bytes, 4242.125, nan), "TObjVertex field y"},
      {WithValue(bytes, 4242.125, -inf), "TObjVertex field y"},
      {WithValue(bytes, 4242.125, 2e9), "TObjVertex field y is out of range"},
      {WithValue(bytes, 777.0625, inf), "TBaseVertex field z"},
      {WithValue(bytes, 0.3671875f, static_cast<float>(nan)), "TMorphTarget field Value"},
      {WithValue(bytes, 3.5625f, static_cast<float>(inf)), "TMorphTarget field RangeMax"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    const std::string file = File("nan.vnx");
    WriteFileBytes(file, c.Bytes, c.Bytes.size());
    const std::string field = c.Field;
    // Reasons that already contain " is " are expected as they stand; the others get the
    // non-finite wording appended.
    ExpectRefused(
        file, field.find(" is ") != std::string::npos ? field : field + " is not a finite number");
  }
}

TEST_F(ProjectFileTest, EveryTruncatedPrefixIsRefused) {
  // Every prefix of the golden project, from one byte short down to empty, must be refused.
  const std::vector<std::uint8_t> bytes = FileBytes(test::DataFile("figure_with_stack.vnx"));
  ASSERT_GT(bytes.size(), 100u);
  BuildMovingStack();
  test::TMemFile file(bytes);
  // The work is captured once after building the stack and passed in, so every prefix is checked
  // against the same state.
  const TWork before = Work();
  for (std::size_t n = bytes.size(); n-- > 0;) {
    file.Truncate(n);
    ExpectRefused(file.Name(), "", &before);
    // FAIL stops at the first prefix that was not refused cleanly and reports its length, instead
    // of repeating the failure for every shorter prefix.
    if (HasFailure()) FAIL() << "prefix of " << n << " bytes";
  }
}

}  // namespace
}  // namespace tarvel

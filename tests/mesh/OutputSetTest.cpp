#include "mesh/OutputSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Only what the output set had in the folder before, and nothing of its temporary folder.
std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// A rename that fails part way puts back every file it had replaced and removes the folders
// it had made; the folder is as it was.
TEST(OutputSetTest, AFailurePartWayUndoesWhatWasRenamed) {
  test::TTempDir dir;
  const fs::path out = dir.Path() / "out";
  Put(out / "a" / "x.obj", "old");
  Put(out / "a" / "gone.obj", "retired");
  {
    TOutputSet set(out, {"a/x.obj", "a/gone.obj"}, false);
    Put(set.Stage("a/x.obj"), "new");
    const std::string lost = set.Stage("b/y.obj");
    Put(lost, "y");
    set.Retire("a/gone.obj");
    fs::remove(lost);  // its rename fails
    EXPECT_THROW(set.Commit(), fs::filesystem_error);
  }
  EXPECT_EQ(Text(out / "a" / "x.obj"), "old");
  EXPECT_EQ(Text(out / "a" / "gone.obj"), "retired");
  EXPECT_FALSE(fs::exists(out / "b"));
  EXPECT_EQ(Entries(out), 1u);

  TOutputSet set(out, {"a/x.obj", "a/gone.obj"}, false);
  Put(set.Stage("a/x.obj"), "new");
  set.Retire("a/gone.obj");
  set.Commit();
  EXPECT_EQ(Text(out / "a" / "x.obj"), "new");
  EXPECT_FALSE(fs::exists(out / "a" / "gone.obj"));
  EXPECT_EQ(Entries(out), 1u);
}

// What a manifest may name as the program's own: plain paths inside the folder only.
TEST(OutputSetTest, OnlyPlainRelativePathsCanBeOwned) {
  for (const char* good : {"figure/x.obj", "figure.vnx", "a/b/c.obj"})
    EXPECT_TRUE(TOutputSet::IsPlainRelative(good)) << good;
  for (const char* bad :
       {"", "/etc/passwd", "../x.obj", "a/../../x", "a//b", "a/./b", "a\\b", "C:/x", "a/"})
    EXPECT_FALSE(TOutputSet::IsPlainRelative(bad)) << bad;
  // A hostile "own" file outside the folder is never retired.
  test::TTempDir dir;
  Put(dir.Path() / "keep.txt", "mine");
  TOutputSet set(dir.Path() / "out", {"../keep.txt"}, false);
  set.Retire("../keep.txt");
  set.Commit();
  EXPECT_EQ(Text(dir.Path() / "keep.txt"), "mine");
  EXPECT_THROW(set.Stage("../keep.txt"), EOutputRefused);
}

}  // namespace
}  // namespace tarvel

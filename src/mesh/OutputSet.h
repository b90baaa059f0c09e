// Files written into an output folder all or nothing, never replacing a file the program did
// not write.
//
// Each file is written into a temporary folder inside the output folder (so a rename moves it
// in), under the path it will have there. Commit first checks every final name: a folder, a
// file where a folder is needed, or a file the program did not write (not listed as its own
// and no consent to overwrite) refuses the whole set, naming it. Then every file is renamed
// into place, what it replaces kept aside, and the earlier outputs the set no longer makes are
// put aside as well; a failure part way puts everything back. Without Commit nothing reaches
// the output folder.
//
//   TOutputSet out(dir, ownFiles, overwrite);
//   WriteTarget(out.Stage("figure/lHand_.obj"));
//   out.Commit();
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel {

// A set of outputs that cannot go in: the message names the file in the way and why.
class EOutputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOutputSet {
 public:
  // `dir`: the output folder (made when missing). `own`: paths relative to it, with "/"
  // between folders, of files the program wrote there earlier; they are replaced without
  // asking. `overwrite`: the user's consent to replace other files of the same names (never a
  // folder). Files equal to one of `untouchable` (the run's inputs) are never replaced.
  TOutputSet(std::filesystem::path dir, std::set<std::string> own, bool overwrite,
             std::vector<std::filesystem::path> untouchable = {});
  // Without Commit the staged files are removed; the output folder is as it was.
  ~TOutputSet();
  TOutputSet(const TOutputSet&) = delete;
  TOutputSet& operator=(const TOutputSet&) = delete;

  // The name to write the file that becomes DIR/relative under (its folders exist). Raises
  // std::filesystem::filesystem_error when the temporary folder cannot be made.
  std::string Stage(const std::string& relative);
  // An earlier output (one of `own`) that this set no longer makes: removed at Commit.
  void Retire(const std::string& relative);
  // Puts every staged file in place, or nothing: raises EOutputRefused for a name in the way,
  // std::filesystem::filesystem_error when a rename fails (after undoing the others).
  void Commit();

  // The relative paths staged, in order.
  const std::vector<std::string>& Staged() const { return staged_; }

  // Removes the temporary folders in `dir` left by runs on this machine whose process is gone,
  // and those of earlier versions (".FOLDER.part-XXXXXX") that hold only target files, none
  // of them changed in the last ten minutes.
  static void RemoveLeftovers(const std::filesystem::path& dir);
  // Whether a relative path is one the program may own: no absolute or empty part, no "." or
  // "..", no backslash (a hostile manifest must not reach outside the output folder).
  static bool IsPlainRelative(const std::string& relative);

 private:
  void MakeTemp();
  std::filesystem::path TempPath(const std::string& relative) const;
  void CheckFinal(const std::string& relative) const;

  std::filesystem::path dir_;
  std::set<std::string> own_;
  bool overwrite_;
  std::vector<std::filesystem::path> untouchable_;
  std::filesystem::path temp_;  // empty until the first Stage
  std::vector<std::string> staged_;
  std::vector<std::string> retired_;
  bool committed_ = false;
};

}  // namespace tarvel

#include "mesh/OutputSet.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>
#include <system_error>

#include "mesh/FileCheck.h"
#include "mesh/Platform.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempPrefix = ".tarvel-part-";

// The machine's name as it goes into a temporary folder's name: letters and digits only.
std::string HostTag() {
  std::string host = platform::HostName();
  for (char& c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return host.empty() ? std::string("_") : host;
}

std::string Shown(const fs::path& p) { return PrintableText(platform::NameOf(p)); }

bool Exists(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `name` ends in `stem` and six letters or digits, as mkdtemp and mkstemp fill them.
bool EndsInTempLetters(std::string_view name, std::string_view stem) {
  if (name.size() < stem.size() + 6) return false;
  const std::string_view tail = name.substr(name.size() - 6);
  return name.substr(name.size() - 6 - stem.size(), stem.size()) == stem &&
         std::all_of(tail.begin(), tail.end(), IsAlnum);
}

// Earlier versions staged a figure's folder in DIR/.FOLDER.part-XXXXXX (an export in
// DIR/.export.part-XXXXXX), holding folders of target files (and the safe writer's
// NAME.obj.XXXXXX beside them). The name holds no process, so such a folder counts as left
// over once nothing in it changed for `kEarlierQuiet`; and it is the program's own only when
// it holds nothing else: a folder put aside there (".replaced-N", what stood at DIR/FOLDER
// before) or any other file keeps the whole folder.
constexpr auto kEarlierQuiet = std::chrono::minutes(10);

bool IsEarlierStagingName(std::string_view name) {
  return name.size() >= 1 + 1 + 6 + 6 && name[0] == '.' && EndsInTempLetters(name, ".part-");
}

bool HoldsOnlyTargetsSince(const fs::path& dir, fs::file_time_type before) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return false;
    const std::string name = platform::NameOf(it->path().filename());
    if (fs::is_directory(st)) {
      if (name.starts_with(".")) return false;
    } else if (!fs::is_regular_file(st) ||
               !(name.ends_with(".obj") || EndsInTempLetters(name, ".obj."))) {
      return false;
    }
    if (it->last_write_time(ec) > before || ec) return false;
  }
  return true;
}

}  // namespace

TOutputSet::TOutputSet(fs::path dir, std::set<std::string> own, bool overwrite,
                       std::vector<fs::path> untouchable)
    : dir_(std::move(dir)),
      own_(std::move(own)),
      overwrite_(overwrite),
      untouchable_(std::move(untouchable)) {}

TOutputSet::~TOutputSet() {
  std::error_code ec;
  if (!temp_.empty()) fs::remove_all(temp_, ec);
}

bool TOutputSet::IsPlainRelative(const std::string& relative) {
  if (relative.empty() || relative.find('\\') != std::string::npos ||
      relative.find('\0') != std::string::npos)
    return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
      return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

fs::path TOutputSet::TempPath(const std::string& relative) const {
  return temp_ / platform::PathOf(relative);
}

void TOutputSet::MakeTemp() {
  if (!temp_.empty()) return;
  fs::create_directories(dir_);
  // Its name tells the machine and the process that made it, so a later run can remove it
  // once that process is gone.
  const std::string stem = platform::NameOf(dir_ / (std::string(kTempPrefix) + HostTag() + "-" +
                                                    std::to_string(platform::ProcessId()) + "-"));
  std::string name;
  if (!platform::MakeUniqueFolder(stem, name))
    throw fs::filesystem_error("cannot make a temporary folder", platform::PathOf(stem),
                               std::error_code(errno, std::generic_category()));
  temp_ = platform::PathOf(name);
}

std::string TOutputSet::Stage(const std::string& relative) {
  if (!IsPlainRelative(relative))
    throw EOutputRefused("\"" + PrintableText(relative) + "\" is not a name inside the folder");
  MakeTemp();
  const fs::path path = TempPath(relative);
  fs::create_directories(path.parent_path());
  staged_.push_back(relative);
  return platform::NameOf(path);
}

void TOutputSet::Retire(const std::string& relative) {
  if (own_.count(relative) && IsPlainRelative(relative)) retired_.push_back(relative);
}

void TOutputSet::CheckFinal(const std::string& relative) const {
  const fs::path final = dir_ / platform::PathOf(relative);
  // Every folder on the way must be a folder (or a link to one).
  fs::path at = dir_;
  const fs::path rel = platform::PathOf(relative);
  for (auto part = rel.begin(); part != rel.end() && std::next(part) != rel.end(); ++part) {
    at /= *part;
    std::error_code ec;
    if (Exists(at) && !fs::is_directory(at, ec))
      throw EOutputRefused(Shown(at) +
                           " is in the way: a file where the folder of the outputs goes");
  }
  if (!Exists(final)) return;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(final, ec)))
    throw EOutputRefused(Shown(final) + " is a folder; an output of that name cannot go in");
  for (const fs::path& input : untouchable_)
    if (fs::equivalent(final, input, ec))
      throw EOutputRefused(Shown(final) + " is an input of this run; it is never replaced");
  if (own_.count(relative) || overwrite_) return;
  throw EOutputRefused(Shown(final) +
                       " is in the way: a file this program did not write (--overwrite "
                       "replaces it)");
}

void TOutputSet::Commit() {
  if (committed_) return;
  for (const std::string& rel : staged_) CheckFinal(rel);
  if (staged_.empty() && retired_.empty()) {
    committed_ = true;
    return;
  }
  MakeTemp();  // where replaced and retired files wait until all went well
  struct TMove {
    fs::path From, To;
  };
  std::vector<TMove> done;        // renames made, undone in reverse on failure
  std::vector<fs::path> folders;  // folders made, removed again on failure
  int aside = 0;
  auto putAside = [&](const fs::path& p) {
    const fs::path to = temp_ / (".aside-" + std::to_string(++aside));
    fs::rename(p, to);
    done.push_back({p, to});
  };
  try {
    for (const std::string& rel : staged_) {
      const fs::path final = dir_ / platform::PathOf(rel);
      fs::path at = dir_;
      const fs::path relPath = platform::PathOf(rel);
      for (auto part = relPath.begin(); std::next(part) != relPath.end(); ++part) {
        at /= *part;
        if (fs::create_directory(at)) folders.push_back(at);
      }
      if (Exists(final)) putAside(final);
      fs::rename(TempPath(rel), final);
      done.push_back({TempPath(rel), final});
    }
    for (const std::string& rel : retired_) {
      if (std::find(staged_.begin(), staged_.end(), rel) != staged_.end()) continue;
      const fs::path old = dir_ / platform::PathOf(rel);
      std::error_code ec;
      if (Exists(old) && !fs::is_directory(fs::symlink_status(old, ec))) putAside(old);
    }
  } catch (...) {
    std::error_code ec;
    for (auto m = done.rbegin(); m != done.rend(); ++m) fs::rename(m->To, m->From, ec);
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) fs::remove(*f, ec);
    throw;
  }
  committed_ = true;
  // A folder that retiring left empty goes too (remove takes only an empty one).
  std::error_code ec;
  for (const std::string& rel : retired_)
    for (fs::path at = (dir_ / platform::PathOf(rel)).parent_path();
         at != dir_ && at.has_relative_path() && fs::is_empty(at, ec) && !ec; at = at.parent_path())
      if (!fs::remove(at, ec)) break;
  if (!temp_.empty()) fs::remove_all(temp_, ec);
  temp_.clear();
}

void TOutputSet::RemoveLeftovers(const fs::path& dir) {
  std::error_code ec;
  const std::string host = HostTag();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::NameOf(it->path().filename());
    if (name.compare(0, kTempPrefix.size(), kTempPrefix) != 0) {
      std::error_code kind;
      const fs::file_time_type before = fs::file_time_type::clock::now() - kEarlierQuiet;
      if (IsEarlierStagingName(name) && fs::is_directory(it->symlink_status(kind)) &&
          it->last_write_time(kind) <= before && !kind &&
          HoldsOnlyTargetsSince(it->path(), before)) {
        std::error_code gone;
        fs::remove_all(it->path(), gone);
      }
      continue;
    }
    // .tarvel-part-HOST-PID-XXXXXX
    const std::string rest = name.substr(kTempPrefix.size());
    const std::size_t last = rest.rfind('-');
    if (last == std::string::npos || last == 0) continue;
    const std::size_t before = rest.rfind('-', last - 1);
    if (before == std::string::npos || rest.substr(0, before) != host) continue;
    const std::string pid = rest.substr(before + 1, last - before - 1);
    std::int64_t id = 0;
    const auto [p, err] = std::from_chars(pid.data(), pid.data() + pid.size(), id);
    if (err != std::errc() || p != pid.data() + pid.size()) continue;
    std::error_code kind;
    if (id == platform::ProcessId() || platform::ProcessRuns(id) ||
        !fs::is_directory(it->symlink_status(kind)))
      continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

}  // namespace tarvel

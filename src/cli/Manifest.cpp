/*
 * Reads and rewrites DIR/manifest.json. ReadManifest parses the file, keeps each object entry and
 * files the paths each entry lists under the folder that FolderOf finds for it. A later run passes
 * what it read to WriteManifest, which keeps the earlier entries of folders this run did not touch
 * and appends the run's own. The file is written through TSafeFileWriter and committed only after
 * the whole text is written.
 */
#include "cli/Manifest.h"

#include <stdexcept>

#include "mesh/FileCheck.h"
#include "mesh/InputFile.h"
#include "mesh/OutputSet.h"
#include "mesh/Platform.h"
#include "mesh/SafeFile.h"

namespace tarvel::cli {

namespace fs = std::filesystem;

namespace {

// Every file an entry lists that may be the program's: targets, project, and the files of an
// earlier run that a failed run left in place.
std::set<std::string> FilesListed(const TJson& entry) {
  // Only strings that TOutputSet::IsPlainRelative accepts are kept; any other value is ignored,
  // and the set drops repeats.
  std::set<std::string> files;
  auto take = [&](const TJson& v) {
    if (v.is_string() && TOutputSet::IsPlainRelative(v.get<std::string>()))
      files.insert(v.get<std::string>());
  };
  if (const auto t = entry.find("targets"); t != entry.end() && t->is_array())
    for (const TJson& target : *t)
      if (target.is_object())
        if (const auto f = target.find("file"); f != target.end()) take(*f);
  if (const auto p = entry.find("project"); p != entry.end()) take(*p);
  if (const auto k = entry.find("earlierFiles"); k != entry.end() && k->is_array())
    for (const TJson& f : *k) take(f);
  return files;
}

// Reads in 64 KiB blocks until Read gives 0; a negative count raises an error naming the file.
std::string ReadWhole(const std::string& file) {
  TInputFile in(file);
  std::string text;
  char buf[1 << 16];
  for (long got; (got = in.Read(buf, sizeof buf)) != 0;) {
    if (got < 0) throw std::runtime_error(PrintableText(file) + ": cannot be read");
    text.append(buf, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::set<std::string> TManifest::Files(const std::string& folder) const {
  const auto it = FilesOf.find(folder);
  return it == FilesOf.end() ? std::set<std::string>() : it->second;
}

std::string FolderOf(const TJson& entry) {
  if (const auto f = entry.find("folder"); f != entry.end() && f->is_string())
    return f->get<std::string>();
  // The files come from a std::set, so "first" means the smallest name: with "arms/a.obj" and
  // "legs.vnx" the folder is "arms". A name without a slash counts only when it ends in .vnx, and
  // then gives the name before that ending, e.g. "legs.vnx" gives "legs". If no file yields a
  // folder, the result is empty.
  for (const std::string& file : FilesListed(entry)) {
    const std::size_t slash = file.find('/');
    if (slash != std::string::npos) return file.substr(0, slash);
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".vnx") == 0)
      return file.substr(0, file.size() - 4);
  }
  return {};
}

TManifest ReadManifest(const fs::path& dir, bool overwrite) {
  TManifest m;
  const fs::path file = dir / "manifest.json";
  std::error_code ec;
  // symlink_status makes a link named manifest.json count as present even when it points nowhere;
  // only a missing name means there is no manifest.
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return m;
  const std::string name = platform::NameOf(file);
  TJson doc;
  bool ours = false;
  try {
    if (const std::string wrong = NotRegularFile(name); !wrong.empty())
      throw std::runtime_error(wrong);
    doc = TJson::parse(ReadWhole(name));
    ours = doc.is_object() && doc.contains("figures") && doc["figures"].is_array();
  } catch (const std::exception&) {
    ours = false;
  }
  // An unreadable file, a file that is not a regular file, text that is not JSON, and JSON without
  // a "figures" array all count alike as not this program's.
  if (!ours) {
    if (overwrite) return m;
    throw std::runtime_error(PrintableText(name) +
                             " is not a manifest of tarvel-batch; it is never replaced "
                             "(--overwrite replaces it)");
  }
  // Entries that are not objects are left out, so they vanish at the next write; the others are
  // moved out of the parsed document.
  for (TJson& entry : doc["figures"]) {
    if (!entry.is_object()) continue;
    const std::string folder = FolderOf(entry);
    const std::set<std::string> files = FilesListed(entry);
    m.FilesOf[folder].insert(files.begin(), files.end());
    m.Figures.push_back(std::move(entry));
  }
  return m;
}

void WriteManifest(const fs::path& dir, TJson head, const TManifest& earlier,
                   const std::vector<TJson>& entries) {
  std::set<std::string> touched;
  // An earlier entry is dropped when any new entry has its folder: a rerun of "arms" replaces the
  // old "arms" entry while "legs" stays.
  for (const TJson& e : entries) touched.insert(FolderOf(e));
  TJson figures = TJson::array();
  for (const TJson& e : earlier.Figures)
    if (!touched.count(FolderOf(e))) figures.push_back(e);
  for (const TJson& e : entries) figures.push_back(e);
  head["figures"] = std::move(figures);
  TSafeFileWriter out(platform::NameOf(dir / "manifest.json"));
  out.Write(head.dump(2) + "\n");
  out.Commit();
}

}  // namespace tarvel::cli

// DIR/manifest.json, the memory of what the batch tool wrote into an output folder: every
// figure of every run into DIR, with its files. A later run's entry for a figure's folder
// replaces the earlier one; the files the entries list (manifests of earlier versions
// included) count as the program's own, which a run may replace or remove.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tarvel::cli {

using TJson = nlohmann::ordered_json;

struct TManifest {
  std::vector<TJson> Figures;  // the entries, in order
  // The program's files in DIR (paths relative to it, "/" between folders), by the output
  // folder of the figure whose entry lists them.
  std::map<std::string, std::set<std::string>> FilesOf;
  std::set<std::string> Files(const std::string& folder) const;
};

// The manifest in `dir`, empty when there is none. A manifest.json that this program did not
// write (not JSON, or without a list of figures) raises std::runtime_error naming it, unless
// `overwrite`, when it is taken as empty and replaced.
TManifest ReadManifest(const std::filesystem::path& dir, bool overwrite);

// The output folder an entry is about: its "folder", or for an entry of an earlier version the
// folder of its first file.
std::string FolderOf(const TJson& entry);

// Writes DIR/manifest.json through the safe writer: `head` (its keys first), then "figures":
// the earlier entries whose folders this run did not touch, then `entries`.
void WriteManifest(const std::filesystem::path& dir, TJson head, const TManifest& earlier,
                   const std::vector<TJson>& entries);

}  // namespace tarvel::cli

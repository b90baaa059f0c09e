/*
 * Maps each morph target of a mesh to its own file path, FOLDER/GROUP/TARGET.obj. SafeFileName
 * replaces characters that file systems refuse. TargetFiles walks the groups and their targets in
 * order and builds each path from the safe names, giving a path that is already taken the suffix
 * -2, -3 and so on.
 */
#include "mesh/TargetFiles.h"

#include <filesystem>
#include <set>

namespace tarvel {

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool refused = c < 32 || c == 127 || ch == '/' || ch == '\\' || ch == ':' || ch == '*' ||
                         ch == '?' || ch == '"' || ch == '<' || ch == '>' || ch == '|';
    out += refused ? '_' : ch;
  }
  // An empty result, "." or ".." would name the folder itself or its parent instead of a file.
  if (out.empty() || out == "." || out == "..") return "_";
  return out;
}

std::vector<TTargetFile> TargetFiles(const TObjData& mesh, const std::string& folder) {
  std::vector<TTargetFile> files;
  std::set<std::string> used;  // names compared ignoring case: folders may not tell them apart
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::filesystem::path root(folder);
  mesh.Groups.ForEach([&](const TGroup& g) {
    g.MorphTargets.ForEach([&](const TMorphTarget& t) {
      const std::filesystem::path dir = root / SafeFileName(g.Name);
      const std::string base = (dir / SafeFileName(t.Name)).string();
      std::string name = base;
      // Paths are compared in lower case, so targets "Smile" and then "smile" in one group give
      // FOLDER/G/Smile.obj and FOLDER/G/smile-2.obj.
      for (int k = 2; used.count(lower(name)); ++k) name = base + "-" + std::to_string(k);
      used.insert(lower(name));
      files.push_back({&t, name + ".obj"});
    });
  });
  return files;
}

}  // namespace tarvel

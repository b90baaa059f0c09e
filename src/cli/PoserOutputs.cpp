/*
 * Turns the Poser options on the command line into TPoserMorphOptions. It then stages the pose
 * files of a verb's morphs and, for a character figure, one character copy holding all of them,
 * and returns the staged paths for PoserManifest to list. The caller passes in the `used` set, so
 * every stem stays unique across all the files staged with it.
 */
#include "cli/PoserOutputs.h"

#include "cli/CommandText.h"
#include "mesh/FileCheck.h"
#include "mesh/NumberText.h"
#include "mesh/PoserFile.h"
#include "stack/StackJson.h"

namespace tarvel::cli {

std::vector<TOptionRule> PoserOptionRules() {
  return {{"--threshold", true}, {"--dial-min", true}, {"--dial-max", true}};
}

TPoserMorphOptions PoserOptionsOf(const TArgs& args) {
  TPoserMorphOptions o;
  // An absent option leaves the default in o; a given value must parse up to its last character.
  auto number = [&](const char* option, double& to) {
    const auto text = args.Value(option);
    if (!text) return;
    const char* end = ParseDouble(text->data(), text->data() + text->size(), to);
    if (!end || end != text->data() + text->size())
      throw EUsage(std::string(option) + " needs a number, not \"" + *text + "\"");
  };
  number("--threshold", o.Threshold);
  number("--dial-min", o.DialMin);
  number("--dial-max", o.DialMax);
  // The three values are judged together by PoserOptionsProblem.
  if (const std::string problem = PoserOptionsProblem(o); !problem.empty()) throw EUsage(problem);
  return o;
}

std::vector<TPoserFiles> StagePoserFiles(const TObjData& mesh,
                                         const std::vector<std::string>& names,
                                         const TPoserMorphOptions& options, TOutputSet& out,
                                         const std::string& relative, std::set<std::string>& used,
                                         std::vector<std::string>& notes) {
  std::vector<TPoserFiles> written;
  if (names.empty()) return written;
  const bool character = !mesh.CharacterFile.empty();
  TPoserFile figure;
  // The character file is read once and serves every morph and the copy below.
  if (character) figure = ReadPoserFile(mesh.CharacterFile);
  std::vector<TPoserMorph> morphs;
  for (const std::string& name : names) {
    morphs.push_back(CollectPoserMorph(mesh, name, options, character ? &figure : nullptr));
    for (const std::string& note : morphs.back().Notes) notes.push_back(note);
  }
  for (const TPoserMorph& m : morphs) {
    TPoserFiles f;
    f.Morph = m.Label;
    // The stem is reserved against both suffixes at once, so the injection and removal files share
    // it.
    const std::string base = UniqueFileStem(used, m.Name, {"-INJ.pz2", "-REM.pz2"});
    f.Injection = relative + "/" + base + "-INJ.pz2";
    f.Removal = relative + "/" + base + "-REM.pz2";
    WriteInjectionPose(out.Stage(f.Injection), false, {m}, options);
    WriteRemovalPose(out.Stage(f.Removal), false, {m}, options);
    written.push_back(f);
  }
  if (character) {
    const std::string& from = mesh.CharacterFile;
    // .crz is matched without regard to case, and the copy keeps the compression and extension of
    // its source.
    const bool compressed = from.size() > 4 && SameText(from.substr(from.size() - 4), ".crz");
    const std::string extension = compressed ? ".crz" : ".cr2";
    const std::string name =
        relative + "/" + UniqueFileStem(used, mesh.Name, {extension}) + extension;
    WriteCharacterWithMorphs(out.Stage(name), compressed, ReadWholeText(from), figure, morphs,
                             options);
    // Every morph's record names the one shared copy.
    for (TPoserFiles& f : written) f.Character = name;
  }
  return written;
}

TJson PoserManifest(const std::vector<TPoserFiles>& files) {
  TJson poser = TJson::array();
  for (const TPoserFiles& p : files)
    poser.push_back(
        {{"morph", JsonText(p.Morph)},
         {"injection", PrintableText(p.Injection)},
         {"removal", PrintableText(p.Removal)},
         {"character", p.Character.empty() ? TJson() : TJson(PrintableText(p.Character))}});
  return poser;
}

}  // namespace tarvel::cli

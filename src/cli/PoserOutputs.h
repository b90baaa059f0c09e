// The Poser files of the morphs a verb made or found, written beside its target files: per
// morph an injection and a removal pose and, for a figure opened from a character file, one
// copy of that file with every morph in it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Manifest.h"
#include "mesh/ObjData.h"
#include "mesh/OutputSet.h"
#include "mesh/PoserWriter.h"

namespace tarvel::cli {

// The help lines of the options PoserOptionsOf takes.
#define POSER_OPTION_HELP                                                                   \
  "  --threshold T    a vertex gets a delta in the Poser files when it moves more than T\n" \
  "                   times the figure's size in some coordinate (default 0.0000001)\n"     \
  "  --dial-min A, --dial-max B\n"                                                          \
  "                   the range of the morph's dials in the body parts (default -1 and 1)\n"

// The option rules of PoserOptionsOf, to add to a verb's rules.
std::vector<TOptionRule> PoserOptionRules();
// The options given on the command line; raises EUsage for a value that is not a number or a
// range that cannot be written.
TPoserMorphOptions PoserOptionsOf(const TArgs& args);

// The Poser files of one morph, relative to DIR; Character empty for an OBJ figure.
struct TPoserFiles {
  std::string Morph, Injection, Removal, Character;
};

// Stages the files of the mesh's morphs `names` in `out` under the folder `relative`, their
// stems unique among `used`; what the user should know goes to `notes`. Raises EPoserMorph
// for a morph that cannot be written, and what the reader raises for a character file that
// cannot be read.
std::vector<TPoserFiles> StagePoserFiles(const TObjData& mesh,
                                         const std::vector<std::string>& names,
                                         const TPoserMorphOptions& options, TOutputSet& out,
                                         const std::string& relative, std::set<std::string>& used,
                                         std::vector<std::string>& notes);

// The manifest's list of them: [{"morph", "injection", "removal", "character"}].
TJson PoserManifest(const std::vector<TPoserFiles>& files);

}  // namespace tarvel::cli

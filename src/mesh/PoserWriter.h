// Writing morphs made in Tarvel as Poser files: the figure's character file with the new
// channels inserted, and injection and removal poses, each morph with one master dial in BODY.
//
// A Poser morph NAME is the set of a mesh's targets named NAME (exactly, letter case kept)
// that were made here (by the goal or imported from target geometry), not read from a Poser
// file. In each group's actor it is a `targetGeom NAME` channel whose deltas are the target's
// positions minus the mesh's vertex positions, slaved to a `valueParm NAME` in BODY.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/ObjData.h"
#include "mesh/PoserFile.h"

namespace tarvel {

// A morph that cannot be written, or a character file it cannot go into.
class EPoserMorph : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPoserMorphOptions {
  // Only vertices that move farther than this in some coordinate get a `d` line; below 0, 1e-7
  // times the figure's extent in its largest coordinate.
  double Threshold = -1;
  double DialMin = -1;
  double DialMax = 1;
};

struct TPoserMorphPart {
  std::string Actor;  // as the figure names it: "hip:1"
  std::string Group;
  std::int32_t VertexCount = 0;
  std::vector<TPoserDelta> Deltas;
};

struct TPoserMorph {
  std::string Name;                    // the internal name, safe for Poser
  std::string Label;                   // the name as the targets have it
  std::vector<TPoserMorphPart> Parts;  // in group order
  // What the user should know: a name made safe, dialled morphs the targets include.
  std::vector<std::string> Notes;
};

// The names of the morphs of the mesh, in the order their first targets come.
std::vector<std::string> PoserMorphNames(const TObjData& mesh);

// The morph NAME of the mesh. `figure`, the mesh's character file read, gives the actor names;
// without one an actor is named after its group ("GROUP:1"). Raises EPoserMorph when the mesh
// has no such morph, a group has two targets of the name ("GROUP has two targets named NAME")
// or a delta is not a finite number.
TPoserMorph CollectPoserMorph(const TObjData& mesh, const std::string& name,
                              const TPoserMorphOptions& options, const TPoserFile* figure);

// The text of the injection pose and of the removal pose (the same channels without deltas
// and the master at 0), lines ending with CR LF.
std::string InjectionPose(const std::vector<TPoserMorph>& morphs,
                          const TPoserMorphOptions& options);
std::string RemovalPose(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options);

// A copy of a character file's text with each morph's channels inserted right after the line
// that opens the channels of its actor's full definition, and the master after BODY's; every
// other byte as it was, the new lines ending as the line before them. Raises EPoserMorph when
// an actor already has a channel of a morph's name, or the file lacks an actor or BODY.
std::string CharacterWithMorphs(const std::string& text, const TPoserFile& figure,
                                const std::vector<TPoserMorph>& morphs,
                                const TPoserMorphOptions& options);

// The whole text of a file, inflated when it is compressed.
std::string ReadWholeText(const std::string& fileName);
// Writes the text through the safe writer, gzip-compressed when `compressed`; the file is
// replaced only when all was written.
void WritePoserText(const std::string& fileName, const std::string& text, bool compressed);

}  // namespace tarvel

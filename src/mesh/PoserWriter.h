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
  // Only vertices that move farther than this share of the figure's size (its extent in its
  // largest coordinate) in some coordinate get a `d` line.
  double Threshold = 1e-7;
  // The range of each part's dial.
  double DialMin = -1;
  double DialMax = 1;
};

// What is wrong with the options, empty when nothing is: a threshold that is negative or not a
// number, a dial range whose ends are not finite or not in order.
std::string PoserOptionsProblem(const TPoserMorphOptions& options);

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

// The actors of the character file that already have a channel of a morph's name, one text
// each: "ACTOR already has a channel named NAME"; empty when none has.
std::vector<std::string> PoserChannelClashes(const TPoserFile& figure,
                                             const std::vector<TPoserMorph>& morphs);

// A copy of a character file's text with each morph's channels inserted right after the line
// that opens the channels of its actor's full definition, and the master after BODY's; every
// other byte as it was, the new lines ending as the line before them. Raises EPoserMorph when
// an actor already has a channel of a morph's name (the first clash), or the file lacks an
// actor or BODY. With `replace`, every channel of a morph's name in any actor (the old morph's
// parts and master) is taken out instead, its lines from its name to its closing brace.
std::string CharacterWithMorphs(const std::string& text, const TPoserFile& figure,
                                const std::vector<TPoserMorph>& morphs,
                                const TPoserMorphOptions& options, bool replace = false);

// The whole text of a file, inflated when it is compressed.
std::string ReadWholeText(const std::string& fileName);
// Writes the text through the safe writer, gzip-compressed when `compressed`; the file is
// replaced only when all was written.
void WritePoserText(const std::string& fileName, const std::string& text, bool compressed);
// The same as writing the text of InjectionPose, RemovalPose and CharacterWithMorphs, made
// and written piece by piece, so that a large morph's text is never held whole.
void WriteInjectionPose(const std::string& fileName, bool compressed,
                        const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options);
void WriteRemovalPose(const std::string& fileName, bool compressed,
                      const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options);
void WriteCharacterWithMorphs(const std::string& fileName, bool compressed, const std::string& text,
                              const TPoserFile& figure, const std::vector<TPoserMorph>& morphs,
                              const TPoserMorphOptions& options, bool replace = false);

}  // namespace tarvel

// A Poser figure opened from its character file, and the morphs of Poser files put onto a mesh.
//
// A character file names its geometry (`figureResFile`) and carries the figure's morphs as
// `targetGeom` channels with inline deltas; pose files carry more. Putting morphs onto a mesh
// is planned first, from the file alone, and applied second: a plan that found faults applies
// what is sound and lists the rest, and nothing changes before the plan is complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/PoserFile.h"

namespace tarvel {

// The geometry a character file names cannot be found, or is a resource reference only Poser
// resolves: the message names the path tried. The window offers to locate the OBJ file then.
class EPoserGeometryMissing : public EObjRead {
 public:
  using EObjRead::EObjRead;
};

// A channel that could not become a morph target: `Reason` is a whole sentence that names the
// morph and the actor ("MORPH in ACTOR was made for N vertices, the group has M").
struct TPoserRefusal {
  std::string Actor;
  std::string Channel;
  std::string Reason;
};

// What a plan found besides the morphs it makes.
struct TPoserFindings {
  std::vector<TPoserRefusal> Refused;
  int EmptyChannels = 0;       // no deltas and nothing to dial
  int OwnGeometryActors = 0;   // actors with geometry of their own
  int ActorsWithoutGroup = 0;  // actors with morphs whose geometry group the mesh does not have

  // The one warning listing every refused channel, or empty.
  std::string RefusalWarning() const;
};

// The plan points into the file it was made from and into the mesh; both must outlive it.
struct TPoserMorphPlan {
  // A channel that becomes a target of `Group`, replacing `Replaces` when the group already
  // has a target of that name.
  struct TNew {
    TGroup* Group = nullptr;
    const TPoserActor* Actor = nullptr;
    const TPoserChannel* Channel = nullptr;
    TMorphTarget* Replaces = nullptr;
  };
  // A channel without deltas that sets the dial of a target the group has.
  struct TDial {
    TMorphTarget* Target = nullptr;
    float Value = 0;
  };
  std::vector<TNew> Targets;
  std::vector<TDial> Dials;
  TPoserFindings Findings;

  // Whether some new target replaces one of the same name.
  bool Replaces() const;
};

// A target made from a channel: its actor, how many vertices its deltas move and the length of
// the largest delta.
struct TPoserMorphMade {
  TMorphTarget* Target = nullptr;
  std::string Actor;
  std::int32_t Moved = 0;
  double Largest = 0;
};

// Plans putting the morphs of `file` onto `mesh`; the mesh is not changed. A pose file names
// actors only: `figure`, the character file of the mesh when there is one, tells the group of
// an actor whose geometry group is not its name.
TPoserMorphPlan PlanPoserMorphs(TObjData& mesh, const TPoserFile& file,
                                const TPoserFile* figure = nullptr);

// Applies a plan to the mesh it was made for, while its file still lives. With `replace` false the
// channels whose name a group already has are skipped. Positions are the mesh vertex positions
// (not the shaped ones) plus the deltas; dials are the channels' values; every new target is
// marked as read from a Poser file. Returns the new targets.
std::vector<TPoserMorphMade> ApplyPoserMorphs(const TPoserMorphPlan& plan, bool replace);

// The folder that holds `Runtime` above the character file: the parent of the nearest folder
// named "Runtime" (in any letter case) above it, or empty when there is none.
std::string PoserContentRoot(const std::string& characterFile);

// The file a path of a Poser file names (Mac-style ":Runtime:Geometries:X:Y.obj", "/" or "\"
// separated, quoted or not), relative to the content root of `fromFile`, or without one to the
// folder of `fromFile`; last, the file's bare name beside `fromFile`. Path parts match ignoring
// letter case; a missing ".obj" is looked for as ".obz" and the reverse. Raises
// EPoserGeometryMissing (the file and `line` of `fromFile`) when the path is a resource
// reference or nothing is found; the message names the path tried.
std::string FindPoserFile(const std::string& fromFile, const std::string& path, long line);

// Reads a Poser file and, in order, every file its `readScript` lines include, at most
// `maxDepth` includes deep; the actors of all of them merged by name.
TPoserFile ReadPoserFileWithScripts(const std::string& fileName, const TPoserReadOptions& options,
                                    int maxDepth = 8);

struct TPoserFigureOptions {
  // The geometry to use instead of the one the character file names; empty to find it.
  std::string Geometry;
  TObjReadOptions Obj;
};

struct TPoserFigureReport {
  std::string Geometry;  // the OBJ file read
  TPoserFindings Findings;
  std::vector<TPoserMorphMade> Made;
};

// Fills a fresh mesh from a character file: its geometry, then its morphs. The mesh is named
// after the character file and remembers it. Raises EObjRead when the character file or its
// geometry cannot be read (the mesh is then incomplete and the caller discards it).
TPoserFigureReport LoadPoserFigure(TObjData& mesh, const std::string& characterFile,
                                   const TPoserFigureOptions& options = {});

// Fills a fresh mesh from a figure file: a character file or an OBJ file by its extension.
// `report`, when given, receives the character file's report.
void LoadFigureFile(TObjData& mesh, const std::string& fileName, const TObjReadOptions& options,
                    TPoserFigureReport* report = nullptr);

}  // namespace tarvel

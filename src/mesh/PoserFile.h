// Reading Poser's brace-delimited text: character files (.cr2, .crz) and pose files (.pz2,
// .p2z), plain or gzip-compressed, with CR, LF or CR LF line ends.
//
// The reader yields what morphs need and nothing else: the geometry a character file names,
// its actors with their geometry group, and their `targetGeom` channels with dial values and
// inline deltas. Everything else in a block is skipped by its braces.
//
// Decisions where the format leaves room:
// - A line is a keyword and its arguments, split at blanks and tabs; "{" and "}" are blocks
//   wherever they stand, on a line of their own or among the words of a line. A block belongs
//   to the last keyword before it. A line whose first word starts with "#" is a comment.
// - An actor that appears more than once (the short declaration and the full definition of a
//   character file) is one actor: what each appearance says is merged by the actor's name.
// - The three lines after a `valueOp...` keyword are its fields, never keywords.
// - A delta whose numbers are "nan", "inf" or a Windows form such as "1.#INF" is not a fault of
//   the file but of the morph: the channel carries the fault and is refused when it is built.
//   Any other text where a number is expected is a fault of the file.
// - Limits: blocks nest at most `MaxDepth` deep; a line is at most 1 MiB; the text (after
//   inflating) is at most 2 GiB. Beyond them the file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesh/ObjectStream.h"

namespace tarvel {

struct TPoserDelta {
  std::int32_t Index = 0;
  double X = 0, Y = 0, Z = 0;
};

// One `targetGeom NAME { ... }` channel.
struct TPoserChannel {
  std::string Name;                 // the internal name, exactly as written
  std::string Label;                // the `name` line, the dial's label
  long Line = 0;                    // where the channel starts
  std::optional<double> Key0;       // `k 0 V` of its keys
  std::optional<double> InitValue;  // `initValue V`
  std::optional<std::int64_t> NumbDeltas;
  bool BinaryMorph = false;  // `useBinaryMorph 1`, a `morphBinaryFile` or `.pmd` deltas
  std::vector<TPoserDelta> Deltas;
  // A delta that cannot reach a mesh (not finite, beyond 1e9 in magnitude, a negative index):
  // the first such, said as a reason; empty when there is none.
  std::string Fault;

  // The dial value the channel sets: `k 0`, else `initValue`, else 0.
  double DialValue() const { return Key0 ? *Key0 : InitValue ? *InitValue : 0.0; }
  bool HasDialValue() const { return Key0 || InitValue; }
};

struct TPoserActor {
  std::string Name;             // as written, "lForeArm:1"
  std::string GeomHandlerGeom;  // the figure OBJ group it names, or empty
  bool OwnGeometry = false;     // `objFileGeom` or `geomCustom`
  long Line = 0;                // its first appearance
  // The line of the "{" that opens its `channels` block (of the full definition, the last
  // one), or 0 when it has none.
  long ChannelsLine = 0;
  std::vector<std::string> ChannelNames;  // the internal names of all its channels
  std::vector<TPoserChannel> Morphs;

  // The group of the figure OBJ whose vertices it moves: its `geomHandlerGeom`, else its name
  // without the figure number (":1").
  std::string GeometryGroup() const;
};

struct TPoserFile {
  std::string FileName;
  std::string FigureResFile;  // the first `figureResFile`, unquoted; empty for none
  long FigureResLine = 0;
  std::vector<TPoserActor> Actors;  // in order of first appearance, merged by name
  struct TScript {
    std::string Path;  // unquoted
    long Line = 0;
  };
  std::vector<TScript> ReadScripts;
};

struct TPoserReadOptions {
  std::size_t ChunkSize = std::size_t{1} << 20;
  int MaxDepth = 64;
  IProgress* Progress = nullptr;
};

// Reads a character or pose file. Raises EObjRead naming the file, the line and what was
// expected: unbalanced braces, blocks nested too deep, a damaged line, a truncated or damaged
// gzip stream, a file that is not a regular file or does not exist.
TPoserFile ReadPoserFile(const std::string& fileName, const TPoserReadOptions& options = {});

// Whether a file name is a character file (".cr2", ".crz") or a pose file (".pz2", ".p2z"),
// ignoring letter case.
bool IsCharacterFileName(const std::string& fileName);
bool IsPoserFileName(const std::string& fileName);

}  // namespace tarvel

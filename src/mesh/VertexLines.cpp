/*
 * Reads only the vertex positions of an OBJ file into a flat x, y, z array. ReadVertexLines
 * streams the file through ForEachTextLine, one reused buffer of chunks. TVertexLineParser appends
 * three numbers for each "v " line and passes over every other line. It raises EObjRead with the
 * line's number when a vertex lacks a number or has one that is malformed or not finite.
 */
#include "mesh/VertexLines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mesh/FileCheck.h"
#include "mesh/InputFile.h"
#include "mesh/NumberText.h"
#include "mesh/ObjReader.h"
#include "mesh/Platform.h"
#include "mesh/TextLines.h"

namespace tarvel {

namespace {

inline bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

class TVertexLineParser {
 public:
  TVertexLineParser(const std::string& fileName, std::vector<double>& xyz)
      : fileName_(fileName), xyz_(xyz) {}

  // Line `number` without its line break.
  void Line(const char* p, const char* e, long number) {
    line_ = number;
    while (p < e && IsTrimmed(*p)) ++p;
    while (e > p && IsTrimmed(e[-1])) --e;
    // A bare "v" lacks its numbers as "v 1" does.
    const bool bare = e - p == 1 && p[0] == 'v';
    // Only a "v" followed by a space counts, so "vt", "vn" and all other lines are skipped.
    if (!bare && (e - p < 2 || p[0] != 'v' || p[1] != ' ')) return;
    if (bare) Fail("vertex needs three numbers");
    p += 2;
    while (p < e && IsTrimmed(*p)) ++p;
    // Exactly three numbers are read, and whatever follows the third on the line is not looked at.
    for (int i = 0; i < 3; ++i) {
      if (p == e) Fail("vertex needs three numbers");
      double v = 0;
      const char* end = ParseDouble(p, e, v);
      // A number must end at a blank or at the line's end, so "1.5x" and "nan" are refused. The
      // message quotes the text up to the next blank.
      if (!end || (end < e && *end != ' ') || !std::isfinite(v)) {
        const char* blank =
            static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(e - p)));
        Fail("vertex: \"" +
             ShortText(std::string_view(p, static_cast<std::size_t>((blank ? blank : e) - p))) +
             "\" is not a number");
      }
      xyz_.push_back(v);
      p = end;
      while (p < e && IsTrimmed(*p)) ++p;
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw EObjRead(fileName_, line_, reason);
  }
  const std::string& fileName_;
  std::vector<double>& xyz_;
  long line_ = 0;
};

}  // namespace

void ReadVertexLines(const std::string& fileName, std::vector<double>& xyz, std::size_t expected,
                     IProgress* progress) {
  // Because of this clear, after an error the array holds the vertices of the lines before the
  // failing one.
  xyz.clear();
  TInputFile file(fileName);  // refuses anything but a regular file
  // `expected` only sizes the reservation, and a wrong count costs regrowth, not correctness.
  xyz.reserve(expected * 3);

  TVertexLineParser parser(fileName, xyz);
  try {
    ForEachTextLine(file, fileName, std::size_t{1} << 20, progress,
                    [&](const char* first, const char* last, long number) {
                      parser.Line(first, last, number);
                    });
  } catch (const std::bad_alloc&) {
    throw EObjRead(fileName, 0, "not enough memory to read it");
  }
}

}  // namespace tarvel

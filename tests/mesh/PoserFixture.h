// Character files written by tests: the sample figure in a Poser content folder, with morphs
// over several actors.
#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"

namespace tarvel::test {

// Built from the compile-time TARVEL_SAMPLES_DIR; SampleGroups loads this figure to count group
// vertices, so the channels' numbDeltas match the real geometry.
inline const std::string kSample = std::string(TARVEL_SAMPLES_DIR) + "/figure.obj";

// Read in binary mode so CR line ends come back byte for byte; a file that cannot be opened gives
// an empty string, since both iterators are at end at once.
inline std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Window bits 15 + 16 make deflate write a gzip header and trailer instead of zlib's;
// compressBound allows only for zlib's wrapping, so 32 spare bytes leave room for gzip's larger
// one. A single Z_FINISH call with the whole buffer finishes the stream, and total_out is then the
// compressed length.
inline std::string Gzipped(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size())) + 32;
  std::string out(size, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Every line, the last included, gets the end; {"a", "b"} with "\r" gives "a\rb\r", and an empty
// list gives "".
inline std::string Lines(const std::vector<std::string>& lines, const std::string& eol) {
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

// One morph channel as Poser writes it.
inline std::vector<std::string> Channel(const std::string& name,
                                        const std::vector<std::string>& deltas,
                                        const std::string& numbDeltas, const std::string& key = "0",
                                        const std::vector<std::string>& extra = {}) {
  // `indexes` is derived from the delta count, while `numbDeltas` is passed in as text so callers
  // can give the group's vertex count; two deltas give "indexes 2".
  std::vector<std::string> out = {"\t\ttargetGeom " + name,
                                  "\t\t\t{",
                                  "\t\t\tname " + name + " label",
                                  "\t\t\tinitValue 0",
                                  "\t\t\thidden 0",
                                  "\t\t\tmin -1",
                                  "\t\t\tmax 1",
                                  "\t\t\tkeys",
                                  "\t\t\t\t{",
                                  "\t\t\t\tstatic 0",
                                  "\t\t\t\tk 0 " + key,
                                  "\t\t\t\t}"};
  // Extra lines sit between the keys block and `indexes`, where Belly's valueOpDeltaAdd slaving to
  // the BODY master goes.
  out.insert(out.end(), extra.begin(), extra.end());
  out.push_back("\t\t\tindexes " + std::to_string(deltas.size()));
  out.push_back("\t\t\tnumbDeltas " + numbDeltas);
  out.push_back("\t\t\tdeltas");
  out.push_back("\t\t\t\t{");
  for (const std::string& d : deltas) out.push_back("\t\t\t\td " + d);
  out.push_back("\t\t\t\t}");
  out.push_back("\t\t\t}");
  return out;
}

// Vertex counts of three groups of the sample figure, used as numbDeltas and to place deltas at
// valid indexes.
struct TFigureGroups {
  std::int32_t Hip = 0, ForeArm = 0, Shoulder = 0;
};

inline TFigureGroups SampleGroups() {
  TObjData mesh;
  // The sample is loaded on every call, and GroupByName is dereferenced unchecked, so the sample
  // must hold hip, lForeArm and lShldr.
  LoadFromObj(mesh, kSample);
  return {mesh.GroupByName("hip")->Vertices.Count(), mesh.GroupByName("lForeArm")->Vertices.Count(),
          mesh.GroupByName("lShldr")->Vertices.Count()};
}

// A character file of three actors with morphs: hip, lForeArm and "armL", whose geometry is
// the group lShldr; the declarations alone name the groups. Decoy empty channels, a master
// dial in BODY, a prop with geometry of its own, exponent-form numbers.
inline std::string CharacterText(const std::string& resFile,
                                 const std::vector<std::string>& moreHipChannels = {}) {
  const TFigureGroups g = SampleGroups();
  std::vector<std::string> l = {
      "{", "version", "\t{", "\tnumber 4.01", "\t}", "figureResFile " + resFile};
  // First pass: geometry declarations only. BODY gets none, armL points at lShldr, and the rest
  // use the name before ':', so "lForeArm:1" gives "lForeArm".
  for (const char* a : {"BODY:1", "hip:1", "lForeArm:1", "armL:1", "lHand:1"}) {
    l.insert(l.end(), {std::string("actor ") + a, "\t{", "\tstorageOffset 0 0 0"});
    const std::string name = a;
    if (name == "armL:1")
      l.push_back("\tgeomHandlerGeom 13 lShldr");
    else if (name != "BODY:1")
      l.push_back("\tgeomHandlerGeom 13 " + name.substr(0, name.find(':')));
    l.push_back("\t}");
  }
  l.insert(l.end(),
           {"prop ball:1", "\t{", "\tobjFileGeom 0 0 :Runtime:Geometries:ball.obj", "\t}"});
  // figureResFile is written again before the second pass, which gives the same actors their
  // channels.
  l.push_back("figureResFile " + resFile);
  auto actor = [&](const std::string& name, const std::vector<std::vector<std::string>>& channels) {
    l.insert(l.end(), {"actor " + name, "\t{", "\tname " + name, "\tchannels", "\t\t{"});
    for (const auto& c : channels) l.insert(l.end(), c.begin(), c.end());
    l.insert(l.end(), {"\t\t}", "\t}"});
  };
  actor("BODY:1", {{"\t\tvalueParm Master", "\t\t\t{", "\t\t\tk 0 1", "\t\t\t}"}});
  // Belly mixes exponent forms (1.5e-002, -2E-3), is keyed at 0.5 and is slaved to Master;
  // PBMCC_01 is an empty decoy channel with no deltas.
  std::vector<std::vector<std::string>> hip = {
      Channel("Belly", {"0 1.5e-002 0 -2E-3", "3 0.25 0.5 0.75"}, std::to_string(g.Hip), "0.5",
              {"\t\t\tvalueOpDeltaAdd", "\t\t\t\tFigure", "\t\t\t\tBODY", "\t\t\t\tMaster",
               "\t\t\tdeltaAddDelta 1.000000"}),
      Channel("PBMCC_01", {}, std::to_string(g.Hip))};
  // Each extra string becomes a whole one-line channel in hip, after Belly and PBMCC_01.
  for (const std::string& extra : moreHipChannels) hip.push_back({extra});
  actor("hip:1", hip);
  // One delta at the last vertex, index ForeArm - 1, keeping the index inside the group.
  actor("lForeArm:1", {Channel("Thin", {std::to_string(g.ForeArm - 1) + " -1e-1 0 0"},
                               std::to_string(g.ForeArm))});
  actor("armL:1", {Channel("Bulge", {"1 0 0.125 0", "2 0 0 1.0e+00"}, std::to_string(g.Shoulder)),
                   Channel("PBMCC_02", {}, std::to_string(g.Shoulder))});
  // lHand has a geometry declaration but no channels.
  actor("lHand:1", {});
  l.insert(l.end(), {"figure", "\t{", "\tname Figure", "\taddChild", "\t\tlForeArm:1",
                     "\t\tlShldr:1", "\t}", "}"});
  // Lines end with CR alone, so readers must accept CR-only files.
  return Lines(l, "\r");
}

// A Poser content folder: the geometry under Runtime/Geometries/Maker, the character file
// under Runtime/Libraries/Character/Maker.
struct TContent {
  // Declared before Root, which is initialised from dir.Path(); member order makes dir exist
  // first.
  TTempDir dir;
  std::filesystem::path Root = dir.Path() / "Content";
  // Creates the folder chain as needed, writes in binary so the text is kept exactly, overwrites
  // any file of that name and returns its full path.
  std::string Character(const std::string& name, const std::string& text) const {
    const std::filesystem::path folder = Root / "Runtime" / "Libraries" / "Character" / "Maker";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
    return (folder / name).string();
  }
  // Same as Character, but under Runtime/Geometries/Maker, where ":Runtime:Geometries:Maker:"
  // paths in character files lead.
  std::string Geometry(const std::string& name, const std::string& text) const {
    const std::filesystem::path folder = Root / "Runtime" / "Geometries" / "Maker";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
    return (folder / name).string();
  }
};

}  // namespace tarvel::test

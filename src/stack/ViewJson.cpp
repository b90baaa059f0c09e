/*
 * Converts a view snapshot to JSON and back. ViewJson writes the reserved value only when it is
 * nonzero, then every option byte and point, using the key tables below so that writer and reader
 * agree on names and order, then one object per mesh. ReadView walks the same keys through a
 * TJsonIn reader per object, range-checks every number, and ends each object with CheckAllUsed.
 * Vertex and face lists travel as runs of consecutive Ids that reading expands again, capped in
 * size and required to ascend. Capacities are written only where they differ from what reading
 * would rebuild. Every error goes through Fail with the source and an element path.
 */
#include "stack/ViewJson.h"

#include <utility>

#include "stack/StackFile.h"

namespace tarvel::json {

namespace {

// The most entries one list of a view may unfold into; a stack of any real figure stays far
// below, a hostile run length does not get to allocate gigabytes.
constexpr std::int64_t kMaxListEntries = std::int64_t{1} << 26;

// The keys of the view's options and points, in writing order; the writer and the reader walk
// the same lists.
constexpr std::pair<const char*, std::uint8_t TViewOptions::*> kOptionKeys[] = {
    {"pick-mode", &TViewOptions::PickMode},          {"camera-mode", &TViewOptions::CameraMode},
    {"tracking-mode", &TViewOptions::TrackingMode},  {"colour-mode", &TViewOptions::ColourMode},
    {"display-mode", &TViewOptions::DisplayMode},    {"face-culling", &TViewOptions::FaceCulling},
    {"back-face-mode", &TViewOptions::BackFaceMode}, {"side", &TViewOptions::Side}};
// Like kOptionKeys, these member pointers let one loop in ViewJson and one in ReadView serve all
// three points in the same order.
constexpr std::pair<const char*, TPoint3 TStatusInfo::*> kPointKeys[] = {
    {"camera", &TStatusInfo::CameraPosition},
    {"light", &TStatusInfo::LightPosition},
    {"target", &TStatusInfo::TargetPosition}};

TJson PointJson(const TPoint3& p, const std::string& path) {
  return TJson::array({SingleJson(p.X, Element(path, 0)), SingleJson(p.Y, Element(path, 1)),
                       SingleJson(p.Z, Element(path, 2))});
}

// The R, G, B, A order here is the order ReadColour takes back from its four-element array.
TJson ColourJson(const TColorVector& c, const std::string& path) {
  return TJson::array({SingleJson(c.R, Element(path, 0)), SingleJson(c.G, Element(path, 1)),
                       SingleJson(c.B, Element(path, 2)), SingleJson(c.A, Element(path, 3))});
}

// Vertex and face entries as runs [first Id, count, shown] of consecutive Ids.
template <class T>
TJson RunsJson(const TInfoList<T>& list) {
  TJson runs = TJson::array();
  // The index jumps by each run's length. For entries with Ids 5, 6 and 7 shown, 8 hidden and 10
  // hidden, the runs are [5,3,true], [8,1,false] and [10,1,false]. The Id test is done in 64 bits,
  // so first.Id + n cannot overflow near the int32 maximum.
  for (std::int32_t i = 0; i < list.Count();) {
    const T& first = list[i];
    std::int32_t n = 1;
    while (i + n < list.Count() && list[i + n].Shown == first.Shown &&
           static_cast<std::int64_t>(list[i + n].Id) == std::int64_t{first.Id} + n)
      ++n;
    runs.push_back(TJson::array({first.Id, n, first.Shown}));
    i += n;
  }
  return runs;
}

template <class T>
void PutCapacity(TJson& j, const char* key, const TInfoList<T>& list) {
  // The key is left out when the capacity equals what GrownCapacity gives for the list's initial
  // capacity, its count and TCollection::kDelta; only a differing capacity is stored for
  // ReadCapacity to restore.
  if (list.Capacity() != GrownCapacity(list.InitialCapacity(), list.Count(), TCollection::kDelta))
    j[key] = list.Capacity();
}

TJson MeshViewJson(const TInfoObjData& m, const std::string& path) {
  TJson j;
  j["id"] = m.Id;
  // A zero reserved value is not written at all.
  if (m.Reserved) j["reserved"] = m.Reserved;
  j["visible"] = m.Visible;
  j["vertices"] = RunsJson(m.Vertices);
  PutCapacity(j, "vertices-capacity", m.Vertices);
  TJson groups = TJson::array();
  for (std::int32_t i = 0; i < m.Groups.Count(); ++i) {
    const TInfoGroup& g = m.Groups[i];
    // Entries go as [Id, Visible, Expanded] triples, the three-element arrays ReadMeshView
    // requires.
    TJson e = {{"id", g.Id}, {"visible", g.Visible}, {"expanded", g.Expanded}};
    TJson entries = TJson::array();
    for (const TInfoGMat& x : g.GroupMats)
      entries.push_back(TJson::array({x.Id, x.Visible, x.Expanded}));
    e["entries"] = entries;
    PutCapacity(e, "entries-capacity", g.GroupMats);
    e["colour"] = g.ColorValue;
    // The colour's path names this group by its index under ".groups".
    e["colour-vector"] = ColourJson(g.ColorVector, Element(path + ".groups", std::size_t(i)));
    groups.push_back(e);
  }
  j["groups"] = groups;
  PutCapacity(j, "groups-capacity", m.Groups);
  TJson materials = TJson::array();
  for (std::int32_t i = 0; i < m.Materials.Count(); ++i) {
    const TInfoMat& x = m.Materials[i];
    materials.push_back({{"id", x.Id},
                         {"visible", x.Visible},
                         {"expanded", x.Expanded},
                         {"colour", x.ColorValue},
                         {"colour-vector", ColourJson(x.ColorVector, Element(path + ".materials",
                                                                             std::size_t(i)))}});
  }
  j["materials"] = materials;
  PutCapacity(j, "materials-capacity", m.Materials);
  // Faces use the same run form as vertices, and the same capacity rule.
  j["faces"] = RunsJson(m.Faces);
  PutCapacity(j, "faces-capacity", m.Faces);
  return j;
}

// The point starts default-constructed, and in.Vector fills its three coordinates from the key.
TPoint3 ReadPoint(TJsonIn& in, const char* key) {
  TPoint3 p;
  in.Vector(key, p.X, p.Y, p.Z);
  return p;
}

// The vector is optional: when the key is absent, c keeps its value. When present, it must be an
// array of exactly four singles.
void ReadColour(TJsonIn& in, std::int32_t& value, TColorVector& c) {
  in.Field("colour", value);
  if (const TJson* v = in.Take("colour-vector")) {
    const std::string at = in.At("colour-vector");
    const TJson& a = in.Array(*v, at, 4);
    c = {in.Single(a[0], Element(at, 0)), in.Single(a[1], Element(at, 1)),
         in.Single(a[2], Element(at, 2)), in.Single(a[3], Element(at, 3))};
  }
}

template <class T>
void ReadCapacity(TJsonIn& in, const char* key, TInfoList<T>& list) {
  // Field reads the value if the key is there. Take then tells whether the key was present at all,
  // so the -1 default is only checked, and rejected as negative, when the key was actually given.
  std::int32_t capacity = -1;
  in.Field(key, capacity);
  if (in.Take(key)) {
    if (capacity < 0) Fail(in.Source(), in.At(key), "a capacity cannot be negative");
    list.SetCapacity(capacity);
  }
}

// Appends an entry, refusing Ids that do not ascend: the stored lists are kept in Id order.
template <class T>
void Append(TInfoList<T>& list, const T& item, const TJsonIn& in, const std::string& at) {
  // A repeated or smaller Id fails. With Ids 3 then 3, the second is refused. The first entry of
  // an empty list is always accepted.
  if (list.Count() > 0 && list[list.Count() - 1].Id >= item.Id)
    Fail(in.Source(), at, "the Ids of a view's list must ascend");
  list.Insert(item);
}

template <class T>
void ReadRuns(TJsonIn& in, const char* key, TInfoList<T>& list) {
  const TJson* j = in.Take(key);
  if (!j) return;
  const std::string at = in.At(key);
  const TJson& runs = in.Array(*j, at);
  // The total over all runs of this list is checked before a run is expanded, so one run claiming
  // a huge count fails before any entry is made. The last Id is checked too: first 2147483000 with
  // count 1000 would pass the int32 maximum and fails.
  std::int64_t total = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string rat = Element(at, r);
    const TJson& run = in.Array(runs[r], rat, 3);
    const std::int64_t first =
        in.Int(run[0], Element(rat, 0), std::numeric_limits<std::int32_t>::min(),
               std::numeric_limits<std::int32_t>::max());
    const std::int64_t count =
        in.Int(run[1], Element(rat, 1), 1, std::numeric_limits<std::int32_t>::max());
    const bool shown = in.Bool(run[2], Element(rat, 2));
    total += count;
    if (total > kMaxListEntries || first + count - 1 > std::numeric_limits<std::int32_t>::max())
      Fail(in.Source(), rat, "more entries than a view can hold");
    // Append also sees Ids across run boundaries, so overlapping runs such as [1,3,..] followed by
    // [2,1,..] fail at Id 2.
    for (std::int64_t k = 0; k < count; ++k) {
      T item;
      item.Id = static_cast<std::int32_t>(first + k);
      item.Shown = shown;
      Append(list, item, in, rat);
    }
  }
}

std::unique_ptr<TInfoObjData> ReadMeshView(const TJson& j, const std::string& path,
                                           const std::string& source) {
  auto m = std::make_unique<TInfoObjData>();
  // The kind name given to each reader appears in its error messages.
  TJsonIn in(j, path, source, "view of a mesh");
  in.Field("id", m->Id);
  in.Field("reserved", m->Reserved);
  in.Field("visible", m->Visible);
  ReadRuns(in, "vertices", m->Vertices);
  // The capacity is set after the runs are appended.
  ReadCapacity(in, "vertices-capacity", m->Vertices);
  if (const TJson* groups = in.Take("groups")) {
    const TJson& a = in.Array(*groups, in.At("groups"));
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string at = Element(in.At("groups"), i);
      // Each group gets its own reader, so its own keys are checked by its own CheckAllUsed.
      TJsonIn g(a[i], at, source, "view of a group");
      TInfoGroup item;
      g.Field("id", item.Id);
      g.Field("visible", item.Visible);
      g.Field("expanded", item.Expanded);
      if (const TJson* entries = g.Take("entries")) {
        const TJson& e = g.Array(*entries, g.At("entries"));
        for (std::size_t k = 0; k < e.size(); ++k) {
          const std::string eat = Element(g.At("entries"), k);
          const TJson& x = g.Array(e[k], eat, 3);
          TInfoGMat entry;
          // Group entries are plain triples, not runs; each Id is bounded to int32 before the
          // narrowing cast.
          entry.Id = static_cast<std::int32_t>(g.Int(x[0], Element(eat, 0),
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
          entry.Visible = g.Bool(x[1], Element(eat, 1));
          entry.Expanded = g.Bool(x[2], Element(eat, 2));
          Append(item.GroupMats, entry, g, eat);
        }
      }
      ReadCapacity(g, "entries-capacity", item.GroupMats);
      ReadColour(g, item.ColorValue, item.ColorVector);
      g.CheckAllUsed();
      // The group is appended only once it has been read completely, so group Ids must ascend too.
      Append(m->Groups, item, g, at);
    }
  }
  ReadCapacity(in, "groups-capacity", m->Groups);
  if (const TJson* materials = in.Take("materials")) {
    const TJson& a = in.Array(*materials, in.At("materials"));
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string at = Element(in.At("materials"), i);
      TJsonIn x(a[i], at, source, "view of a material");
      TInfoMat item;
      x.Field("id", item.Id);
      x.Field("visible", item.Visible);
      x.Field("expanded", item.Expanded);
      ReadColour(x, item.ColorValue, item.ColorVector);
      x.CheckAllUsed();
      Append(m->Materials, item, x, at);
    }
  }
  ReadCapacity(in, "materials-capacity", m->Materials);
  ReadRuns(in, "faces", m->Faces);
  ReadCapacity(in, "faces-capacity", m->Faces);
  // This follows every Take on this mesh's object.
  in.CheckAllUsed();
  return m;
}

}  // namespace

TJson ViewJson(const TStatusInfo& v, const std::string& path) {
  TJson j;
  if (v.Reserved) j["reserved"] = v.Reserved;
  for (const auto& [key, option] : kOptionKeys) j[key] = v.Options.*option;
  for (const auto& [key, point] : kPointKeys) j[key] = PointJson(v.*point, Member(path, key));
  // A missing collection and an empty one both leave out "meshes".
  if (v.Objects && v.Objects->Count() > 0) {
    TJson meshes = TJson::array();
    std::size_t i = 0;
    // The running counter i gives each mesh's error path its position in the array.
    v.Objects->ForEach([&](const TInfoObjData& m) {
      meshes.push_back(MeshViewJson(m, Element(path + ".meshes", i++)));
    });
    j["meshes"] = meshes;
  }
  // A snapshot taken by the program has room for exactly its meshes.
  if (v.Objects && v.Objects->Capacity() != v.Objects->Count())
    j["meshes-capacity"] = v.Objects->Capacity();
  return j;
}

std::unique_ptr<TStatusInfo> ReadView(const TJson& j, const std::string& path,
                                      const std::string& source) {
  auto v = std::make_unique<TStatusInfo>();
  TJsonIn in(j, path, source, "view");
  in.Field("reserved", v->Reserved);
  // Each option is optional and must lie in 0..255. The whole set is then judged by
  // WrongViewOption, which returns text describing the fault or null.
  for (const auto& [key, option] : kOptionKeys)
    if (const TJson* x = in.Take(key))
      v->Options.*option = static_cast<std::uint8_t>(in.Int(*x, in.At(key), 0, 255));
  if (const char* wrong = WrongViewOption(v->Options))
    Fail(source, path, std::string("a view with ") + wrong);
  for (const auto& [key, point] : kPointKeys) (*v).*point = ReadPoint(in, key);
  if (const TJson* meshes = in.Take("meshes")) {
    const TJson& a = in.Array(*meshes, in.At("meshes"));
    // The collection is created sized from the array's length before the meshes are added.
    v->Objects =
        std::make_unique<TTypedCollection<TInfoObjData>>(static_cast<std::int32_t>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
      v->Objects->Add(ReadMeshView(a[i], Element(in.At("meshes"), i), source));
  }
  // This uses the same sentinel and Take test as ReadCapacity. A capacity without any meshes still
  // creates an empty collection, so a view written with room but no meshes reads back with that
  // room.
  std::int32_t capacity = -1;
  in.Field("meshes-capacity", capacity);
  if (in.Take("meshes-capacity")) {
    if (capacity < 0) Fail(source, in.At("meshes-capacity"), "a capacity cannot be negative");
    if (!v->Objects) v->Objects = std::make_unique<TTypedCollection<TInfoObjData>>();
    v->Objects->SetCapacity(capacity);
  }
  in.CheckAllUsed();
  return v;
}

}  // namespace tarvel::json

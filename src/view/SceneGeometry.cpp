/*
 * Builds the arrays the viewport draws from. Build clears and reserves every array, then passes
 * itself to live.Render and to the overlay's DrawOverlay; DrawMesh, DrawVertexPoints and DrawLines
 * add to the arrays. live_ is set only during Build, so MeshIndex finds meshes only then. For each
 * mesh, vertex normals are summed first, then each group adds its shown faces as deduplicated
 * corners, fan triangles, optional outlines and a bounding box. Restart indices separate the
 * outlines and the box quads. Pick ids are 1-based positions in the point list or the group list,
 * encoded as four bytes per pixel, and the Nearest functions choose among the ids read back.
 */
#include "view/SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/HugePageAdvice.h"
#include "mesh/ViewModes.h"
#include "stack/StackCommand.h"

namespace tarvel::view {

namespace {

// The value is clamped to [0,1] and rounded: 0.5 gives 128, -0.2 gives 0, and 1.3 gives 255.
std::uint8_t Byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

void SetColour(std::uint8_t out[4], const TColorVector& c) {
  out[0] = Byte(c.R);
  out[1] = Byte(c.G);
  out[2] = Byte(c.B);
  out[3] = Byte(c.A);
}

// Byte colours are taken as they are, with full alpha.
void SetColour(std::uint8_t out[4], const TRgb8& c) {
  out[0] = c.R;
  out[1] = c.G;
  out[2] = c.B;
  out[3] = 255;
}

// The vector is scaled to length 32767. (3,0,4) has length 5, so k is about 6553.4, giving
// (19660,0,26214). A zero vector stays (0,0,0). The fourth component is always 0.
void SetNormal(std::int16_t out[4], double x, double y, double z) {
  const double l = std::sqrt(x * x + y * y + z * z);
  const double k = l > 0 ? 32767 / l : 0;
  out[0] = static_cast<std::int16_t>(std::lround(x * k));
  out[1] = static_cast<std::int16_t>(std::lround(y * k));
  out[2] = static_cast<std::int16_t>(std::lround(z * k));
  out[3] = 0;
}

// The position of a corner in its group: the shaped one, so that dials and moves show.
const TBaseVertex& CornerPosition(const TObjData& mesh, const TGroup& group, const TFaceVert& c) {
  // A group vertex index out of range falls back to the mesh's own vertex for the corner.
  if (c.GroupVertexIndex >= 0 && c.GroupVertexIndex < group.Vertices.Count())
    return group.Vertices[c.GroupVertexIndex].Shaped;
  return mesh.CornerVertex(c);
}

// Twice the area-weighted normal of a polygon (Newell), following its corner order.
TBaseVertex PolygonNormal(const TObjData& mesh, const TGroup& group,
                          std::span<const TFaceVert> corners) {
  // For the triangle (0,0,0), (1,0,0), (0,1,0), only the middle edge adds to Z, giving n =
  // (0,0,1), twice the area of 0.5. No corners give the zero vector. The last edge wraps back to
  // the first corner.
  TBaseVertex n;
  if (corners.empty()) return n;
  const TBaseVertex* first = &CornerPosition(mesh, group, corners[0]);
  const TBaseVertex* a = first;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const TBaseVertex* b =
        i + 1 < corners.size() ? &CornerPosition(mesh, group, corners[i + 1]) : first;
    n.X += (a->Y - b->Y) * (a->Z + b->Z);
    n.Y += (a->Z - b->Z) * (a->X + b->X);
    n.Z += (a->X - b->X) * (a->Y + b->Y);
    a = b;
  }
  return n;
}

}  // namespace

TGroupStyle StyleOf(const TObjData& mesh, const TGroup& group) {
  // The mesh's tracking mode counts only for groups with Tracking set; the others count as Full. A
  // box beats wireframe display.
  const auto mode =
      group.Tracking ? static_cast<TTrackingMode>(mesh.TrackingMode) : TTrackingMode::Full;
  if (mode == TTrackingMode::Box) return TGroupStyle::Box;
  if (mode == TTrackingMode::Wire || mesh.DisplayMode == Byte(TDisplayMode::Wireframe))
    return TGroupStyle::Wire;
  return TGroupStyle::Faces;
}

void TSceneGeometry::Build(const TMultiObjData& live, TStackCommand* overlay,
                           bool vertexPointsShown, bool outlines) {
  // Every array is emptied, including the private point map, before Reserve sizes them for this
  // build.
  Vertices.clear();
  WeightColours.clear();
  Indices.clear();
  Points.clear();
  Groups.clear();
  Meshes.clear();
  Lines.clear();
  LineBatches.clear();
  pointVertices_.clear();
  BuiltWhileTracking = false;
  BuiltOutlines = outlines;
  Reserve(live, vertexPointsShown, outlines);
  live_ = &live;
  pointsShown_ = vertexPointsShown;
  live.Render(*this);
  if (overlay) overlay->DrawOverlay(*this);
  // Cleared so that MeshIndex returns -1 outside Build.
  live_ = nullptr;
}

void TSceneGeometry::Reserve(const TMultiObjData& live, bool vertexPointsShown, bool outlines) {
  // Enough for every face of every group: a polygon of n corners draws at most n corners,
  // 3 (n - 2) triangle indices and n + 1 outline indices; a box 24 corners and 30 indices. The
  // arrays are allocated once at that size and then filled in place, build after build; what
  // shared corners leave unused is never touched.
  std::size_t corners = 0, faces = 0, groups = 0, points = 0;
  for (std::int32_t i = 0; i < live.MeshCount(); ++i) {
    const TObjData& mesh = *live.Mesh(i);
    corners += mesh.Faces.AllCorners().size();
    faces += static_cast<std::size_t>(mesh.Faces.Count());
    groups += static_cast<std::size_t>(mesh.Groups.Count());
    if (vertexPointsShown) points += static_cast<std::size_t>(mesh.Vertices.Count());
  }
  ReserveHuge(Vertices, corners + 24 * groups);
  // Per face of n corners, the fan needs 3(n - 2) indices and an outline n + 1. Summed over all
  // faces, that is 3 corners - 6 faces, or 4 corners - 5 faces with outlines; a quad gives 6 + 5 =
  // 11 = 16 - 5. The min keeps faces with fewer than three corners from wrapping the unsigned
  // subtraction below zero.
  const std::size_t polygonIndices = outlines ? 4 * corners - std::min(4 * corners, 5 * faces)
                                              : 3 * corners - std::min(3 * corners, 6 * faces);
  ReserveHuge(Indices, polygonIndices + 30 * groups);
  ReserveHuge(Points, points);
  ReserveHuge(pointVertices_, points);
  Groups.reserve(groups);
}

std::int32_t TSceneGeometry::MeshIndex(const TObjData& mesh) const {
  // This is a linear search by address.
  for (std::int32_t i = 0; live_ && i < live_->MeshCount(); ++i)
    if (live_->Mesh(i) == &mesh) return i;
  return -1;
}

void TSceneGeometry::DrawMesh(const TObjData& mesh) {
  TMeshDraw draw;
  draw.Mesh = MeshIndex(mesh);
  // FirstGroup and, later, GroupCount mark this mesh's slice of Groups.
  draw.FirstGroup = static_cast<std::uint32_t>(Groups.size());
  BuiltWhileTracking = BuiltWhileTracking || mesh.TrackingActive;
  VertexNormals(mesh);
  materialColours_.clear();
  // The material colours are gathered only in materials mode. Their position in ForEach order is
  // what face.MaterialIndex selects in AddGroup.
  if (mesh.ColourMode == Byte(TColourMode::Materials))
    mesh.Materials.ForEach([&](const TMaterial& m) {
      SetColour(materialColours_.emplace_back().data(), m.ColorVector);
    });
  mesh.Groups.ForEach([&](const TGroup& g) { AddGroup(mesh, draw.Mesh, g); });
  draw.GroupCount = static_cast<std::uint32_t>(Groups.size()) - draw.FirstGroup;
  Meshes.push_back(draw);
}

void TSceneGeometry::VertexNormals(const TObjData& mesh) {
  // Normals follow the shaped surface as it is now, so that moved parts and dialled morphs are
  // lit as they look. Each vertex takes the sum of the unit normals of every face that uses it,
  // shown or not, so that the shading of a seam neither breaks between groups nor changes
  // with the side view. A vertex whose sum is 0 has no normal of its own.
  const auto count = static_cast<std::size_t>(mesh.Vertices.Count());
  // Three floats per vertex, reset to zero for each mesh.
  ReserveHuge(normalSums_, count * 3);
  normalSums_.assign(count * 3, 0.0f);
  mesh.Groups.ForEach([&](const TGroup& group) {
    // Hidden faces count too, as the comment above requires.
    for (const std::int32_t fi : group.Faces) {
      const auto corners = mesh.Faces.Corners(mesh.Faces[fi]);
      const TBaseVertex n = PolygonNormal(mesh, group, corners);
      const double l = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
      // Degenerate faces with a zero normal add nothing.
      if (l <= 0) continue;
      for (const TFaceVert& c : corners) {
        float* out = &normalSums_[static_cast<std::size_t>(c.VertexIndex) * 3];
        out[0] += static_cast<float>(n.X / l);
        out[1] += static_cast<float>(n.Y / l);
        out[2] += static_cast<float>(n.Z / l);
      }
    }
  });
}

std::uint32_t TSceneGeometry::AddCorner(const TDrawVertex& v, std::int32_t groupVertex,
                                        std::int32_t vertexNormal) {
  // A slot exists only for a group vertex within shared_. Its entry is reused only when the new
  // vertex matches it byte for byte; otherwise a new entry is appended and becomes the slot's
  // entry.
  TShared* slot = groupVertex >= 0 && static_cast<std::size_t>(groupVertex) < shared_.size()
                      ? &shared_[static_cast<std::size_t>(groupVertex)]
                      : nullptr;
  if (slot && slot->Entry != kRestartIndex &&
      std::memcmp(&Vertices[slot->Entry], &v, sizeof(TDrawVertex)) == 0)
    return slot->Entry;
  const auto index = static_cast<std::uint32_t>(Vertices.size());
  Vertices.push_back(v);
  if (slot) *slot = {index, vertexNormal};
  return index;
}

void TSceneGeometry::AddGroup(const TObjData& mesh, std::int32_t meshIndex, const TGroup& group) {
  TGroupDraw draw;
  draw.Mesh = meshIndex;
  draw.Group = mesh.Groups.IndexOf(&group);
  polygonSizes_.clear();
  cornerIndices_.clear();
  // Slots are reset for every group, so corner entries are shared only within one group.
  shared_.assign(static_cast<std::size_t>(group.Vertices.Count()), TShared{});

  const auto colourMode = static_cast<TColourMode>(mesh.ColourMode);
  // Per-corner vertex colours are used in Vertices mode and for any colour mode out of range.
  const bool perCorner =
      colourMode == TColourMode::Vertices || !InRange<TColourMode>(mesh.ColourMode);
  std::uint8_t groupColour[4], selected[4], unselected[4], none[4];
  SetColour(groupColour, group.ColorVector);
  SetColour(selected, kSelectedFace);
  SetColour(unselected, kUnselectedFace);
  SetColour(none, TColorVector{});
  bool anyShown = false;
  for (const std::int32_t fi : group.Faces) {
    const TObjFace& face = mesh.Faces[fi];
    const auto corners = mesh.Faces.Corners(face);
    // Skipped faces add no corners and no size, so cornerIndices_ and polygonSizes_ stay in step.
    if (!face.Shown || corners.size() < 3) continue;
    anyShown = true;

    const std::uint8_t* faceColour = none;  // colour mode 0: each corner its vertex's colour
    if (colourMode == TColourMode::Groups) {
      faceColour = groupColour;
    } else if (colourMode == TColourMode::Materials) {
      // A material index outside the gathered colours keeps the all-zero colour.
      const std::int32_t m = face.MaterialIndex;
      if (m >= 0 && static_cast<std::size_t>(m) < materialColours_.size())
        faceColour = materialColours_[static_cast<std::size_t>(m)].data();
    } else if (colourMode == TColourMode::Selection) {
      faceColour = face.Selected ? selected : unselected;
    }

    for (const TFaceVert& c : corners) {
      TDrawVertex v;
      if (perCorner)
        SetColour(v.Colour, mesh.CornerVertex(c).Colour);
      else
        std::copy(faceColour, faceColour + 4, v.Colour);
      const float* n = &normalSums_[static_cast<std::size_t>(c.VertexIndex) * 3];
      // The vertex has a normal of its own when its summed normal is nonzero.
      const bool own = n[0] != 0 || n[1] != 0 || n[2] != 0;
      // Corners whose group vertex index lies past the group's vertices get -1 and take no slot.
      const std::int32_t groupVertex =
          c.GroupVertexIndex < group.Vertices.Count() ? c.GroupVertexIndex : -1;
      // The entry made for this group vertex with this vertex's normal sits at the same
      // position with the same normal: only the colour can differ.
      if (own && groupVertex >= 0) {
        const TShared& slot = shared_[static_cast<std::size_t>(groupVertex)];
        // This path reuses the entry without computing its position or normal again.
        if (slot.Entry != kRestartIndex && slot.VertexNormal == c.VertexIndex &&
            std::memcmp(Vertices[slot.Entry].Colour, v.Colour, 4) == 0) {
          cornerIndices_.push_back(slot.Entry);
          continue;
        }
      }
      const TBaseVertex& p = CornerPosition(mesh, group, c);
      v.Position[0] = static_cast<float>(p.X);
      v.Position[1] = static_cast<float>(p.Y);
      v.Position[2] = static_cast<float>(p.Z);
      if (own) {
        SetNormal(v.Normal, n[0], n[1], n[2]);
      } else {
        // Where the faces around a vertex cancel out, the polygon's own normal.
        const TBaseVertex fn = PolygonNormal(mesh, group, corners);
        SetNormal(v.Normal, fn.X, fn.Y, fn.Z);
      }
      // Without an own normal, -1 is recorded as the slot's normal, so the fast path above never
      // matches it. AddCorner may still reuse the entry when the bytes agree.
      cornerIndices_.push_back(AddCorner(v, groupVertex, own ? c.VertexIndex : -1));
    }
    // AddIndices walks cornerIndices_ in steps of these sizes.
    polygonSizes_.push_back(static_cast<std::uint32_t>(corners.size()));
  }
  AddIndices(draw);
  // A group with nothing shown has no box either: hidden parts stay hidden while the camera
  // moves.
  draw.Box.First = static_cast<std::uint32_t>(Indices.size());
  if (anyShown) AddBox(group);
  // An empty range when nothing was shown or the box was inverted.
  draw.Box.Count = static_cast<std::uint32_t>(Indices.size()) - draw.Box.First;
  Groups.push_back(draw);
}

void TSceneGeometry::AddIndices(TGroupDraw& draw) {
  // Filled faces go as triangle fans, which software renderers draw far faster than polygons;
  // lines need the polygons themselves, so that no fan diagonal shows.
  draw.Faces.First = static_cast<std::uint32_t>(Indices.size());
  const std::uint32_t* corner = cornerIndices_.data();
  for (const std::uint32_t n : polygonSizes_) {
    // A quad with corners c0..c3 gives (c0,c1,c2) and (c0,c2,c3). A polygon of n corners gives n -
    // 2 triangles.
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
      Indices.push_back(corner[0]);
      Indices.push_back(corner[k]);
      Indices.push_back(corner[k + 1]);
    }
    corner += n;
  }
  draw.Faces.Count = static_cast<std::uint32_t>(Indices.size()) - draw.Faces.First;
  draw.Outlines.First = static_cast<std::uint32_t>(Indices.size());
  corner = cornerIndices_.data();
  for (const std::uint32_t n :
       BuiltOutlines ? std::span(polygonSizes_) : std::span<std::uint32_t>()) {
    Indices.insert(Indices.end(), corner, corner + n);
    Indices.push_back(kRestartIndex);
    corner += n;
  }
  draw.Outlines.Count = static_cast<std::uint32_t>(Indices.size()) - draw.Outlines.First;
}

void TSceneGeometry::AddBox(const TGroup& group) {
  const TBaseVertex& lo = group.BoxMin;
  const TBaseVertex& hi = group.BoxMax;
  // An inverted box, with any minimum above its maximum, adds nothing.
  if (lo.X > hi.X || lo.Y > hi.Y || lo.Z > hi.Z) return;
  const float x[2] = {static_cast<float>(lo.X), static_cast<float>(hi.X)};
  const float y[2] = {static_cast<float>(lo.Y), static_cast<float>(hi.Y)};
  const float z[2] = {static_cast<float>(lo.Z), static_cast<float>(hi.Z)};
  // Six quads, counter-clockwise seen from outside: corners as (x, y, z) bit triples.
  struct TQuad {
    int Corner[4];
    double N[3];
  };
  // Bit 2 selects x, bit 1 y and bit 0 z, so 0b101 is (hi.X, lo.Y, hi.Z). Each quad adds four
  // vertices of its own and one restart, 24 vertices and 30 indices per box, as Reserve assumes.
  static constexpr TQuad kQuads[6] = {
      {{0b000, 0b001, 0b011, 0b010}, {-1, 0, 0}}, {{0b100, 0b110, 0b111, 0b101}, {1, 0, 0}},
      {{0b000, 0b100, 0b101, 0b001}, {0, -1, 0}}, {{0b010, 0b011, 0b111, 0b110}, {0, 1, 0}},
      {{0b000, 0b010, 0b110, 0b100}, {0, 0, -1}}, {{0b001, 0b101, 0b111, 0b011}, {0, 0, 1}},
  };
  for (const TQuad& q : kQuads) {
    for (const int c : q.Corner) {
      TDrawVertex v;
      v.Position[0] = x[(c >> 2) & 1];
      v.Position[1] = y[(c >> 1) & 1];
      v.Position[2] = z[c & 1];
      SetNormal(v.Normal, q.N[0], q.N[1], q.N[2]);
      SetColour(v.Colour, group.ColorVector);
      Indices.push_back(static_cast<std::uint32_t>(Vertices.size()));
      Vertices.push_back(v);
    }
    Indices.push_back(kRestartIndex);
  }
}

void TSceneGeometry::BuildWeightColours(const TMultiObjData& live) {
  // Every entry starts in its own colour, which the boxes keep; the corners of the faces, found
  // again through the triangles in the order they were added, take their vertex's weight.
  WeightColours.resize(Vertices.size() * 4);
  for (std::size_t i = 0; i < Vertices.size(); ++i)
    std::copy(Vertices[i].Colour, Vertices[i].Colour + 4, &WeightColours[i * 4]);
  for (const TGroupDraw& draw : Groups) {
    const TObjData* mesh = live.Mesh(draw.Mesh);
    const TGroup* group = mesh ? mesh->Group(draw.Group) : nullptr;
    if (!group) continue;
    std::size_t at = draw.Faces.First;
    const std::size_t end = std::size_t{draw.Faces.First} + draw.Faces.Count;
    // The same face filter as AddGroup, in the same order, so each face meets its own fan.
    for (const std::int32_t fi : group->Faces) {
      const TObjFace& face = mesh->Faces[fi];
      const auto corners = mesh->Faces.Corners(face);
      const std::size_t n = corners.size();
      if (!face.Shown || n < 3) continue;
      // It stops when the remaining fan would run past this group's triangles or the index array.
      if (at + 3 * (n - 2) > end || end > Indices.size()) break;
      // The fan of a polygon: triangle k is corners 0, k + 1 and k + 2.
      const std::uint32_t* fan = &Indices[at];
      for (std::size_t i = 0; i < n; ++i) {
        // For a pentagon the fan is (0,1,2), (0,2,3), (0,3,4). Corner 2 is fan[4], corner 3 is
        // fan[7] and corner 4 is fan[8].
        const std::uint32_t index = i == 0      ? fan[0]
                                    : i + 1 < n ? fan[3 * (i - 1) + 1]
                                                : fan[3 * (n - 3) + 2];
        if (index >= Vertices.size()) continue;
        const TObjVertex& vertex = mesh->CornerVertex(corners[i]);
        // Selected vertices show full weight.
        WeightColour(Vertices[index].Colour, vertex.Selected ? 1.0f : vertex.SoftWeight,
                     &WeightColours[static_cast<std::size_t>(index) * 4]);
      }
      at += 3 * (n - 2);
    }
  }
}

void TSceneGeometry::DrawVertexPoints(const TObjData& mesh) {
  const std::int32_t meshIndex = MeshIndex(mesh);
  TMeshDraw* draw = nullptr;
  // If several draws carry this mesh's index, the last one gets the points.
  for (TMeshDraw& m : Meshes)
    if (m.Mesh == meshIndex) draw = &m;
  const auto first = static_cast<std::uint32_t>(Points.size());
  for (std::int32_t i = 0; i < mesh.Vertices.Count(); ++i) {
    const TObjVertex& v = mesh.Vertices[i];
    // Only shown, editable vertices get a point.
    if (!v.Shown || !v.Editable) continue;
    const TBaseVertex& at = v.ShapedLink ? *v.ShapedLink : static_cast<const TBaseVertex&>(v);
    TPointInstance p;
    p.Centre[0] = static_cast<float>(at.X);
    p.Centre[1] = static_cast<float>(at.Y);
    p.Centre[2] = static_cast<float>(at.Z);
    if (v.Highlight)
      SetColour(p.Colour, kHighlightVertex);
    else if (v.Anchor)
      SetColour(p.Colour, kAnchorVertex);
    else
      SetColour(p.Colour, v.Colour);
    Points.push_back(p);
    // pointVertices_ runs parallel to Points, so point pick id k maps to entry k - 1.
    pointVertices_.push_back({meshIndex, i});
  }
  if (draw) {
    draw->FirstPoint = first;
    draw->PointCount = static_cast<std::uint32_t>(Points.size()) - first;
  }
}

void TSceneGeometry::DrawLines(std::span<const TOverlaySegment> segments, const TLineStyle& style) {
  TLineBatch batch;
  batch.Style = style;
  batch.First = static_cast<std::uint32_t>(Lines.size());
  for (const TOverlaySegment& s : segments) {
    // Both ends of a segment carry the segment's From point in Start.
    const float colour[3] = {s.Colour.R, s.Colour.G, s.Colour.B};
    const float start[3] = {s.From.X, s.From.Y, s.From.Z};
    for (const TPoint3& p : {s.From, s.To}) {
      TLineVertex v;
      v.Position[0] = p.X;
      v.Position[1] = p.Y;
      v.Position[2] = p.Z;
      std::copy(colour, colour + 3, v.Colour);
      std::copy(start, start + 3, v.Start);
      Lines.push_back(v);
    }
  }
  batch.Count = static_cast<std::uint32_t>(Lines.size()) - batch.First;
  // Empty batches are not recorded.
  if (batch.Count > 0) LineBatches.push_back(batch);
}

TMeshPos TSceneGeometry::PointVertex(std::uint32_t pickId) const {
  // Id 0 means nothing was picked. Id 3 maps to the third entry.
  if (pickId == 0 || pickId > pointVertices_.size()) return {};
  return pointVertices_[pickId - 1];
}

TMeshPos TSceneGeometry::GroupOf(std::uint32_t pickId) const {
  if (pickId == 0 || pickId > Groups.size()) return {};
  return {Groups[pickId - 1].Mesh, Groups[pickId - 1].Group};
}

void WeightColour(const std::uint8_t base[4], float weight, std::uint8_t out[4]) {
  // The blend moves linearly toward kFullWeight: a base of 100, an end of 200 and w = 0.25 give
  // 125. Alpha is kept.
  const float w = std::clamp(weight, 0.0f, 1.0f);
  const std::uint8_t end[3] = {kFullWeight.R, kFullWeight.G, kFullWeight.B};
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<std::uint8_t>(std::lround(base[i] + (end[i] - base[i]) * w));
  out[3] = base[3];
}

void EncodeId(std::uint32_t id, std::uint8_t out[4]) {
  // The least significant byte comes first: 0x00010203 gives {3,2,1,0}. DecodeId reverses this.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(id >> (8 * i));
}

std::uint32_t DecodeId(const std::uint8_t in[4]) {
  std::uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return id;
}

std::uint32_t NearestToCentre(std::span<const std::uint32_t> ids, std::span<const float> depths,
                              int side) {
  std::uint32_t best = 0;
  int bestDistance = 0;
  float bestDepth = 0;
  const int centre = side / 2;
  for (std::size_t i = 0; i < ids.size() && i < depths.size(); ++i) {
    if (ids[i] == 0) continue;
    const int dx = static_cast<int>(i) % side - centre;
    const int dy = static_cast<int>(i) / side - centre;
    const int distance = dx * dx + dy * dy;
    if (best == 0 || distance < bestDistance ||
        (distance == bestDistance && depths[i] < bestDepth)) {
      best = ids[i];
      bestDistance = distance;
      bestDepth = depths[i];
    }
  }
  return best;
}

// The smallest depth wins; on a tie the earlier cell stays.
std::uint32_t NearestId(std::span<const std::uint32_t> ids, std::span<const float> depths) {
  std::uint32_t best = 0;
  float bestDepth = 0;
  for (std::size_t i = 0; i < ids.size() && i < depths.size(); ++i) {
    if (ids[i] == 0) continue;
    if (best == 0 || depths[i] < bestDepth) {
      best = ids[i];
      bestDepth = depths[i];
    }
  }
  return best;
}

}  // namespace tarvel::view

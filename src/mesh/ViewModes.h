// The modes of the view, each a one-byte value as the stored formats (meshes, edit states, view
// snapshots) and the JSON form keep it: the enumerators' values are the stored bytes, and
// `Last` is the highest one a stored byte may hold.
#pragma once

#include <cstdint>

namespace tarvel {

// What a click in the viewport picks: nothing, a group (two flavours, as a command's display
// flags ask for them) or a vertex (likewise).
enum class TPickMode : std::uint8_t { None, Group, GroupToo, Vertex, VertexToo, Last = VertexToo };
// Where the camera points.
enum class TCameraMode : std::uint8_t { Origin, Group, Scene, Locked, Last = Locked };
// How groups are drawn while the view moves.
enum class TTrackingMode : std::uint8_t { Full, Box, Wire, Last = Wire };
// What colours the faces: each vertex's colour, the groups', the materials' or the selection.
enum class TColourMode : std::uint8_t { Vertices, Groups, Materials, Selection, Last = Selection };
enum class TDisplayMode : std::uint8_t { Wireframe, Shaded, Last = Shaded };
enum class TBackFaceMode : std::uint8_t { Wire, Fill, Last = Fill };
// Which side of the mesh is shown.
enum class TSide : std::uint8_t { Whole, Right, Left, Last = Left };
// The side a point of the mirror search lies on.
enum class TSideCode : std::uint8_t { Left, Right, Centre, Unclassified, Last = Unclassified };
// What a drag with the left button does in the viewport (not stored).
enum class TCursorMode : std::uint8_t { Default, Panning, Zoom, Last = Zoom };

// The stored byte of a mode.
template <class E>
constexpr std::uint8_t Byte(E mode) {
  return static_cast<std::uint8_t>(mode);
}
// Whether a stored byte is a mode of E.
template <class E>
constexpr bool InRange(std::uint8_t stored) {
  return stored <= Byte(E::Last);
}

}  // namespace tarvel

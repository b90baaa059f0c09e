// "Brush strokes": strokes of a brush kept as one step of the stack. Each stroke is a list of
// dabs of one tool (push, smooth, flatten, grab, restore) with a radius and a strength, applied
// in order to the command's own copy of the positions; the vertices taking part then move by
// what the strokes did to them, their morph-target positions with them. Since the strokes are
// replayed from the shape at the start of the command's turn, "Amount" scales them all after
// the fact, strokes can be taken away one by one, and the whole can be applied to another figure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/Organic.h"
#include "commands/SoftSelection.h"

namespace tarvel {

enum class TBrushTool : std::uint8_t { Push = 0, Smooth = 1, Flatten = 2, Grab = 3, Restore = 4 };
inline constexpr const char* kBrushToolNames[] = {"push", "smooth", "flatten", "grab", "restore"};
inline constexpr std::uint8_t kBrushToolCount = 5;

struct TBrushStroke {
  TBrushTool Tool = TBrushTool::Push;
  double Radius = 1;    // > 0, in the mesh's own coordinates
  double Strength = 0;  // a length for push (negative pulls), a ratio for the others
  bool Symmetry = false;
  std::vector<double> Dabs;      // x, y, z of every dab centre; a grab stroke has one
  std::array<double, 3> Drag{};  // grab only
};

// The vertices of a mesh in a grid of equal cubes over the box of their positions at Prepare,
// one linked list per cell, so that a vertex that moves changes its cell in constant time. A
// position outside the box counts in the nearest cell of the border.
class TBrushGrid {
 public:
  void Build(const double* positions, const std::vector<std::int32_t>& vertices,
             std::size_t vertexCount);
  void Moved(std::int32_t vertex, const double* p);
  // Calls f(vertex) for every vertex listed in a cell that meets the box around c.
  template <class F>
  void Near(const double* c, double r, F&& f) const;
  bool Empty() const { return head_.empty(); }

 private:
  std::int32_t CellOf(const double* p) const;
  std::int32_t Axis(double x, int a) const;
  double origin_[3] = {0, 0, 0};
  double inverse_ = 1;  // cells per unit length
  std::int32_t dims_[3] = {1, 1, 1};
  std::vector<std::int32_t> head_, next_, prev_, cell_;
};

class TSCBrush : public TSCOrganic {
 public:
  static constexpr std::string_view kClassName = "TSCBrush";
  static constexpr std::uint16_t kStreamId = 6036;

  explicit TSCBrush(TStackMng* manager);
  explicit TSCBrush(TObjectStream& s);
  std::uint16_t StreamId() const override { return kStreamId; }
  void Store(TObjectStream& s) const override;

  void Prepare() override;
  void CreateControls(IParamPanel& panel, const TChangeHandler& onChange) override;
  void ControlChanged(IParamControl& sender) override;
  void UpdateCaption() override;
  void Relink() override;
  // After "Add stroke": the first picked vertex starts the new stroke, the second ends it.
  bool PickVertex(TObjVertex& vertex) override;
  void Fields(ICommandFields& fields) override;

  // Adds a stroke of the new-stroke tool, radius, strength and symmetry from one position to
  // another: dabs a quarter of the radius apart (a grab stroke takes its dab at `from` and
  // drags it to `to`). Executes at once while prepared.
  void AddStroke(const double (&from)[3], const double (&to)[3]);
  // Takes the last stroke away; false when there is none.
  bool RemoveLastStroke();

  // The mesh the strokes belong to.
  std::int32_t MeshIndex = -1;
  std::int32_t MeshId = -1;
  std::string MeshName;
  double Amount = 1;
  std::vector<TBrushStroke> Strokes;

  // What a new stroke gets; not stored.
  TBrushTool NewTool = TBrushTool::Push;
  double NewRadius = 0;    // 0: 5% of the figure's height
  double NewStrength = 0;  // 0: 0.2% of the height for push, 0.5 for the others
  bool NewSymmetry = false;

  // The default radius and strength of a new stroke for this figure height.
  static double DefaultRadius(double height) { return 0.05 * height; }
  static double DefaultStrength(TBrushTool tool, double height) {
    return tool == TBrushTool::Push ? 0.002 * height : 0.5;
  }

 protected:
  bool TakesMesh(std::size_t index) const override;
  bool WholeMeshWhenNoneSelected() const override { return true; }
  bool MovesFew() const override { return true; }
  void PrepareMesh(TOrganicMesh& mesh, std::size_t index) override;
  void ComputeMoves(TOrganicMesh& mesh, std::size_t index) override;
  void ReleaseKind() override;

 private:
  struct THit {
    std::int32_t Vertex;
    std::int32_t Mover;
    double A;
  };
  // The mesh of the reference, or, with no reference, the first mesh; -1 when none.
  std::int32_t FindMesh() const;
  double FigureHeight() const;
  // The vertices a dab at c reaches on the current positions, with a(v) > 0.
  void Gather(const TOrganicMesh& w, const double* c, double r, std::vector<THit>& hits) const;
  // The current position of a vertex.
  const double* Pos(const TOrganicMesh& w, std::int32_t v) const {
    const auto i = static_cast<std::size_t>(v);
    return (moved_[i] == kMovedNow ? p_.get() : w.Start.data()) + 3 * i;
  }
  // The unit normal of a vertex on the current positions, or zero.
  void Normal(const TOrganicMesh& w, std::int32_t v, double* n);
  // The mean of the current positions of a vertex's edge neighbours; false for a vertex on an
  // open border or without neighbours.
  bool NeighbourMean(const TOrganicMesh& w, std::int32_t v, double* mean);
  // Applies one dab; for grab, `hits` were gathered at the start of the stroke.
  void Apply(TOrganicMesh& w, const TBrushStroke& stroke, const double* drag,
             const std::vector<THit>& hits);
  void Changed();
  void ShowCount();

  std::int32_t taken_ = -1;  // the mesh index Prepare took
  // Per vertex of that mesh: whether this run moved it (its position in p_), or the last run.
  static constexpr std::uint8_t kUnmoved = 0, kMovedNow = 1, kMovedBefore = 2;
  std::vector<std::uint8_t> moved_;
  std::unique_ptr<double[]> p_;         // x, y, z of every vertex this run moved
  std::vector<std::int32_t> touched_;   // the vertices this run moved
  std::vector<std::int32_t> previous_;  // those the last run moved
  TBrushGrid grid_;
  TVertexFaces faces_;
  // Per face: the Newell vector on the current positions, valid when its dab is the current.
  std::vector<std::uint32_t> faceDab_;
  std::unique_ptr<double[]> faceNewell_;
  std::uint32_t dab_ = 0;
  std::vector<THit> hits_, mirrored_;
  std::vector<double> moves_;
  std::vector<std::pair<std::int32_t, std::int32_t>> near_;  // neighbour and its edge's faces

  INumberEdit* amountEdit_ = nullptr;
  ITextLine* countLine_ = nullptr;
  IButton* removeButton_ = nullptr;
  IButton* addButton_ = nullptr;
  std::int32_t picked_ = -2;  // -2 not picking, -1 waiting for the start, 1 for the end
  double from_[3] = {0, 0, 0};
  std::array<IRadioButton*, kBrushToolCount> toolButtons_{};
  INumberEdit* radiusEdit_ = nullptr;
  INumberEdit* strengthEdit_ = nullptr;
  ICheckBox* symmetryBox_ = nullptr;
};

}  // namespace tarvel

// The organic modifiers: "Inflate" pushes the vertices taking part along their normals, "Smooth"
// pulls each of them towards the mean of its neighbours. Both weigh a vertex as a translation
// does, honour X-locks, and move the morph-target positions of a vertex by the same amount as
// the vertex itself. The displacements are always computed from the shaped positions taken when
// the command's turn began, so changing a parameter ten times gives the same mesh as setting the
// final value once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Specular.h"

namespace tarvel {

// The working data of one mesh, built by Prepare: flat arrays, indexed by vertex or by mover (a
// vertex that takes part with a weight above 0).
struct TOrganicMesh {
  TObjData* Mesh = nullptr;
  std::vector<double> Start;          // x, y, z of every vertex's shaped position
  std::vector<std::int32_t> Movers;   // vertex index of every mover, ascending
  std::vector<double> Weights;        // per mover: 1 when full
  std::vector<double> Base;           // per mover: x, y, z of the mesh vertex
  std::vector<std::uint8_t> XLocked;  // per mover
  std::vector<std::int32_t> MoverOf;  // per vertex: its mover, or -1
  // Morph-target positions of the movers, mover by mover: the point written, the point read,
  // and per mover + 1 where its points start (empty when there are none).
  std::vector<TBaseVertex*> MorphPoints;
  std::vector<double> MorphSaved;  // x, y, z per point
  std::vector<std::int32_t> MorphStart;
  // Per mover: x, y, z of the displacement the kind computed. A kind that moves few vertices
  // at a time leaves it empty and lists instead, ascending, the movers whose displacement may
  // have changed since the last Execute, with their displacements.
  std::vector<double> Moves;
  std::vector<std::int32_t> Changed;
  std::vector<double> ChangedMoves;
};

// For every vertex of a mesh, the other vertices joined to it by an edge of a face, each once,
// and whether the vertex lies on an open border (an edge of it is used by exactly one face).
class TVertexNeighbours {
 public:
  void Build(const TObjData& mesh);
  std::int32_t First(std::int32_t v) const { return start_[static_cast<std::size_t>(v)]; }
  std::int32_t End(std::int32_t v) const { return start_[static_cast<std::size_t>(v) + 1]; }
  std::int32_t At(std::int32_t k) const { return list_[static_cast<std::size_t>(k)]; }
  bool OnBorder(std::int32_t v) const { return border_[static_cast<std::size_t>(v)] != 0; }

 private:
  std::vector<std::int32_t> start_;
  std::vector<std::int32_t> list_;
  std::vector<std::uint8_t> border_;
};

// The Newell vector of a face (its normal, twice its area long) on the positions pos(v) gives
// for a vertex index; false, with no vector, when a corner has no vertex below vertexCount.
template <class F>
bool NewellVector(const TObjFace& f, const TFaceVert* corners, std::size_t vertexCount, F&& pos,
                  double* out) {
  const TFaceVert* c = corners + f.FirstCorner;
  double nx = 0, ny = 0, nz = 0;
  for (std::int32_t k = 0; k < f.CornerCount; ++k) {
    const std::int32_t a = c[k].VertexIndex;
    const std::int32_t b = c[(k + 1) % f.CornerCount].VertexIndex;
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= vertexCount ||
        static_cast<std::size_t>(b) >= vertexCount)
      return false;
    const double* pa = pos(a);
    const double* pb = pos(b);
    nx += pa[1] * pb[2] - pa[2] * pb[1];
    ny += pa[2] * pb[0] - pa[0] * pb[2];
    nz += pa[0] * pb[1] - pa[1] * pb[0];
  }
  out[0] = nx;
  out[1] = ny;
  out[2] = nz;
  return true;
}

// The common base of both kinds; not a stream class of its own.
class TSCOrganic : public TSCModifier {
 public:
  TSCOrganic(TStackMng* manager, std::string captionFormat)
      : TSCModifier(manager), CaptionFormat(std::move(captionFormat)) {}
  explicit TSCOrganic(TObjectStream& s) : TSCModifier(s) {}

  // The object is ignored: the caption, then the modifier.
  void SetObject(const TSceneObject& object) override;
  void Prepare() override;
  void Execute() override;
  void Release() override;
  bool MovesSelection() const override { return !WholeMeshWhenNoneSelected(); }

  std::string CaptionFormat;

  // The vertices that move, for tests and the benchmark.
  const std::vector<TOrganicMesh>& Work() const { return work_; }

 protected:
  // Whether the kind works on the mesh at this index; a mesh it does not take has no movers.
  virtual bool TakesMesh(std::size_t index) const {
    (void)index;
    return true;
  }
  // Whether, when no vertex of a mesh is selected or has a soft weight, every editable vertex
  // takes part fully.
  virtual bool WholeMeshWhenNoneSelected() const { return false; }
  // Called by Prepare for each mesh after the common arrays are filled.
  virtual void PrepareMesh(TOrganicMesh& mesh, std::size_t index) = 0;
  // Whether the kind fills mesh.Changed and mesh.ChangedMoves instead of mesh.Moves.
  virtual bool MovesFew() const { return false; }
  // Fills mesh.Moves (or mesh.Changed) from the prepared data and the parameters.
  virtual void ComputeMoves(TOrganicMesh& mesh, std::size_t index) = 0;
  // Frees what the kind's Prepare made and forgets its controls.
  virtual void ReleaseKind() = 0;

  // Moves mover i of the mesh to its base position plus d (x, y, z), its morph-target
  // positions with it.
  static void MoveMover(TOrganicMesh& mesh, std::size_t i, const double* d);

  std::vector<TOrganicMesh> work_;

 private:
  static void LinkMorphPoints(TOrganicMesh& mesh);
};

class TSCInflate : public TSCOrganic {
 public:
  static constexpr std::string_view kClassName = "TSCInflate";
  static constexpr std::uint16_t kStreamId = 6033;

  explicit TSCInflate(TStackMng* manager) : TSCOrganic(manager, "Inflate") {}
  explicit TSCInflate(TObjectStream& s);
  std::uint16_t StreamId() const override { return kStreamId; }
  void Store(TObjectStream& s) const override;

  void CreateControls(IParamPanel& panel, const TChangeHandler& onChange) override;
  void ControlChanged(IParamControl& sender) override;
  void UpdateCaption() override;
  void Fields(ICommandFields& fields) override;

  double Distance = 0;  // along the normal; negative deflates
  // The step of the distance edit's arrows. Not stored.
  double SpinStep = kCoordinateStep;

 protected:
  void PrepareMesh(TOrganicMesh& mesh, std::size_t index) override;
  void ComputeMoves(TOrganicMesh& mesh, std::size_t index) override;
  void ReleaseKind() override;

 private:
  std::vector<std::vector<double>> normals_;  // per mesh: x, y, z of every mover's unit normal
  INumberEdit* distanceEdit_ = nullptr;
};

class TSCSmooth : public TSCOrganic {
 public:
  static constexpr std::string_view kClassName = "TSCSmooth";
  static constexpr std::uint16_t kStreamId = 6034;
  static constexpr std::int32_t kMaxIterations = 1000;

  explicit TSCSmooth(TStackMng* manager) : TSCOrganic(manager, "Smooth") {}
  explicit TSCSmooth(TObjectStream& s);
  std::uint16_t StreamId() const override { return kStreamId; }
  void Store(TObjectStream& s) const override;

  void CreateControls(IParamPanel& panel, const TChangeHandler& onChange) override;
  void ControlChanged(IParamControl& sender) override;
  void UpdateCaption() override;
  void Fields(ICommandFields& fields) override;

  std::int32_t Iterations = 5;  // 1 to 1000
  double Strength = 0.5;        // 0 to 1
  bool KeepBorders = true;      // a vertex on an open border does not move

 protected:
  void PrepareMesh(TOrganicMesh& mesh, std::size_t index) override;
  void ComputeMoves(TOrganicMesh& mesh, std::size_t index) override;
  void ReleaseKind() override;

 private:
  std::vector<TVertexNeighbours> neighbours_;  // per mesh
  std::vector<double> q_, next_;               // scratch of one Execute
  INumberEdit* iterationsEdit_ = nullptr;
  INumberEdit* strengthEdit_ = nullptr;
  ICheckBox* keepBordersBox_ = nullptr;
};

// A number as the captions show it: the shortest text that reads back as the same double, with
// "." as the decimal point ("0.002", "-1.5", "5").
std::string CaptionNumber(double value);

}  // namespace tarvel

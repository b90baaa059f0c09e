/*
 * Brings a mesh's shape toward vertex positions read from a sculpt file. ReadSculptFile fills
 * Positions; FieldsRead, SetFile and Reload call it. Prepare then picks the live mesh whose vertex
 * count matches the sculpt. It records the reference positions (the pristine mesh or a copy in
 * start_), the vertices taking part with their weights, and the morph entries. Execute moves each
 * of them by Strength × weight × (sculpt − reference), and Restore writes the recorded values
 * back. The shared problem_ text sets Failed, the red caption and the panel's message line.
 */
#include "commands/Sculpt.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "mesh/ObjReader.h"
#include "mesh/VertexLines.h"
#include "stack/CommandFields.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

// A vertex whose soft weight is, for example, 0.99995 moves with weight 1, while 0.9 stays 0.9.
constexpr float kFull = 0.9999f;  // at least this soft weight moves fully, as for Translate

// Starts inverted, with Min at the largest double and Max at the lowest, so the first Take sets
// both ends of every axis.
struct TBox {
  double Min[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max()};
  double Max[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                   std::numeric_limits<double>::lowest()};
  void Take(double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      Min[i] = std::min(Min[i], p[i]);
      Max[i] = std::max(Max[i], p[i]);
    }
  }
  // Take updates all three axes together, so testing x alone shows whether any point was taken.
  bool Empty() const { return Min[0] > Max[0]; }
  // The longest edge: a box spanning 0..2, 0..5, 0..1 has size 5.
  double Size() const { return std::max({Max[0] - Min[0], Max[1] - Min[1], Max[2] - Min[2]}); }
  double Height() const { return Max[1] - Min[1]; }
  // Euclidean distance between the two box centres.
  double CentreDistance(const TBox& o) const {
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double d = (Min[i] + Max[i]) / 2 - (o.Min[i] + o.Max[i]) / 2;
      d2 += d * d;
    }
    return std::sqrt(d2);
  }
};

}  // namespace

namespace sculpttexts {
// For example "The sculpt has 0 vertices, the figure 1200"; Prepare passes a figure count of 0
// when there is no mesh.
std::string WrongCount(std::size_t sculpt, std::int64_t figure) {
  return "The sculpt has " + std::to_string(sculpt) + " vertices, the figure " +
         std::to_string(figure);
}
}  // namespace sculpttexts

TSCUseSculpt::TSCUseSculpt(TStackMng* manager) : TSCModifier(manager) {
  Caption = sculpttexts::kCaption;
}

// Fields are read in the order Store writes them: base, caption format, file name, strength,
// vertex count, then the raw doubles.
TSCUseSculpt::TSCUseSculpt(TObjectStream& s) : TSCModifier(s) {
  CaptionFormat = s.ReadString();
  FileName = s.ReadString();
  Strength = s.ReadDouble();
  const std::int32_t count = s.ReadCount(24, "sculpt positions");
  // Three doubles (x, y, z) per sculpt vertex.
  Positions.resize(static_cast<std::size_t>(count) * 3);
  s.ReadBytes(Positions.data(), Positions.size() * sizeof(double));
}

void TSCUseSculpt::Store(TObjectStream& s) const {
  TSCModifier::Store(s);
  s.WriteString(CaptionFormat);
  s.WriteString(FileName);
  s.WriteDouble(Strength);
  // The count goes first so the stream constructor can size Positions before reading the bytes.
  s.WriteInt32(static_cast<std::int32_t>(SculptVertexCount()));
  s.WriteBytes(Positions.data(), SculptVertexCount() * 3 * sizeof(double));
}

void TSCUseSculpt::Fields(ICommandFields& fields) {
  fields.Field("file", FileName);
  fields.Field("strength", Strength);
}

// A relative name is resolved against the folder of source: with source "recipes/a.txt" and
// FileName "../s/b.obj", it becomes "s/b.obj". Empty or absolute names are kept as they are, and a
// read error passes on to the caller.
void TSCUseSculpt::FieldsRead(const std::string& source) {
  const std::filesystem::path file(FileName);
  const std::filesystem::path folder = std::filesystem::path(source).parent_path();
  if (!FileName.empty() && file.is_relative() && !folder.empty())
    FileName = (folder / file).lexically_normal().string();
  ReadSculptFile();
}

// Reads into a local vector and moves it into Positions only after ReadVertexLines returns, so a
// throwing read leaves the stored positions as they were. The expected count comes from the first
// live mesh, or is 0 without live data.
void TSCUseSculpt::ReadSculptFile() {
  std::vector<double> read;
  std::size_t expected = 0;
  if (const TMultiObjData* live = Live(); live && live->MeshCount() > 0)
    expected = static_cast<std::size_t>(live->Mesh(0)->Vertices.Count());
  ReadVertexLines(FileName, read, expected);
  Positions = std::move(read);
  // Positions is kept in the command's record for replay, so spare capacity is given back.
  Positions.shrink_to_fit();
}

// With no file yet and a chooser available, a chosen file goes through SetFile, which applies it.
// A cancelled choice, or an existing file, just refreshes the caption and runs Execute.
void TSCUseSculpt::SetObject(const TSceneObject&) {
  ISculptFileChooser* chooser = Manager ? Manager->SculptChooser : nullptr;
  if (FileName.empty() && chooser) {
    if (const std::optional<std::string> chosen = chooser->ChooseSculptFile(FileName)) {
      SetFile(*chosen);
      return;
    }
  }
  UpdateCaption();
  Execute();
}

// On a failed read the old name is put back, so the caption again names the file whose positions
// are still stored. problem_ keeps the read error, so the caption shows red.
bool TSCUseSculpt::SetFile(const std::string& fileName) {
  const std::string old = FileName;
  FileName = fileName;
  if (!Reload()) {
    FileName = old;
    UpdateCaption();
    return false;
  }
  return true;
}

// Read errors are caught as std::exception and kept in problem_ instead of propagating. Only a
// successful read leads to Reapply.
bool TSCUseSculpt::Reload() {
  std::string error;
  try {
    ReadSculptFile();
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error.empty()) {
    Reapply();
  } else {
    problem_ = error;
    ShowState();
  }
  UpdateCaption();
  return error.empty();
}

// The live state is put back to the start of the command's turn, prepared for the new
// positions (another vertex count may mean another mesh) and applied.
void TSCUseSculpt::Reapply() {
  // Taken before Restore so that Prepare runs again only for a command that was already prepared.
  const bool wasPrepared = prepared_;
  Restore();
  if (wasPrepared) Prepare();
  Execute();
}

// All per-turn state is cleared first, so every early return leaves mesh_ null and Execute only
// reports problem_. With no file name and no positions, nothing is reported.
void TSCUseSculpt::Prepare() {
  mesh_ = nullptr;
  pristine_ = nullptr;
  copies_.clear();
  start_.clear();
  morphEntries_.clear();
  problem_.clear();
  scaled_ = false;
  prepared_ = true;
  TMultiObjData* live = Live();
  if (!live) return;
  if (Positions.empty()) {
    // A sculpt file without a vertex would change nothing: that is its fault, not a success.
    if (!FileName.empty())
      problem_ =
          sculpttexts::WrongCount(0, live->MeshCount() > 0 ? live->Mesh(0)->Vertices.Count() : 0);
    return;
  }

  // The sculpt applies to the first mesh with vertices taking part whose vertex count is the
  // sculpt's (with nothing taking part anywhere, the first mesh of that count).
  const std::size_t n = SculptVertexCount();
  // UpdateVertexFlags runs before TakesPart is read, so the test sees current flags.
  std::vector<TObjData*> candidates;
  for (std::int32_t m = 0; m < live->MeshCount(); ++m) {
    TObjData* mesh = live->Mesh(m);
    mesh->UpdateVertexFlags();
    if (std::any_of(mesh->Vertices.begin(), mesh->Vertices.end(),
                    [](const TObjVertex& v) { return v.TakesPart(); }))
      candidates.push_back(mesh);
  }
  if (candidates.empty())
    for (std::int32_t m = 0; m < live->MeshCount(); ++m) candidates.push_back(live->Mesh(m));
  std::int32_t meshIndex = -1;
  for (TObjData* mesh : candidates)
    if (static_cast<std::size_t>(mesh->Vertices.Count()) == n) {
      mesh_ = mesh;
      // The index within Meshes is used to find the same mesh in the pristine data.
      meshIndex = live->Meshes.IndexOf(mesh);
      break;
    }
  if (!mesh_) {
    // A 1000-vertex sculpt against a first candidate of 1200 gives "The sculpt has 1000 vertices,
    // the figure 1200".
    problem_ = sculpttexts::WrongCount(n, candidates.empty() ? 0 : candidates[0]->Vertices.Count());
    return;
  }

  const TMultiObjData* pristine = Manager ? Manager->Pristine.get() : nullptr;
  const TObjData* pm = pristine ? pristine->Mesh(meshIndex) : nullptr;
  // The pristine mesh serves as the reference only when its count also matches. Otherwise the live
  // positions are copied now into start_ as flat x, y, z.
  if (pm && static_cast<std::size_t>(pm->Vertices.Count()) == n) {
    pristine_ = pm;
  } else {
    start_.reserve(n * 3);
    for (const TObjVertex& v : mesh_->Vertices) start_.insert(start_.end(), {v.X, v.Y, v.Z});
  }

  // Only vertices taking part with a positive weight are kept; a soft weight of 0.4 stays 0.4, and
  // 0 is dropped. The stored X, Y, Z are the base that Execute moves from and that Restore writes
  // back.
  for (const TObjVertex& v : mesh_->Vertices) {
    if (!v.TakesPart()) continue;
    const float w = v.Selected || v.SoftWeight >= kFull ? 1.0f : v.SoftWeight;
    if (w <= 0) continue;
    copies_.push_back({v.Index, w, v.X, v.Y, v.Z});
  }
  mesh_->MorphInfoList(morphEntries_);

  // The figure's box is the one the stack started from.
  TBox sculptBox, figureBox;
  for (std::size_t i = 0; i < n; ++i)
    sculptBox.Take(Positions[3 * i], Positions[3 * i + 1], Positions[3 * i + 2]);
  if (pristine_) {
    for (const TObjVertex& v : pristine_->Vertices) figureBox.Take(v.X, v.Y, v.Z);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      figureBox.Take(start_[3 * i], start_[3 * i + 1], start_[3 * i + 2]);
  }
  if (!sculptBox.Empty() && !figureBox.Empty()) {
    const double a = sculptBox.Size(), b = figureBox.Size();
    // For example a sculpt of size 5 against a figure of size 2 (5 > 4), or centres 3 apart with a
    // figure height of 1.8, sets scaled_. It only adds a warning, and the sculpt is still applied.
    scaled_ = a > 2 * b || b > 2 * a || sculptBox.CentreDistance(figureBox) > figureBox.Height();
  }
}

// Returns false for a negative index or one beyond the sculpt. It also returns false for a zero
// displacement, and those vertices are then left untouched.
bool TSCUseSculpt::Displacement(std::int32_t i, double (&p)[3], double (&d)[3]) const {
  const std::size_t k = static_cast<std::size_t>(i) * 3;
  if (i < 0 || k + 2 >= Positions.size()) return false;
  if (pristine_) {
    const TObjVertex& v = pristine_->Vertices[i];
    p[0] = v.X, p[1] = v.Y, p[2] = v.Z;
  } else {
    p[0] = start_[k], p[1] = start_[k + 1], p[2] = start_[k + 2];
  }
  for (int a = 0; a < 3; ++a) d[a] = Positions[k + static_cast<std::size_t>(a)] - p[a];
  return d[0] != 0 || d[1] != 0 || d[2] != 0;
}

void TSCUseSculpt::Execute() {
  Failed = !problem_.empty();
  if (mesh_) {
    double p[3], d[3];
    for (const auto& list : morphEntries_)
      for (TMTVertInfo& e : list->Items) {
        if (!e.Vertex || !Displacement(e.Vertex->Index, p, d)) continue;
        // Morph entries take their weight from the vertex's current flags, and a negative soft
        // weight counts as 0. Copies instead use the weight fixed in Prepare.
        const float w = e.Vertex->Selected || e.Vertex->SoftWeight >= kFull
                            ? 1.0f
                            : std::max(0.0f, e.Vertex->SoftWeight);
        const double k = Strength * static_cast<double>(w);
        e.Position->X = e.Saved.X + k * d[0];
        e.Position->Y = e.Saved.Y + k * d[1];
        e.Position->Z = e.Saved.Z + k * d[2];
      }
    for (const TCopy& c : copies_) {
      if (!Displacement(c.Index, p, d)) continue;
      const double k = Strength * static_cast<double>(c.Weight);
      const double* s = &Positions[static_cast<std::size_t>(c.Index) * 3];
      // new = copy + k (S - P). With k = 1 it is formed as S + (copy - P), which gives the
      // sculpt's own coordinates where nothing moved the vertex before.
      auto moved = [&](double from, int a) {
        return k == 1 ? s[a] + (from - p[a]) : from + k * d[a];
      };
      TObjVertex& v = mesh_->Vertices[c.Index];
      v.SetX(moved(c.X, 0));
      v.Y = moved(c.Y, 1);
      v.Z = moved(c.Z, 2);
    }
    // Groups recompute morph targets and refresh after the positions change.
    mesh_->Groups.ForEach([](TGroup& g) {
      g.ApplyMorphTargets();
      g.Refresh();
    });
  }
  // The caption turns red while the sculpt is refused, and back when it applies again.
  if (Caption != CaptionText()) UpdateCaption();
  ShowState();
}

// Writes back only what Prepare recorded, and does nothing when no mesh was chosen.
void TSCUseSculpt::Restore() {
  if (!mesh_) return;
  for (const auto& list : morphEntries_)
    for (TMTVertInfo& e : list->Items) {
      e.Position->X = e.Saved.X;
      e.Position->Y = e.Saved.Y;
      e.Position->Z = e.Saved.Z;
    }
  for (const TCopy& c : copies_) {
    TObjVertex& v = mesh_->Vertices[c.Index];
    v.SetX(c.X);
    v.Y = c.Y;
    v.Z = c.Z;
  }
  mesh_->Groups.ForEach([](TGroup& g) {
    g.ApplyMorphTargets();
    g.Refresh();
  });
}

// Positions, FileName and Strength survive. The panel pointers are cleared so ShowState and
// ControlChanged leave the removed controls alone.
void TSCUseSculpt::Release() {
  mesh_ = nullptr;
  pristine_ = nullptr;
  copies_.clear();
  copies_.shrink_to_fit();
  start_.clear();
  start_.shrink_to_fit();
  morphEntries_.clear();
  prepared_ = false;
  fileButton_ = reloadButton_ = nullptr;
  strength_ = nullptr;
  fileLine_ = messageLine_ = nullptr;
}

std::string TSCUseSculpt::CaptionText() const {
  if (FileName.empty()) return sculpttexts::kCaption;
  // Only the file part is shown: "/a/b/head.obj" becomes "head.obj" in the %0:s slot of
  // CaptionFormat.
  const std::string shown = std::filesystem::path(FileName).filename().string();
  return (Failed || !problem_.empty() ? "<c:Red>" : "") + FormatCaption(CaptionFormat, {shown});
}

void TSCUseSculpt::UpdateCaption() {
  Caption = CaptionText();
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCUseSculpt::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  auto tag = [&](IParamControl& c) {
    c.Tag = this;
    c.OnChange = onChange;
  };
  // Each control is placed below the bottom of the one before it.
  fileButton_ = &panel.AddButton({3, 8, 60, 20}, "File...");
  tag(*fileButton_);
  fileLine_ = &panel.AddTextLine({68, 8, 180, 20}, "");
  int column = 0;
  strength_ =
      &RatioEdit(panel, 3, fileButton_->Bounds().Bottom() + 5, column, "Strength:", this, onChange);
  strength_->SetRange(-1000000, 1000000);
  strength_->SetValue(Strength);
  reloadButton_ = &panel.AddButton({3, strength_->Bounds().Bottom() + 6, 60, 20}, "Reload");
  tag(*reloadButton_);
  messageLine_ = &panel.AddTextLine({3, reloadButton_->Bounds().Bottom() + 6, 250, 40}, "");
  ShowState();
}

// Each control is checked before use, so this works before the panel exists or after Release. A
// problem takes precedence over the scale warning.
void TSCUseSculpt::ShowState() {
  if (fileLine_)
    fileLine_->SetText(FileName.empty() ? std::string(sculpttexts::kNoFile)
                                        : std::filesystem::path(FileName).filename().string());
  if (reloadButton_) reloadButton_->SetEnabled(!FileName.empty());
  if (messageLine_)
    messageLine_->SetText(!problem_.empty() ? problem_
                          : scaled_         ? std::string(sculpttexts::kScaled)
                                            : std::string());
}

void TSCUseSculpt::ControlChanged(IParamControl& sender) {
  // Without a file button there is no panel, so the change is ignored.
  if (!fileButton_) return;
  if (&sender == fileButton_) {
    ISculptFileChooser* chooser = Manager ? Manager->SculptChooser : nullptr;
    if (!chooser) return;
    // A cancelled choice changes nothing.
    if (const std::optional<std::string> chosen = chooser->ChooseSculptFile(FileName))
      SetFile(*chosen);
    return;
  }
  if (&sender == reloadButton_) {
    if (!FileName.empty()) Reload();
    return;
  }
  if (&sender == strength_) {
    if (strength_->IsBlank()) return;
    Strength = strength_->Value();
  }
  // Strength edits reach here; Execute reapplies from the recorded copies with the new value.
  Execute();
}

}  // namespace tarvel

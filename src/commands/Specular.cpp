/*
 * Mirrors the vertices that take part in the selection across x = 0, or puts one side back to its
 * pristine position, and moves the morph target positions of every group entry by the same amount.
 * Each Execute first pairs vertices on the pristine meshes, then restores everything the last
 * application wrote from the backup lists, then writes again and records new backups, so repeated
 * runs start from the same state. The Info button re-pairs with counting and measures the smallest
 * distance between vertices taking part, without writing to the mesh. The controls change Mode,
 * Precision and ResetMorphs and re-execute, and the text lines show the warning and info counts
 * kept in the fields.
 */
#include "commands/Specular.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "commands/ClosestPair.h"
#include "commands/MirrorSearch.h"
#include "mesh/ViewModes.h"
#include "stack/CommandFields.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

// Starting bound for the smallest-distance search; if it comes back unchanged after every mesh, no
// distance was found and ComputeInfo reports 0.
constexpr float kNoDistance = 10000000.0f;

// The group entries of every vertex of a mesh, in group order: what a key search in every
// group's vertex list would find.
class TMemberships {
 public:
  // Entry is the index in the group's vertex list and is also used to index each morph target's
  // Positions.
  struct TMember {
    TGroup* Group;
    std::int32_t Entry;
  };

  // Builds the table in two passes over the same enumeration: the first counts entries per vertex
  // into start_[v + 1], a prefix sum turns counts into offsets, and the second fills them. Example
  // with three vertices, vertex 1 in groups A and B and vertex 2 in B: counts [0,0,2,1] become
  // [0,0,2,3], so vertex 1 owns members_[0..1] and vertex 2 owns members_[2].
  explicit TMemberships(const TObjData& mesh) {
    const std::size_t n = static_cast<std::size_t>(mesh.Vertices.Count());
    start_.assign(n + 1, 0);
    auto each = [&](auto&& f) {
      for (std::int32_t g = 0; g < mesh.Groups.Count(); ++g) {
        const TGroupVertList& list = mesh.Groups[g]->Vertices;
        for (std::int32_t k = 0; k < list.Count(); ++k) {
          const std::int32_t v = list[k].VertexIndex;
          // A key search finds the first of equal keys.
          if (v < 0 || static_cast<std::size_t>(v) >= n) continue;
          // Only the first of a run of adjacent equal vertex indices in a group is kept.
          if (k > 0 && list[k - 1].VertexIndex == v) continue;
          f(static_cast<std::size_t>(v), mesh.Groups[g], k);
        }
      }
    };
    each([&](std::size_t v, TGroup*, std::int32_t) { ++start_[v + 1]; });
    for (std::size_t v = 0; v < n; ++v) start_[v + 1] += start_[v];
    members_.resize(start_[n]);
    // Separate write cursors, so start_ keeps the offsets that Of reads.
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    each([&](std::size_t v, TGroup* g, std::int32_t k) { members_[fill[v]++] = {g, k}; });
  }

  std::span<const TMember> Of(std::int32_t vertex) const {
    // An index outside the mesh gives an empty span, so write() leaves such a vertex alone.
    if (vertex < 0 || static_cast<std::size_t>(vertex) + 1 >= start_.size()) return {};
    const std::size_t v = static_cast<std::size_t>(vertex);
    return {members_.data() + start_[v], start_[v + 1] - start_[v]};
  }

 private:
  std::vector<std::uint32_t> start_;
  std::vector<TMember> members_;
};

struct TDisplacement {
  float X = 0, Y = 0, Z = 0;
};

// Applies morph targets and refreshes each group; ApplyMirror calls it after writing every mesh,
// and in the reset modes before writing too.
void RefreshGroups(TObjData& mesh) {
  mesh.Groups.ForEach([](TGroup& g) {
    g.ApplyMorphTargets();
    g.Refresh();
  });
}

// Fixed notation with the given decimals; returns an empty string if the text does not fit the
// buffer.
std::string FixedText(float value, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                               std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TSCSpecular::TSCSpecular(TStackMng* manager) : TSCModifier(manager) {}

// Fields are read in the order Store writes them; ResetMorphs is not stored, so a loaded command
// starts with it off, and Release clears backups and control pointers.
TSCSpecular::TSCSpecular(TObjectStream& s) : TSCModifier(s) {
  CaptionFormat = s.ReadString();
  Mode = s.ReadByte();
  Precision = s.ReadFiniteSingle(kClassName, "Precision");
  (void)s.ReadInt32();  // reserved
  ResetMorphs = false;
  Release();
}

void TSCSpecular::Store(TObjectStream& s) const {
  TSCModifier::Store(s);
  s.WriteString(CaptionFormat);
  s.WriteByte(Mode);
  s.WriteSingle(Precision);
  s.WriteInt32(0);  // reserved
}

// The mode names are listed in the order of the TMode values, 0 to 3.
void TSCSpecular::Fields(ICommandFields& f) {
  static const char* const kModes[] = {"left-to-right", "right-to-left", "reset-left",
                                       "reset-right"};
  f.Choice("mode", Mode, kModes);
  f.Field("precision", Precision);
  f.Field("caption-format", CaptionFormat);
}

void TSCSpecular::SetObject(const TSceneObject& object) {
  (void)object;  // the command works on the selection, not on an object
  UpdateCaption();
  Execute();
}

void TSCSpecular::Prepare() {
  if (TMultiObjData* live = Live()) live->UpdateVertexFlags();
}

void TSCSpecular::UpdateCaption() {
  Caption = CaptionFormat;
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCSpecular::Release() {
  VertexBackups.reset();
  MorphBackups.reset();
  PrecisionEdit = nullptr;
  ModeButtons.fill(nullptr);
  ResetMorphsBox = nullptr;
  InfoButton = nullptr;
  TextLines.fill(nullptr);
  OutOfSymmetry = 0;
  CrossLinked = 0;
  MinDistance = 0;
  InfoValid = false;
  InfoShown = false;
}

// Pairs live and pristine vertices by array position, up to the shorter count, and writes the
// results into the pristine vertices. MirrorIndex holds the partner's Index, later looked up with
// Find; -1 means unpaired and -10 means on the centre line.
void TSCSpecular::FindMirrorPairs(bool counting) {
  OutOfSymmetry = 0;
  CrossLinked = 0;
  TMultiObjData* live = Live();
  TMultiObjData* pristine = Manager ? Manager->Pristine.get() : nullptr;
  if (!live || !pristine) return;
  for (std::int32_t i = 0; i < pristine->MeshCount(); ++i) {
    TObjData& P = *pristine->Mesh(i);
    TObjData* L = live->Mesh(i);
    if (!L) continue;
    const std::int32_t n = std::min(P.Vertices.Count(), L->Vertices.Count());
    bool any = false;
    for (std::int32_t j = 0; j < n; ++j)
      if (L->Vertices[j].TakesPart()) {
        P.Vertices[j].MirrorIndex = -1;
        any = true;
      }
    // A mesh with no vertex taking part keeps its previous pairing and builds no finder.
    if (!any) continue;
    const TMirrorFinder finder(P, Precision);
    for (std::int32_t j = 0; j < n; ++j) {
      const TObjVertex& l = L->Vertices[j];
      if (!l.TakesPart()) continue;
      TObjVertex& p = P.Vertices[j];
      // The live position decides whether the vertex is on the centre line.
      if (IsOnCentreLine(l)) {
        p.MirrorIndex = -10;
        p.SideCode = Byte(TSideCode::Centre);
        continue;
      }
      // The side comes from the pristine x: x = -0.5 gives Right, a non-negative x gives Left.
      p.SideCode = Byte(p.X < 0 ? TSideCode::Right : TSideCode::Left);
      const TMirrorFinder::TResult r = finder.Find(p, j, counting);
      if (r.Matches == 0) {
        ++OutOfSymmetry;
        continue;
      }
      // Without counting the first match is taken, with counting the last.
      p.MirrorIndex = P.Vertices[counting ? r.Last : r.First].Index;
      // With counting, every match beyond the first is counted: three matches add 2.
      if (counting) CrossLinked += r.Matches - 1;
    }
  }
}

// Restores in reverse so that a coordinate written more than once ends at the value it had before
// the first write.
void TSCSpecular::UndoLastApplication() {
  if (VertexBackups) {
    for (auto it = VertexBackups->rbegin(); it != VertexBackups->rend(); ++it) it->Restore();
    VertexBackups.reset();
  }
  if (MorphBackups) {
    for (auto it = MorphBackups->rbegin(); it != MorphBackups->rend(); ++it) it->Restore();
    MorphBackups.reset();
  }
}

// The pairing is found before the undo and the new application, so ApplyMirror reads fresh side
// codes and partners.
void TSCSpecular::Execute() {
  Failed = false;
  FindMirrorPairs(false);
  UndoLastApplication();
  ApplyMirror();
}

void TSCSpecular::ApplyMirror() {
  // Fresh backup lists are created even when there is no live or pristine data, so the next undo
  // always has a list to restore.
  VertexBackups.emplace().reserve(1000);
  MorphBackups.emplace().reserve(1000);
  TMultiObjData* live = Live();
  TMultiObjData* pristine = Manager ? Manager->Pristine.get() : nullptr;
  const bool reset = Mode == kResetLeft || Mode == kResetRight;
  for (std::int32_t i = 0; live && pristine && i < pristine->MeshCount(); ++i) {
    TObjData& P = *pristine->Mesh(i);
    TObjData* L = live->Mesh(i);
    if (!L) continue;
    if (reset) RefreshGroups(*L);

    // Writes `target` and the morph positions of its entries in every group that holds it;
    // the displacement comes from the first such group and is reused by the later ones.
    std::optional<TMemberships> members;
    // The membership table is built once per mesh and only when a vertex is written; a vertex in
    // no group is neither written nor backed up, because place() runs inside the membership loop.
    auto write = [&](TObjVertex& target, auto&& displacement, auto&& place, auto&& morph) {
      if (!members) members.emplace(*L);
      bool first = true;
      TDisplacement d;
      for (const TMemberships::TMember& m : members->Of(target.Index)) {
        VertexBackups->push_back({&target, target});
        if (first) d = displacement();
        first = false;
        place();
        m.Group->MorphTargets.ForEach([&](TMorphTarget& t) {
          // Morph targets with fewer positions than the entry index are skipped.
          if (m.Entry >= t.Positions.Count()) return;
          TBaseVertex& pos = t.Positions[m.Entry];
          MorphBackups->push_back({&pos, pos});
          morph(pos, d);
        });
      }
    };

    for (std::int32_t j = 0; j < L->Vertices.Count(); ++j) {
      TObjVertex& l = L->Vertices[j];
      if (!l.TakesPart()) continue;
      // The pristine vertex is found by Index, not by array position.
      TObjVertex* pp = P.Vertices.Find(l.Index);
      if (!pp) continue;
      const TObjVertex& p = *pp;
      const auto side = static_cast<TSideCode>(p.SideCode);
      // Example: l at (0.3, 1, 2) and its partner v at (-0.25, 1, 2) give d = (-0.05, 0, 0); v
      // moves to (-0.3, 1, 2) and each of its morph positions moves by -0.05 in x.
      const bool copy = (Mode == kLeftToRight && side == TSideCode::Left) ||
                        (Mode == kRightToLeft && side == TSideCode::Right);
      // The reset modes also put centre vertices back; centre and unpaired vertices have a
      // negative MirrorIndex and are never copied.
      const bool back =
          (Mode == kResetLeft && (side == TSideCode::Left || side == TSideCode::Centre)) ||
          (Mode == kResetRight && (side == TSideCode::Right || side == TSideCode::Centre));
      if (copy && p.MirrorIndex >= 0) {
        TObjVertex* vp = L->Vertices.Find(p.MirrorIndex);
        if (!vp) continue;
        TObjVertex& v = *vp;
        // The displacement is taken as if x were written, even when v is X-locked.
        write(
            v,
            [&] {
              return TDisplacement{static_cast<float>(-l.X - v.X), static_cast<float>(l.Y - v.Y),
                                   static_cast<float>(l.Z - v.Z)};
            },
            [&] {
              v.SetX(-l.X);
              v.Y = l.Y;
              v.Z = l.Z;
            },
            [](TBaseVertex& pos, const TDisplacement& d) {
              pos.X += d.X;
              pos.Y += d.Y;
              pos.Z += d.Z;
            });
      } else if (back) {
        write(
            l,
            [&] {
              // Subtracting d keeps each morph position's offset from the vertex: l.X = 1.2, p.X =
              // 1.0 gives d.X = 0.2, so a morph x of 1.5 becomes 1.3.
              return TDisplacement{static_cast<float>(l.X - p.X), static_cast<float>(l.Y - p.Y),
                                   static_cast<float>(l.Z - p.Z)};
            },
            [&] {
              l.SetX(p.X);
              l.Y = p.Y;
              l.Z = p.Z;
            },
            [&](TBaseVertex& pos, const TDisplacement& d) {
              if (ResetMorphs) {
                // The morph target then has no effect on the vertex.
                pos.X = p.X;
                pos.Y = p.Y;
                pos.Z = p.Z;
              } else {
                pos.X -= d.X;
                pos.Y -= d.Y;
                pos.Z -= d.Z;
              }
            });
      }
    }
    RefreshGroups(*L);
  }
  // The info lines are blanked until Info is pressed again.
  InfoValid = false;
  ShowWarning();
  ShowInfo();
}

// Pairs with counting, which leaves MirrorIndex at the last match; the next Execute pairs again
// without counting. Points are compared within one mesh at a time, the running minimum is passed
// to each mesh, and the loop stops once it reaches 0.
void TSCSpecular::ComputeInfo() {
  TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
  FindMirrorPairs(true);
  float m = kNoDistance;
  if (TMultiObjData* live = Live()) {
    std::vector<TInfoPoint> points;
    for (std::int32_t i = 0; i < live->MeshCount() && m > 0; ++i) {
      const TObjData& L = *live->Mesh(i);
      points.clear();
      points.reserve(static_cast<std::size_t>(L.Vertices.Count()));
      for (std::int32_t k = 0; k < L.Vertices.Count(); ++k) {
        const TObjVertex& v = L.Vertices[k];
        if (!v.TakesPart()) continue;
        // Distances are taken in single precision; a point that is not finite there is at no
        // finite distance from any other.
        const TInfoPoint e{static_cast<float>(v.X), static_cast<float>(v.Y),
                           static_cast<float>(v.Z), k};
        if (std::isfinite(e.X) && std::isfinite(e.Y) && std::isfinite(e.Z)) points.push_back(e);
      }
      m = SmallestDistance(points, m);
    }
  }
  if (m == kNoDistance) m = 0;
  MinDistance = m;
  InfoValid = true;
  ShowInfo();
  InfoShown = true;
}

void TSCSpecular::SetLine(int line, std::string_view text) {
  // Lines are numbered from 1; a line whose control is not created is skipped.
  if (ITextLine* t = TextLines[static_cast<std::size_t>(line - 1)]) t->SetText(text);
}

void TSCSpecular::ShowWarning() {
  if (OutOfSymmetry >= 1) {
    SetLine(5, "Warning");
    // One vertex reads "1 vertex out of symmetry", three read "3 vertices out of symmetry".
    SetLine(6, std::to_string(OutOfSymmetry) + (OutOfSymmetry == 1 ? " vertex" : " vertices") +
                   " out of symmetry");
  } else {
    SetLine(5, "");
    SetLine(6, "");
  }
}

void TSCSpecular::ShowInfo() {
  // No first text line means the controls were not created.
  if (!TextLines[0]) return;
  if (!InfoValid) {
    for (int line = 1; line <= 4; ++line) SetLine(line, "");
    return;
  }
  SetLine(1, "Maximum distance between");
  SetLine(2, "vertices is: " + FixedText(MinDistance, 7));
  if (CrossLinked != 0) {
    SetLine(3, "Error: there are " + std::to_string(CrossLinked) + " vertices");
    SetLine(4, "cross linked");
  } else {
    SetLine(3, "");
    SetLine(4, "");
  }
}

void TSCSpecular::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  // Tag and OnChange route each control's changes back to ControlChanged.
  auto own = [&](IParamControl& c) {
    c.Tag = this;
    c.OnChange = onChange;
  };
  auto widen = [](IParamControl& c, int width) {
    TRect b = c.Bounds();
    b.Width = width;
    c.SetBounds(b);
  };

  int column = 0;
  INumberEdit& precision = RatioEdit(panel, 3, 8, column, "Precision:", this, onChange);
  widen(precision, 100);
  precision.SetDecimals(7);
  precision.SetStep(0.0000001);
  precision.SetValue(Precision);
  PrecisionEdit = &precision;

  static constexpr std::array<std::string_view, 4> kModes = {"Left to right", "Right to left",
                                                             "Reset left", "Reset right"};
  // Controls are laid out top-down, each y taken from the bottom of the control above.
  int y = precision.Bounds().Bottom() + 5;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    IRadioButton& r = panel.AddRadioButton(5, y, kModes[i], 0);
    widen(r, 100);
    r.SetChecked(i == static_cast<std::size_t>(Mode));
    own(r);
    ModeButtons[i] = &r;
    y = r.Bounds().Bottom() + 1;
  }

  ICheckBox& box = panel.AddCheckBox(6, y, "Reset morphs");
  widen(box, 100);
  box.SetChecked(ResetMorphs);
  // Reset morphs only matters in the two reset modes, values 2 and 3.
  box.SetEnabled(Mode >= kResetLeft);
  own(box);
  ResetMorphsBox = &box;

  IButton& info = panel.AddButton({10, box.Bounds().Bottom() + 5, 60, 20}, "Info");
  own(info);
  InfoButton = &info;

  y = info.Bounds().Bottom() + 4;
  const int height = panel.LabelHeight();
  for (ITextLine*& line : TextLines) {
    line = &panel.AddTextLine({3, y, 200, height}, "");
    own(*line);
    y += height;
  }

  ShowWarning();
  ShowInfo();
}

void TSCSpecular::ControlChanged(IParamControl& sender) {
  // Only ComputeInfo sets InfoShown again, so the Info button shows its results without
  // re-executing, while every other accepted change re-executes.
  InfoShown = false;
  if (!PrecisionEdit) return;
  if (&sender == PrecisionEdit) {
    // An emptied field returns before Execute, so the mesh keeps the last applied precision.
    if (PrecisionEdit->IsBlank()) return;  // an emptied field is ignored
    Precision = static_cast<float>(PrecisionEdit->Value());
  } else if (auto* radio = dynamic_cast<IRadioButton*>(&sender)) {
    // Only the button that became checked counts; the one that lost its check may report too.
    const auto own = std::find(ModeButtons.begin(), ModeButtons.end(), radio);
    if (own == ModeButtons.end() || !radio->Checked()) return;
    // The mode is the index of the first checked button, matching the TMode values.
    for (std::size_t i = 0; i < ModeButtons.size(); ++i)
      if (ModeButtons[i] && ModeButtons[i]->Checked()) {
        Mode = static_cast<std::uint8_t>(i);
        break;
      }
    if (ResetMorphsBox) ResetMorphsBox->SetEnabled(Mode >= kResetLeft);
  } else if (&sender == ResetMorphsBox) {
    ResetMorphs = ResetMorphsBox->Checked();
  } else if (&sender == InfoButton) {
    ComputeInfo();
  }
  if (!InfoShown) {
    TWaitCursorScope wait(Manager ? Manager->WaitCursor : nullptr);
    Execute();
  }
}

}  // namespace tarvel

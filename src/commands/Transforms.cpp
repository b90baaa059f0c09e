/*
 * Implements the translate, translate-to-origin, rotate and scale stack commands. Prepare, through
 * CommonPrepare, records the selection centre, one vertex copy set per mesh and the morph entries;
 * Execute then recomputes positions from those copies through MoveAll, passing a per-kind lambda
 * that blends the transform by each vertex's soft weight. CreateControls builds edits whose values
 * ControlChanged turns back into Offset, CentreOffset, Angles or Factors before re-running
 * Execute. Release drops the copies and nulls the control pointers, so later control events are
 * ignored. Each stream constructor must read fields in the order its Store writes them.
 */
#include "commands/Transforms.h"

#include <cmath>
#include <numbers>

#include "stack/CommandFields.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"

namespace tarvel {

namespace {

// Translation tests weight >= this, while rotation and scaling test weight > kRotateFull, so a
// vertex weighted 0.9995 moves fully but is rotated or scaled partially.
constexpr float kTranslateFull = 0.9999f;  // at least this weight moves fully
constexpr float kRotateFull = 0.999f;      // above this weight rotation and scaling are full

// Reads X, Y and Z in that order, the order WriteVec writes them; the field names passed are
// "<field>.x", "<field>.y" and "<field>.z".
TVec3s ReadVec(TObjectStream& s, std::string_view record, std::string_view field) {
  const std::string name(field);
  TVec3s v;
  v.X = s.ReadFiniteSingle(record, name + ".x");
  v.Y = s.ReadFiniteSingle(record, name + ".y");
  v.Z = s.ReadFiniteSingle(record, name + ".z");
  return v;
}

void WriteVec(TObjectStream& s, const TVec3s& v) {
  s.WriteSingle(v.X);
  s.WriteSingle(v.Y);
  s.WriteSingle(v.Z);
}

// Any index other than 0 or 1 selects Z.
float& Axis(TVec3s& v, int i) { return i == 0 ? v.X : i == 1 ? v.Y : v.Z; }
float Axis(const TVec3s& v, int i) { return i == 0 ? v.X : i == 1 ? v.Y : v.Z; }

TPoint3 ToPoint(const TVec3s& v) { return {v.X, v.Y, v.Z}; }

TVec3s Minus(const TVec3s& a, const TVec3s& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

// Narrows the double coordinates to float, so rotation and scaling are computed in single
// precision.
TVec3s Single(const TBaseVertex& p) {
  return {static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(p.Z)};
}

// Index of `control` among `fields`, or -1.
template <class T, std::size_t N>
int IndexOf(T* const (&fields)[N], const IParamControl* control) {
  // Null entries are skipped, so after Release nulls the pointers every control yields -1.
  for (std::size_t i = 0; i < N; ++i)
    if (fields[i] && static_cast<const IParamControl*>(fields[i]) == control)
      return static_cast<int>(i);
  return -1;
}

constexpr const char* kAxisLabels[3] = {"X:", "Y:", "Z:"};

// A "Reset" button: 60 x 20 at left 10.
IButton& ResetButton(IParamPanel& panel, int top, TStackCommand* tag,
                     const TChangeHandler& onChange) {
  IButton& b = panel.AddButton({10, top, 60, 20}, "Reset");
  b.Tag = tag;
  b.OnChange = onChange;
  return b;
}

}  // namespace

// Each block applies a right-handed rotation about one axis to the offset from the centre; for
// example, (1,0,0) about the origin with angles (0,0,90) becomes about (0,1,0), up to float
// rounding.
TVec3s RotatePoint(const TVec3s& p, const TVec3s& centre, const TVec3s& angles) {
  const float toRadians = static_cast<float>(std::numbers::pi / 180.0);
  float x = p.X - centre.X;
  float y = p.Y - centre.Y;
  float z = p.Z - centre.Z;
  {
    const float a = angles.X * toRadians;
    const float c = std::cos(a), s = std::sin(a);
    const float ny = y * c - z * s;
    const float nz = y * s + z * c;
    y = ny;
    z = nz;
  }
  {
    const float a = angles.Y * toRadians;
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c + z * s;
    const float nz = -x * s + z * c;
    x = nx;
    z = nz;
  }
  {
    const float a = angles.Z * toRadians;
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
  }
  return {x + centre.X, y + centre.Y, z + centre.Z};
}

// ---------------------------------------------------------------------------------------------
// Common

void TSCTrasform::CommonPrepare() {
  TMultiObjData* live = Live();
  // Cleared before the null check, so with no live object the later Execute finds nothing to move
  // and Centre stays at the origin.
  Backups.clear();
  MorphEntries.clear();
  Centre = {};
  if (!live) return;
  // The flags and shaped positions are brought up to date before the centre and copies are taken,
  // so all three are taken from the same state.
  live->UpdateVertexFlags();
  live->LinkShapedPositions();
  const TPoint3f c = live->SelectionCentre();
  Centre = {c.X, c.Y, c.Z};
  Backups = live->BackupSelection();
  MorphEntries = live->MorphInfoList();
}

void TSCTrasform::SetObject(const TSceneObject&) {
  // The caption is refreshed before Execute applies the transform.
  UpdateCaption();
  Execute();
}

void TSCTrasform::UpdateCaption() {
  // The manager, when set, is told so it can show the new caption.
  Caption = CaptionFormat;
  if (Manager) Manager->UpdateCommandLine(*this);
}

void TSCTrasform::Release() {
  // With no copies or morph entries left, a later Execute changes nothing.
  Backups.clear();
  MorphEntries.clear();
}

template <class TMove>
void TSCTrasform::MoveAll(TMove&& move) {
  // Scratch output reused for every vertex; only the coordinates `move` writes are copied out.
  TBaseVertex moved;
  // Morph entries first: they read the saved positions and the live vertex's weight.
  for (const auto& list : MorphEntries)
    for (TMTVertInfo& e : list->Items)
      if (move(e.Saved, *e.Vertex, moved)) {
        // Only the morph entry's position is written, and only when `move` returns true.
        e.Position->X = moved.X;
        e.Position->Y = moved.Y;
        e.Position->Z = moved.Z;
      }
  for (const auto& copy : Backups) {
    TObjData& mesh = *copy->Mesh;
    for (const TObjVertex& c : copy->Copies) {
      // Copies are matched to live vertices by index; a copy whose vertex is no longer found is
      // skipped.
      TObjVertex* v = mesh.Vertices.Find(c.Index);
      if (!v || !move(c, c, moved)) continue;
      v->SetX(moved.X);
      v->Y = moved.Y;
      v->Z = moved.Z;
    }
    // Runs once per mesh after all its vertices are written, so the groups see the final
    // positions.
    mesh.Groups.ForEach([](TGroup& g) {
      g.ApplyMorphTargets();
      g.Refresh();
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Translate

TSCTranslate::TSCTranslate(TObjectStream& s) : TSCTrasform(s) {
  // The base constructor has already read its own fields; these follow in the order Store writes
  // them.
  Offset = ReadVec(s, kClassName, "Offset");
  CaptionFormat = s.ReadString();
}

void TSCTranslate::Store(TObjectStream& s) const {
  TSCTrasform::Store(s);
  WriteVec(s, Offset);
  s.WriteString(CaptionFormat);
}

void TSCTranslate::Fields(ICommandFields& f) {
  f.Vector("offset", Offset.X, Offset.Y, Offset.Z);
  f.Field("caption-format", CaptionFormat);
}

void TSCTranslate::Execute() {
  const TVec3s offset = Offset;
  MoveAll([&](const TBaseVertex& p, const TObjVertex& flags, TBaseVertex& out) {
    // Offset is centre minus target, so subtracting it moves the centre to the target: centre
    // (2,0,0) and target (5,0,0) give Offset (-3,0,0), which adds 3 to X.
    if (flags.Selected || flags.SoftWeight >= kTranslateFull) {
      out.X = p.X - static_cast<double>(offset.X);
      out.Y = p.Y - static_cast<double>(offset.Y);
      out.Z = p.Z - static_cast<double>(offset.Z);
      return true;
    }
    // A weight of 0.5 moves a vertex half the offset; a weight of zero or less returns false, so
    // that vertex is not written at all.
    const float w = flags.SoftWeight;
    if (w <= 0) return false;
    out.X = p.X - static_cast<double>(offset.X * w);
    out.Y = p.Y - static_cast<double>(offset.Y * w);
    out.Z = p.Z - static_cast<double>(offset.Z * w);
    return true;
  });
}

void TSCTranslate::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  int column = 0;
  int top = 8;
  // The edits show the target position, not the offset; ControlChanged converts back.
  const TVec3s target = Minus(Centre, Offset);
  for (int i = 0; i < 3; ++i) {
    INumberEdit& e = CoordinateEdit(panel, 3, top, column, kAxisLabels[i], this, onChange);
    e.SetStep(SpinStep);
    e.SetValue(Axis(target, i));
    fields_[i] = &e;
    top = e.Bounds().Bottom() + 5;
  }
  reset_ = &ResetButton(panel, fields_[2]->Bounds().Bottom() + 6, this, onChange);
}

void TSCTranslate::DrawOverlay(IOverlayPainter& painter) {
  DrawCentreMarker(painter, ToPoint(Minus(Centre, Offset)));
}

void TSCTranslate::ControlChanged(IParamControl& sender) {
  if (!fields_[0]) return;
  // A blank edit returns without running Execute; any other sender, recognised or not, reaches
  // Execute.
  if (const int i = IndexOf(fields_, &sender); i >= 0) {
    if (fields_[i]->IsBlank()) return;
    // Offset = centre - typed target, the inverse of the value shown by CreateControls.
    Axis(Offset, i) = Axis(Centre, i) - static_cast<float>(fields_[i]->Value());
  } else if (&sender == reset_) {
    // A zero offset leaves the selection where it was, so the edits show the centre itself.
    Offset = {};
    for (int k = 0; k < 3; ++k) fields_[k]->SetValue(Axis(Centre, k));
  }
  Execute();
}

void TSCTranslate::Release() {
  TSCTrasform::Release();
  // Nulling fields_[0] makes ControlChanged a no-op from here on.
  fields_[0] = fields_[1] = fields_[2] = nullptr;
  reset_ = nullptr;
}

TSCTranslateToZero::TSCTranslateToZero(TStackMng* manager) : TSCTranslate(manager) {
  CaptionFormat = "Translate to 0,0,0";
}

void TSCTranslateToZero::Prepare() {
  CommonPrepare();
  // Target = Centre - Offset = 0, so the selection centre recorded by this Prepare lands on the
  // origin.
  Offset = Centre;
}

// ---------------------------------------------------------------------------------------------
// Rotate

TSCRotate::TSCRotate(TObjectStream& s) : TSCTrasform(s) {
  Angles = ReadVec(s, kClassName, "Angles");
  CentreOffset = ReadVec(s, kClassName, "CentreOffset");
  CaptionFormat = s.ReadString();
}

void TSCRotate::Store(TObjectStream& s) const {
  TSCTrasform::Store(s);
  WriteVec(s, Angles);
  WriteVec(s, CentreOffset);
  s.WriteString(CaptionFormat);
}

void TSCRotate::Fields(ICommandFields& f) {
  f.Vector("angles", Angles.X, Angles.Y, Angles.Z);
  f.Vector("centre-offset", CentreOffset.X, CentreOffset.Y, CentreOffset.Z);
  f.Field("caption-format", CaptionFormat);
}

void TSCRotate::Execute() {
  // CentreOffset is stored relative to the selection centre, so the rotation centre follows the
  // centre recorded by each Prepare.
  const TVec3s centre = Minus(Centre, CentreOffset);
  const TVec3s angles = Angles;
  MoveAll([&](const TBaseVertex& p, const TObjVertex& flags, TBaseVertex& out) {
    // Partial vertices get the angles scaled by their weight: 90 degrees at weight 0.5 rotates by
    // 45 degrees.
    const bool full = flags.Selected || flags.SoftWeight > kRotateFull;
    const float w = flags.SoftWeight;
    const TVec3s a = full ? angles : TVec3s{angles.X * w, angles.Y * w, angles.Z * w};
    const TVec3s r = RotatePoint(Single(p), centre, a);
    out.X = r.X;
    out.Y = r.Y;
    out.Z = r.Z;
    // Always true, so every copied vertex is rewritten, a weight of zero giving zero angles.
    return true;
  });
}

void TSCRotate::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  int column = 0;
  ILabel& centreLabel = panel.AddLabel(3, 3, "Rotation center");
  int top = centreLabel.Bounds().Bottom() + 5;
  const TVec3s centre = Minus(Centre, CentreOffset);
  for (int i = 0; i < 3; ++i) {
    INumberEdit& e = CoordinateEdit(panel, 3, top, column, kAxisLabels[i], this, onChange);
    e.SetValue(Axis(centre, i));
    centreFields_[i] = &e;
    top = e.Bounds().Bottom() + 5;
  }
  ILabel& rotationLabel = panel.AddLabel(3, centreFields_[2]->Bounds().Bottom() + 6, "Rotation");
  top = rotationLabel.Bounds().Bottom() + 5;
  constexpr const char* kAngleLabels[3] = {"X rot.:", "Y rot.:", "Z rot.:"};
  for (int i = 0; i < 3; ++i) {
    INumberEdit& e = CoordinateEdit(panel, 3, top, column, kAngleLabels[i], this, onChange);
    e.SetStep(1);
    e.SetValue(Axis(Angles, i));
    angleFields_[i] = &e;
    top = e.Bounds().Bottom() + 5;
  }
  reset_ = &ResetButton(panel, angleFields_[2]->Bounds().Bottom() + 6, this, onChange);
}

void TSCRotate::DrawOverlay(IOverlayPainter& painter) {
  DrawCentreMarker(painter, ToPoint(Minus(Centre, CentreOffset)));
}

void TSCRotate::ControlChanged(IParamControl& sender) {
  if (!centreFields_[0]) return;
  if (const int i = IndexOf(centreFields_, &sender); i >= 0) {
    if (centreFields_[i]->IsBlank()) return;
    // The typed rotation centre is kept as its distance from the selection centre.
    Axis(CentreOffset, i) = Axis(Centre, i) - static_cast<float>(centreFields_[i]->Value());
  } else if (const int j = IndexOf(angleFields_, &sender); j >= 0) {
    if (angleFields_[j]->IsBlank()) return;
    Axis(Angles, j) = static_cast<float>(angleFields_[j]->Value());
  } else if (&sender == reset_) {
    CentreOffset = {};
    Angles = {};
    for (int k = 0; k < 3; ++k) {
      centreFields_[k]->SetValue(Axis(Centre, k));
      angleFields_[k]->SetValue(0);
    }
  }
  Execute();
}

void TSCRotate::Release() {
  TSCTrasform::Release();
  for (int i = 0; i < 3; ++i) centreFields_[i] = angleFields_[i] = nullptr;
  reset_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Scale

TSCScale::TSCScale(TObjectStream& s) : TSCTrasform(s) {
  Factors = ReadVec(s, kClassName, "Factors");
  Uniform = s.ReadBool();
  CaptionFormat = s.ReadString();
}

void TSCScale::Store(TObjectStream& s) const {
  TSCTrasform::Store(s);
  WriteVec(s, Factors);
  s.WriteBool(Uniform);
  s.WriteString(CaptionFormat);
}

void TSCScale::Fields(ICommandFields& f) {
  f.Vector("factors", Factors.X, Factors.Y, Factors.Z);
  f.Field("uniform", Uniform);
  f.Field("caption-format", CaptionFormat);
}

void TSCScale::Execute() {
  const TVec3s c = Centre;
  const TVec3s f = Factors;
  MoveAll([&](const TBaseVertex& p, const TObjVertex& flags, TBaseVertex& out) {
    const bool full = flags.Selected || flags.SoftWeight > kRotateFull;
    const float w = flags.SoftWeight;
    // The factor is blended from 1 towards f: f = 3 at weight 0.5 gives (3 - 1) * 0.5 + 1 = 2, and
    // weight 0 gives 1, leaving the vertex in place.
    const TVec3s fw = full ? f : TVec3s{(f.X - 1) * w + 1, (f.Y - 1) * w + 1, (f.Z - 1) * w + 1};
    const TVec3s q = Single(p);
    out.X = c.X + (q.X - c.X) * fw.X;
    out.Y = c.Y + (q.Y - c.Y) * fw.Y;
    out.Z = c.Z + (q.Z - c.Z) * fw.Z;
    return true;
  });
}

void TSCScale::CreateControls(IParamPanel& panel, const TChangeHandler& onChange) {
  int column = 0;
  int top = 8;
  for (int i = 0; i < 3; ++i) {
    INumberEdit& e = CoordinateEdit(panel, 3, top, column, kAxisLabels[i], this, onChange);
    // Keeps typed factors between 0.0001 and 1000000.
    e.SetRange(0.0001, 1000000);
    e.SetValue(Axis(Factors, i));
    fields_[i] = &e;
    top = e.Bounds().Bottom() + 5;
  }
  // The box is widened to 100 after creation, and the reset button is placed below the widened
  // bounds.
  ICheckBox& lock = panel.AddCheckBox(5, fields_[2]->Bounds().Bottom() + 5, "lock");
  TRect lb = lock.Bounds();
  lb.Width = 100;
  lock.SetBounds(lb);
  lock.SetChecked(Uniform);
  lock.Tag = this;
  lock.OnChange = onChange;
  lock_ = &lock;
  reset_ = &ResetButton(panel, lb.Bottom() + 6, this, onChange);
}

void TSCScale::DrawOverlay(IOverlayPainter& painter) { DrawCentreMarker(painter, ToPoint(Centre)); }

void TSCScale::ControlChanged(IParamControl& sender) {
  if (!fields_[0]) return;
  if (const int i = IndexOf(fields_, &sender); i >= 0) {
    if (fields_[i]->IsBlank()) return;
    const float v = static_cast<float>(fields_[i]->Value());
    // When locked, the typed value becomes all three factors and the other two edits are updated
    // to show it.
    if (Uniform) {
      Factors = {v, v, v};
      for (int k = 0; k < 3; ++k)
        if (k != i) fields_[k]->SetValue(v);
    } else {
      Axis(Factors, i) = v;
    }
  } else if (&sender == lock_) {
    // Only the flag changes here; differing factors stay as they are until the next edit is typed.
    Uniform = lock_->Checked();
  } else if (&sender == reset_) {
    // Factors of 1 leave every vertex at its copied position.
    Factors = {1, 1, 1};
    for (int k = 0; k < 3; ++k) fields_[k]->SetValue(1);
  }
  Execute();
}

void TSCScale::Release() {
  TSCTrasform::Release();
  fields_[0] = fields_[1] = fields_[2] = nullptr;
  lock_ = nullptr;
  reset_ = nullptr;
}

}  // namespace tarvel

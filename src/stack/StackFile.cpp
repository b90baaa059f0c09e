/*
 * Reads and writes a stack as a binary object stream, and checks a stack it has read before
 * handing it on. GetStackRecord builds the TStackMng from the stream and resolves its target among
 * the registered ones. It then requires an initial command first and sane view settings in every
 * command that has a view. ReadStack adds that nothing may follow the record. Writing goes through
 * a TSafeFileWriter, which is committed only after the stream has been closed.
 */
#include "stack/StackFile.h"

#include <cmath>

#include "mesh/SafeFile.h"
#include "mesh/ViewModes.h"
#include "stack/SelectCommands.h"

namespace tarvel {

// Returns a phrase that completes "has ..." in the caller's message, or null when every option is
// in range; a FaceCulling above 1 is refused.
const char* WrongViewOption(const TViewOptions& o) {
  if (!InRange<TPickMode>(o.PickMode)) return "an unknown pick mode";
  if (!InRange<TCameraMode>(o.CameraMode)) return "an unknown camera mode";
  if (!InRange<TTrackingMode>(o.TrackingMode)) return "an unknown tracking mode";
  if (!InRange<TColourMode>(o.ColourMode)) return "an unknown colour mode";
  if (!InRange<TDisplayMode>(o.DisplayMode)) return "an unknown display mode";
  if (o.FaceCulling > 1) return "an unknown face culling setting";
  if (!InRange<TBackFaceMode>(o.BackFaceMode)) return "an unknown back-face setting";
  if (!InRange<TSide>(o.Side)) return "an unknown side";
  return nullptr;
}

namespace {

const char* WrongView(const TStatusInfo& info) {
  if (const char* wrong = WrongViewOption(info.Options)) return wrong;
  // std::isfinite rejects both NaN and infinity, so either one in any of the three points fails
  // the view.
  for (const TPoint3& p : {info.CameraPosition, info.LightPosition, info.TargetPosition})
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z))
      return "a camera or light position that is not a number";
  return nullptr;
}

}  // namespace

void CheckAtEnd(TObjectStream& s) {
  const std::int64_t left = s.BytesLeft();
  if (left > 0) s.Fail(std::to_string(left) + " bytes of unknown data follow the last object");
}

std::unique_ptr<TStackMng> GetStackRecord(TObjectStream& s) {
  // Every failure below is reported at this start of the record, not where the stream now stands.
  const std::int64_t at = s.Position();
  s.GetHeader(ClassOf<TStackMng>());
  auto stack = std::make_unique<TStackMng>(s);
  stack->Target = FindStackTarget(stack->TargetId);
  if (!stack->Target)
    s.FailAt(at, "the stack is of target " + std::to_string(stack->TargetId) +
                     ", which this program does not know");
  const TStackCommand* first = stack->Command(0);
  if (!first) s.FailAt(at, "the stack has no commands, not even the initial one");
  if (!dynamic_cast<const TSCInit*>(first))
    s.FailAt(at, "the stack's first command is not the initial command");
  // Commands without a StatusInfo carry no view and are skipped.
  for (std::int32_t i = 0; i < stack->Count(); ++i) {
    const TStatusInfo* info = stack->Command(i)->StatusInfo.get();
    if (!info) continue;
    if (const char* wrong = WrongView(*info))
      s.FailAt(at, "the view of command " + std::to_string(i) + " has " + wrong);
  }
  return stack;
}

std::unique_ptr<TStackMng> ReadStack(TObjectStream& s) {
  auto stack = GetStackRecord(s);
  CheckAtEnd(s);
  return stack;
}

std::unique_ptr<TStackMng> ReadStackFile(const std::string& fileName, IProgress* progress) {
  TObjectStream s(fileName, TObjectStream::TFileMode::Read);
  s.SetProgress(progress);
  return ReadStack(s);
}

void WriteStackFile(const std::string& fileName, const TStackMng& stack, IProgress* progress) {
  TSafeFileWriter out(fileName);
  {
    TObjectStream s(out);
    s.SetProgress(progress);
    s.Put(stack);
    s.Close();
  }
  out.Commit();
}

}  // namespace tarvel

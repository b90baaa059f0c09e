/*
 * Checks the commands of a loaded stack against the figures loaded now and turns what they cannot
 * find into warning text. TObjectCheck walks one command's fields in order and keeps the mesh and
 * group it has reached, so later names and vertex numbers are looked up inside them; TFiniteCheck
 * keeps the first field that is not a finite number. CheckCommandObjects and NonFiniteNumbers run
 * these walkers over commands, and ReportLoadProblems runs both over the stack, setting each list
 * line's tool tip and red caption and showing one combined warning.
 */
#include "stack/LoadCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "mesh/FileCheck.h"

#include "stack/CommandFields.h"
#include "stack/MultiObjData.h"
#include "stack/StackCommand.h"
#include "stack/StackController.h"
#include "stack/StackMng.h"
#include "stack/StatusInfo.h"

namespace tarvel {

namespace {

// Looks at the names and vertex numbers of a command's fields, in the order it walks them: a
// mesh, then what lies in it.
class TObjectCheck : public ICommandFields {
 public:
  // The live meshes, the kind text and the problem record are held by reference, so all three must
  // outlive the walk.
  TObjectCheck(const TMultiObjData& live, const std::string& kind, TCommandProblems& out)
      : live_(live), kind_(kind), out_(out) {}

  bool Reading() const override { return false; }
  void Field(const char* key, std::int32_t& value) override {
    const std::string k = key;
    // The vertex check below reads meshIndex_, so it works only when a command walks "mesh" before
    // "vertex"; with no "mesh" seen, the index stays -1 and mesh 0 is used.
    if (k == "mesh") meshIndex_ = value;
    // Negative vertex numbers are not counted. A number equal to the mesh's vertex count is
    // already beyond it, because numbers start at 0.
    if (k == "vertex" && value >= 0) {
      const TObjData* mesh = live_.Mesh(meshIndex_ < 0 ? 0 : meshIndex_);
      if (!mesh || value >= mesh->Vertices.Count()) ++out_.VerticesBeyond;
    }
  }
  void Field(const char*, float&) override {}
  void Field(const char*, double&) override {}
  void Field(const char*, bool&) override {}
  void Field(const char* key, std::string& value) override {
    // An empty name is no object the command was given.
    if (value.empty()) return;
    const std::string k = key;
    if (k == "mesh" || k == "base-mesh") {
      mesh_ = live_.MeshByName(value);
      // A new mesh drops the group found in the previous one, so a later material or target is not
      // looked up in the wrong mesh.
      group_ = nullptr;
      if (!mesh_) Missing(value, "mesh");
      meshMissing_ = !mesh_;
    } else if (k == "group" || k == "base-group") {
      // Once the named mesh is missing, its group, material and target are skipped, so one missing
      // mesh gives one line rather than one per field.
      if (meshMissing_) return;
      group_ = Mesh() ? Mesh()->GroupByName(value) : nullptr;
      if (!group_) Missing(value, "group");
    } else if (k == "material") {
      if (meshMissing_) return;
      // A material is looked for among the entries of the group found last, or else among the
      // mesh's own materials. The message text says which of the two was searched.
      const bool found = group_ ? group_->EntryByName(value) != nullptr
                                : Mesh() && Mesh()->MaterialByName(value) != nullptr;
      if (!found) Missing(value, group_ ? "material in the group" : "material");
    } else if (k == "target") {
      // A morph target is looked for only inside a group that was found, so no group means no
      // target check.
      if (meshMissing_ || !group_) return;
      if (!group_->MorphTargetByName(value)) Missing(value, "morph target");
    }
  }
  void Vector(const char*, float&, float&, float&) override {}
  void Choice(const char*, std::int32_t&, std::span<const char* const>) override {}

 private:
  // With no mesh named, names are looked up in mesh 0.
  const TObjData* Mesh() const { return mesh_ ? mesh_ : live_.Mesh(0); }
  void Missing(const std::string& name, const char* what) {
    out_.Missing.push_back(kind_ + " \"" + name + "\": no such " + what);
  }

  const TMultiObjData& live_;
  const std::string& kind_;
  TCommandProblems& out_;
  const TObjData* mesh_ = nullptr;
  const TGroup* group_ = nullptr;
  bool meshMissing_ = false;
  std::int32_t meshIndex_ = -1;
};

// Finds the first field that is not a finite number.
class TFiniteCheck : public ICommandFields {
 public:
  bool Reading() const override { return false; }
  void Field(const char*, std::int32_t&) override {}
  void Field(const char* key, float& v) override { Check(key, std::isfinite(v)); }
  void Field(const char* key, double& v) override { Check(key, std::isfinite(v)); }
  void Field(const char*, bool&) override {}
  void Field(const char*, std::string&) override {}
  void Vector(const char* key, float& x, float& y, float& z) override {
    Check(key, std::isfinite(x) && std::isfinite(y) && std::isfinite(z));
  }
  void Choice(const char*, std::int32_t&, std::span<const char* const>) override {}
  void Check(const char* key, bool finite) {
    // Only the first bad key is kept, so the report names one field per command.
    if (!finite && Bad.empty()) Bad = key;
  }
  std::string Bad;
};

bool Finite(const TPoint3& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

std::string VerticesBeyondText(int count) {
  return count == 1 ? "1 vertex number lies beyond the figure's vertices"
                    : std::to_string(count) + " vertex numbers lie beyond the figure's vertices";
}

}  // namespace

std::vector<TNonFiniteNumber> NonFiniteNumbers(const TStackMng& stack, int first) {
  std::vector<TNonFiniteNumber> found;
  // A negative first is treated as 0.
  for (std::int32_t i = std::max(first, 0); i < stack.Count(); ++i) {
    TStackCommand& c = *stack.Command(i);
    TFiniteCheck check;
    c.Fields(check);
    // The view's camera, light and target positions are checked too and reported under the key
    // "view" when any of them is not finite.
    if (const TStatusInfo* view = c.StatusInfo.get())
      check.Check("view", Finite(view->CameraPosition) && Finite(view->LightPosition) &&
                              Finite(view->TargetPosition));
    if (!check.Bad.empty())
      found.push_back({i, "command " + std::to_string(i) + " \"" + PrintableText(c.PlainCaption()) +
                              "\": " + check.Bad + " is not a finite number"});
  }
  return found;
}

TCommandProblems CheckCommandObjects(TStackCommand& command, const TMultiObjData& live,
                                     const std::string& kind) {
  TCommandProblems problems;
  TObjectCheck check(live, kind, problems);
  command.Fields(check);
  std::string& text = problems.Text;
  // Missing objects come first, one per line, then a single line counting the vertex numbers
  // beyond the mesh, prefixed with kind.
  for (const std::string& m : problems.Missing) {
    if (!text.empty()) text += '\n';
    text += m;
  }
  if (problems.VerticesBeyond > 0) {
    if (!text.empty()) text += '\n';
    text += kind;
    text += ": ";
    text += VerticesBeyondText(problems.VerticesBeyond);
  }
  return problems;
}

std::string LoadWarningText(const std::vector<TCommandProblems>& problems) {
  int commands = 0;
  int beyond = 0;
  std::string lines;
  for (const TCommandProblems& p : problems) {
    // commands counts the commands that miss at least one object, not the objects themselves. For
    // example, a command missing 2 objects and one with only 3 vertices beyond give a count of 1,
    // two listed lines, and then "3 vertex numbers lie beyond the figure's vertices."
    commands += p.Missing.empty() ? 0 : 1;
    beyond += p.VerticesBeyond;
    for (const std::string& m : p.Missing) {
      lines += '\n';
      lines += m;
    }
  }
  // The header from MissingObjects appears only when some object is missing; each missing line
  // follows it after its own newline.
  std::string text = commands > 0 ? filetexts::MissingObjects(commands) + lines : std::string();
  if (beyond > 0) {
    if (!text.empty()) text += '\n';
    text += VerticesBeyondText(beyond);
    text += '.';
  }
  return text;
}

}  // namespace tarvel

namespace tarvel {

std::string TStackController::NonFiniteWarning(const std::string& fileName, int first) const {
  const std::vector<TNonFiniteNumber> found = NonFiniteNumbers(*stack_, first);
  if (found.empty()) return {};
  const std::size_t n = found.size();
  std::string text =
      PrintableText(fileName) + ": " +
      (n == 1 ? std::string("1 command holds") : std::to_string(n) + " commands hold") +
      " a number that is not finite. The work is kept as it was stored; give " +
      (n == 1 ? "it" : "them") + " a number again.";
  for (const TNonFiniteNumber& f : found) {
    text += '\n';
    text += f.Text;
  }
  return text;
}

void TStackController::ReportLoadProblems(const std::string& fileName, int first) {
  std::vector<TCommandProblems> all;
  for (std::int32_t i = std::max(first, 1); i < stack_->Count(); ++i) {
    TStackCommand& command = *stack_->Command(i);
    TCommandProblems p = CheckCommandObjects(command, *live_, StepName(command));
    // A kind that names its object in a field of its own still shows it missing in red.
    if (p.Missing.empty() && command.Caption.starts_with("<c:Red>")) {
      p.Missing.push_back(StepName(command) + ": its object is missing");
      p.Text = p.Missing.back() + (p.Text.empty() ? "" : "\n" + p.Text);
    }
    // Every checked line gets its tool tip set, so an empty Text replaces any earlier tool tip.
    window_.ListSetToolTip(i, p.Text);
    // A line whose vertex is beyond the figure shows it in red before it is first replayed.
    if (p.VerticesBeyond > 0 && p.Missing.empty())
      window_.ListSetText(i, "<c:Red>" + command.PlainCaption() + "<c:Black>");
    all.push_back(std::move(p));
  }
  std::string warning = LoadWarningText(all);
  if (const std::string numbers = NonFiniteWarning(fileName, first); !numbers.empty())
    warning += (warning.empty() ? "" : "\n\n") + numbers;
  if (!warning.empty()) window_.ShowWarning(warning);
}

}  // namespace tarvel

// Shared by the stack file and project file tests: a controller over the small figure with
// fixed Ids, a stack holding one command of every kind, and what "nothing changed" means.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "TestSupport.h"
#include "commands/Brush.h"
#include "commands/Kinds.h"
#include "commands/Organic.h"
#include "commands/Sculpt.h"
#include "commands/SoftSelection.h"
#include "commands/Specular.h"
#include "commands/Transforms.h"
#include "commands/UseMorphTarget.h"
#include "stack/EditStateFixture.h"
#include "stack/FakeWindow.h"
#include "stack/SelectCommands.h"
#include "stack/StackController.h"

namespace tarvel::test {

inline std::vector<std::uint8_t> FileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes with the first copy of `sentinel`'s bytes replaced by `value`'s.
template <class T>
std::vector<std::uint8_t> WithValue(std::vector<std::uint8_t> bytes, T sentinel, T value) {
  std::uint8_t from[sizeof(T)], to[sizeof(T)];
  std::memcpy(from, &sentinel, sizeof from);
  std::memcpy(to, &value, sizeof to);
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(from), std::end(from));
  EXPECT_NE(at, bytes.end()) << "sentinel " << sentinel << " not found";
  if (at != bytes.end()) std::copy(std::begin(to), std::end(to), at);
  return bytes;
}

inline void WriteFileBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                           std::size_t count) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
}

inline std::string DataFile(const std::string& name) {
  return std::string(TARVEL_TEST_DATA_DIR) + "/" + name;
}

// Set TARVEL_UPDATE_GOLDEN=1 to write the committed files instead of comparing with them.
inline bool UpdatingGolden() {
  const char* v = std::getenv("TARVEL_UPDATE_GOLDEN");
  return v && *v && std::string(v) != "0";
}

// The command kinds of the golden every_kind.stk, by stream id: the kinds of the stack file's
// first layout.
inline const std::set<std::uint16_t>& FirstLayoutKinds() {
  static const std::set<std::uint16_t> kinds = {
      6001, 6003, 6004, 6005, 6006, 6007, 6008, 6009, 6010, 6011, 6012, 6013, 6014, 6015,
      6016, 6017, 6018, 6019, 6020, 6021, 6022, 6023, 6024, 6025, 6026, 6030, 6031, 6032};
  return kinds;
}

// Every command kind a stack file can hold, by stream id: the initial command and the table's.
inline std::set<std::uint16_t> EveryCommandKind() {
  std::set<std::uint16_t> kinds = {TSCInit::kStreamId};
  for (const TKindInfo& k : CommandKinds()) kinds.insert(k.StreamId);
  return kinds;
}

// The figure of EditStateFixture.h with Ids fixed, so that stored bytes do not depend on
// chance, and a morph target "raise" on the hat.
inline TObjData& AddFixedFigure(TMultiObjData& state, const TTempDir& dir,
                                const std::string& name = "figure",
                                const std::string& text = kFigure) {
  TObjData& mesh = AddMesh(state, dir, text, name);
  mesh.Id = 7 + state.MeshCount();
  mesh.FileName = name + ".obj";
  for (std::int32_t g = 0; g < mesh.Groups.Count(); ++g) {
    TGroup& group = *mesh.Groups[g];
    for (std::int32_t e = 0; e < group.GroupMats.Count(); ++e)
      group.GroupMats[e]->Id = 100 * (g + 1) + e;
  }
  if (TGroup* hat = mesh.GroupByName("hat")) {
    auto target = std::make_unique<TMorphTarget>(hat);
    target->Name = "raise";
    target->Id = 4242;
    for (const TGroupVertex& e : hat->Vertices) {
      TBaseVertex p = e.Shaped;
      p.Y += 0.5;
      target->Positions.Add(p);
    }
    hat->MorphTargets.Add(std::move(target));
  }
  return mesh;
}

class StackFileFixture : public ::testing::Test {
 protected:
  StackFileFixture() : controller_(window_) { AddFixedFigure(controller_.Live(), dir_); }

  static const TStackTarget& Target() { return *FindStackTarget(1); }
  TObjData& Mesh() { return *controller_.Live().Mesh(0); }
  TStackMng& Stack() { return *controller_.Stack(); }

  template <class T = TStackCommand>
  T& Add(std::int32_t commandId, const TSceneChoice& choice = {}) {
    controller_.AddCommand(*Target().FindDescriptor(commandId), choice);
    auto* command = dynamic_cast<T*>(controller_.SelectedCommand());
    EXPECT_NE(command, nullptr) << "command " << commandId;
    return *command;
  }

  // The object a command of the kind is given in the stacks of many kinds: where kinds of one
  // object differ, each its own one.
  TSceneChoice ObjectsFor(const TKindInfo& kind) {
    TObjData& mesh = Mesh();
    TGroup* left = mesh.GroupByName("left");
    TGroup* hat = mesh.GroupByName("hat");
    switch (kind.CommandId) {
      case 1:
        return {.Group = mesh.GroupByName("right")};
      case 2:
        return {.Group = left};
      case 4:
        return {.Material = mesh.MaterialByName("cloth")};
      case 6:
        return {.Entry = left->EntryByName("skin")};
      default:
        return {.Group = hat,
                .Material = mesh.MaterialByName("skin"),
                .Entry = left->EntryByName("cloth"),
                .MorphTarget = hat->MorphTargets[0]};
    }
  }

  // Parameters a new command does not start with, for the kinds that have some.
  void GiveParameters(TStackCommand& c) {
    TObjData& mesh = Mesh();
    if (auto* soft = dynamic_cast<TSCSoftSelection*>(&c)) {
      controller_.PickVertex(mesh.Vertices[4]);
      soft->Fallout = 1.5f;
      soft->Pinch = 0.25f;
      soft->Surface = true;
    } else if (dynamic_cast<TSCSelectSurface*>(&c)) {
      controller_.PickVertex(mesh.Vertices[9]);
    } else if (dynamic_cast<TSCTranslateToZero*>(&c)) {
    } else if (auto* translate = dynamic_cast<TSCTranslate*>(&c)) {
      translate->Offset = {0.25f, -1.5f, 3};
    } else if (auto* rotate = dynamic_cast<TSCRotate*>(&c)) {
      rotate->Angles = {10, 20, 30};
      rotate->CentreOffset = {0.5f, 0, -0.5f};
    } else if (auto* scale = dynamic_cast<TSCScale*>(&c)) {
      scale->Factors = {2, 2, 2};
      scale->Uniform = true;
    } else if (auto* morph = dynamic_cast<TSCUseMorphTarget*>(&c)) {
      morph->DialValue = 0.75f;
    } else if (auto* mirror = dynamic_cast<TSCSpecular*>(&c)) {
      mirror->Mode = TSCSpecular::kResetLeft;
      mirror->Precision = 0.001f;
    } else if (auto* inflate = dynamic_cast<TSCInflate*>(&c)) {
      inflate->Distance = 0.125;
    } else if (auto* smooth = dynamic_cast<TSCSmooth*>(&c)) {
      smooth->Iterations = 3;
      smooth->Strength = 0.75;
    } else if (auto* brush = dynamic_cast<TSCBrush*>(&c)) {
      const TObjVertex& a = mesh.Vertices[0];
      const TObjVertex& b = mesh.Vertices[mesh.Vertices.Count() - 1];
      const double from[3] = {a.X, a.Y, a.Z}, to[3] = {b.X, b.Y, b.Z};
      brush->NewRadius = 0.75;
      brush->NewStrength = 0.125;
      brush->AddStroke(from, to);
      brush->NewTool = TBrushTool::Grab;
      brush->NewSymmetry = true;
      brush->AddStroke(to, from);
      brush->Amount = 0.5;
      brush->Execute();
    } else if (auto* sculpt = dynamic_cast<TSCUseSculpt*>(&c)) {
      std::string lines;
      for (const TObjVertex& v : mesh.Vertices)
        lines += "v " + std::to_string(v.X + 0.25) + " " + std::to_string(v.Y) + " " +
                 std::to_string(v.Z * 2) + "\n";
      EXPECT_TRUE(sculpt->SetFile(dir_.Write("sculpt.obj", lines)));
    }
  }

  // A new stack holding one command of each kind of the table that `take` accepts, in table
  // order, each with its object and parameters; the last line current.
  void BuildStackOfKinds(const std::function<bool(const TKindInfo&)>& take) {
    controller_.NewStack(Target());
    for (const TKindInfo& k : CommandKinds())
      if (take(k)) GiveParameters(Add(k.CommandId, ObjectsFor(k)));
  }
  // One command of every kind of the table.
  void BuildEveryKindStack() {
    BuildStackOfKinds([](const TKindInfo&) { return true; });
  }
  // The kinds of the golden every_kind.stk (and figure_with_stack.vnx), which were written
  // before the organic modifiers came.
  void BuildFirstLayoutStack() {
    BuildStackOfKinds([](const TKindInfo& k) { return FirstLayoutKinds().contains(k.StreamId); });
  }

  // Everything of the current work that a failed load must leave alone.
  struct TWork {
    std::vector<std::uint8_t> Live;
    std::vector<std::uint8_t> Stack;
    std::vector<std::uint8_t> Pristine;
    std::vector<std::string> Lines;
    int Current = -1;
    int Selected = -1;
    bool Modified = false;
    bool operator==(const TWork&) const = default;
  };
  TWork Work() const {
    TWork w;
    w.Live = StoredBytes(controller_.Live());
    if (TStackMng* stack = controller_.Stack()) {
      w.Stack = StoredBytes(*stack);
      w.Pristine = StoredBytes(*stack->Pristine);
    }
    w.Lines = window_.Lines;
    w.Current = controller_.CurrentLine();
    w.Selected = controller_.SelectedLine();
    w.Modified = controller_.Modified();
    return w;
  }

  TTempDir dir_;
  TFakeWindow window_;
  TStackController controller_;
};

}  // namespace tarvel::test

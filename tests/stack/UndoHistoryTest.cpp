// Undo and redo through the real controller and the program's own command kinds.
#include "stack/UndoHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "stack/EditStateFixture.h"
#include "stack/FakeWindow.h"
#include "stack/StackController.h"

namespace tarvel {
namespace {

using test::AddMesh;
using test::kFigure;
using test::kHat;
using test::kRight;
using test::TFakeWindow;
using test::TTempDir;

constexpr std::int32_t kSelectGroup = 1;
constexpr std::int32_t kSelectAll = 7;
constexpr std::int32_t kSoftSelection = 10;
constexpr std::int32_t kTranslate = 101;
constexpr std::int32_t kRotate = 102;

// The stack's stored bytes with every view snapshot left out.
std::vector<std::uint8_t> StackBytes(TStackMng& stack) {
  std::vector<std::unique_ptr<TStatusInfo>> views;
  for (std::int32_t i = 0; i < stack.Count(); ++i)
    views.push_back(std::move(stack.Command(i)->StatusInfo));
  TObjectStream s;
  s.Put(stack);
  for (std::int32_t i = 0; i < stack.Count(); ++i)
    stack.Command(i)->StatusInfo = std::move(views[static_cast<std::size_t>(i)]);
  return s.TakeBytes();
}

class UndoHistoryTest : public ::testing::Test {
 protected:
  UndoHistoryTest() : controller_(window_) { AddMesh(controller_.Live(), dir_, kFigure); }

  static const TStackTarget& Target() { return *FindStackTarget(1); }
  static const TCommandDescriptor& Descriptor(std::int32_t id) {
    return *Target().FindDescriptor(id);
  }
  TObjData& Mesh() { return *controller_.Live().Mesh(0); }
  TStackMng& Stack() { return *controller_.Stack(); }
  std::vector<test::TFakeNumberEdit*> Edits() { return window_.Params.Edits(); }

  // 0 initial, 1 select right, 2 translate by x 0.5, 3 select hat, 4 rotate; line 4 current.
  void FourLines() {
    controller_.NewStack(Target());
    controller_.AddCommand(Descriptor(kSelectGroup), {.Group = Mesh().Groups[kRight]});
    controller_.AddCommand(Descriptor(kTranslate));
    Edits()[0]->Type(0.5);
    controller_.AddCommand(Descriptor(kSelectGroup), {.Group = Mesh().Groups[kHat]});
    controller_.AddCommand(Descriptor(kRotate));
  }

  struct TSnapshot {
    std::vector<std::uint8_t> Bytes;
    int Line;
    std::vector<std::string> Lines;
    double X0;  // where vertex 0 (moved by the translate) is
  };
  TSnapshot Now() {
    return {StackBytes(Stack()), controller_.CurrentLine(), window_.Lines, Mesh().Vertices[0].X};
  }
  void ExpectSame(const TSnapshot& a, const TSnapshot& b) {
    EXPECT_TRUE(a.Bytes == b.Bytes);
    EXPECT_EQ(a.Line, b.Line);
    EXPECT_EQ(a.Lines, b.Lines);
    EXPECT_EQ(a.X0, b.X0);
    EXPECT_EQ(window_.SelectedLine, b.Line);
  }

  TTempDir dir_;
  TFakeWindow window_;
  TStackController controller_;
};

// Every kind of step: undo gives back the stored bytes and the line that was current, and the
// state replayed to it; redo the bytes and line after the step.
TEST_F(UndoHistoryTest, UndoAndRedoGiveBackEveryKindOfStep) {
  struct TStep {
    const char* Name;
    const char* UndoText;
    int Line;  // made current before the step: the line undoing gives back
    std::function<void()> Run;
  };
  const TStep steps[] = {
      {"append", "Undo Translate", 4, [&] { controller_.AddCommand(Descriptor(kTranslate)); }},
      {"insert", "Undo Select all", 1,
       [&] {
         window_.AddModeAnswers = {TAddMode::Insert};
         controller_.AddCommand(Descriptor(kSelectAll));
       }},
      {"delete", "Undo Delete command", 2,
       [&] {
         window_.WarningAnswers = {true};
         controller_.DeleteCommand(2);
       }},
      {"delete another line", "Undo Delete command", 4,
       [&] {
         window_.WarningAnswers = {true};
         controller_.DeleteCommand(1);
       }},
      {"move up", "Undo Move command", 3, [&] { controller_.MoveCommand(3, -1); }},
      {"move down", "Undo Move command", 1, [&] { controller_.MoveCommand(2, 1); }},
      {"duplicate", "Undo Duplicate command", 3, [&] { controller_.DuplicateCommand(2); }},
      {"parameter edit", "Undo Translate", 2,
       [&] {
         Edits()[0]->Type(0.75);
         Edits()[0]->Type(0.25);
       }},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    FourLines();
    controller_.MakeCurrent(step.Line == 4 ? 3 : 4);
    controller_.MakeCurrent(step.Line);
    const TSnapshot before = Now();
    step.Run();
    const TSnapshot after = Now();
    EXPECT_FALSE(after.Bytes == before.Bytes);
    EXPECT_EQ(controller_.UndoText(), step.UndoText);
    EXPECT_TRUE(controller_.Modified());

    controller_.Undo();
    ExpectSame(Now(), before);
    EXPECT_EQ(controller_.RedoText(), std::string("Redo ") + (step.UndoText + 5));
    controller_.Redo();
    ExpectSame(Now(), after);
    controller_.Undo();
    ExpectSame(Now(), before);

    window_.WarningAnswers = {true};
    ASSERT_TRUE(controller_.ClearStack());
  }
}

// Walking the whole history back gives the stack as it was made, step by step.
TEST_F(UndoHistoryTest, WalkingBackAndForthPassesThroughEveryState) {
  controller_.NewStack(Target());
  std::vector<TSnapshot> states{Now()};
  controller_.AddCommand(Descriptor(kSelectGroup), {.Group = Mesh().Groups[kRight]});
  states.push_back(Now());
  controller_.AddCommand(Descriptor(kTranslate));
  states.push_back(Now());
  Edits()[0]->Type(0.5);
  Edits()[0]->Type(0.6);  // the same control: one step with the edit before
  states.push_back(Now());
  controller_.DuplicateCommand(2);
  states.push_back(Now());
  Edits()[2]->Type(-1);
  states.push_back(Now());

  EXPECT_EQ(controller_.History().StateCount(), states.size());
  for (std::size_t k = states.size() - 1; k > 0; --k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(controller_.CanUndo());
    controller_.Undo();
    ExpectSame(Now(), states[k - 1]);
  }
  EXPECT_FALSE(controller_.CanUndo());
  EXPECT_EQ(controller_.UndoText(), "Nothing to undo");
  for (std::size_t k = 1; k < states.size(); ++k) {
    controller_.Redo();
    ExpectSame(Now(), states[k]);
  }
  EXPECT_EQ(controller_.RedoText(), "Nothing to redo");
}

// The edits of one control merge until another action; a new step drops what could be redone.
TEST_F(UndoHistoryTest, EditsOfOneControlMergeUntilAnotherAction) {
  FourLines();
  controller_.MakeCurrent(2);
  const TSnapshot start = Now();
  Edits()[0]->Type(1);
  Edits()[0]->Type(2);
  const TSnapshot two = Now();
  controller_.MakeCurrent(1);  // another action ends the run of edits
  controller_.MakeCurrent(2);
  Edits()[0]->Type(3);
  controller_.Undo();
  ExpectSame(Now(), two);
  controller_.Undo();
  ExpectSame(Now(), start);

  // An edit that sets the value the command already has is no step.
  Edits()[0]->Type(0.5);
  ExpectSame(Now(), start);
  EXPECT_EQ(controller_.RedoText(), "Nothing to redo");
  EXPECT_EQ(controller_.UndoText(), "Undo Rotate");
}

// A picked vertex is a step of the command that took it.
TEST_F(UndoHistoryTest, PickedVertexIsAStep) {
  controller_.NewStack(Target());
  controller_.AddCommand(Descriptor(kSoftSelection));
  const TSnapshot before = Now();
  ASSERT_TRUE(controller_.PickVertex(Mesh().Vertices[5]));
  EXPECT_FALSE(Now().Bytes == before.Bytes);
  EXPECT_EQ(controller_.UndoText(), "Undo Soft selection");
  controller_.Undo();
  ExpectSame(Now(), before);
}

// Each of these starts a new history: nothing to undo afterwards.
TEST_F(UndoHistoryTest, HistoryStartsAgainAfterGoalsFilesAndOutsideChanges) {
  const std::string stackFile = (dir_.Path() / "s.stk").string();
  const std::string projectFile = (dir_.Path() / "p.vnx").string();
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"goal kept",
       [&] {
         window_.MorphNameAnswers = {std::string("a"), std::string("b")};
         window_.WarningAnswers = {false};
         controller_.RunGoal(0);
       }},
      {"load stack",
       [&] {
         ASSERT_TRUE(controller_.SaveStack(stackFile));
         window_.YesNoCancelAnswers = {TAnswer::Yes};
         ASSERT_TRUE(controller_.LoadStack(stackFile));
       }},
      {"merge stack",
       [&] {
         ASSERT_TRUE(controller_.SaveStack(stackFile));
         window_.YesNoCancelAnswers = {TAnswer::No};
         ASSERT_TRUE(controller_.LoadStack(stackFile));
       }},
      {"load project",
       [&] {
         ASSERT_TRUE(controller_.SaveProject(projectFile));
         ASSERT_TRUE(controller_.LoadProject(projectFile));
       }},
      {"outside change", [&] { controller_.StartHistory(); }},
      {"clear stack",
       [&] {
         window_.WarningAnswers = {true};
         ASSERT_TRUE(controller_.ClearStack());
       }},
      {"new project", [&] { controller_.NewProject(); }},
  };
  for (const auto& [name, action] : actions) {
    SCOPED_TRACE(name);
    if (controller_.Live().MeshCount() == 0) AddMesh(controller_.Live(), dir_, kFigure);
    if (!controller_.Stack()) controller_.NewStack(Target());
    controller_.MakeCurrent(Stack().Count() - 1);
    controller_.AddCommand(Descriptor(kSelectGroup), {.Group = Mesh().Groups[kRight]});
    controller_.AddCommand(Descriptor(kTranslate));
    Edits()[0]->Type(0.5);
    ASSERT_TRUE(controller_.CanUndo());
    action();
    EXPECT_FALSE(controller_.CanUndo());
    EXPECT_FALSE(controller_.CanRedo());
    EXPECT_EQ(controller_.UndoText(), "Nothing to undo");
    controller_.Undo();  // changes nothing
    EXPECT_FALSE(controller_.CanRedo());
  }
}

// Lines move and copy within the commands after line 0, and the move replays.
TEST_F(UndoHistoryTest, MovingAndDuplicatingKeepLineZeroAndReplay) {
  FourLines();
  EXPECT_FALSE(controller_.MoveCommand(1, -1));
  EXPECT_FALSE(controller_.MoveCommand(4, 1));
  EXPECT_FALSE(controller_.DuplicateCommand(0));
  // Vertex 0 starts at x -1; the translate moves the selection of right along x.
  const double moved = Mesh().Vertices[0].X + 1;
  EXPECT_NE(moved, 0);
  // The translate before the selection of right moves nothing: nothing was selected.
  ASSERT_TRUE(controller_.MoveCommand(2, -1));
  EXPECT_EQ(controller_.CurrentLine(), 1);
  controller_.MakeCurrent(4);
  EXPECT_EQ(Mesh().Vertices[0].X, -1);
  // Twice the translate moves twice as far.
  ASSERT_TRUE(controller_.MoveCommand(1, 1));
  ASSERT_TRUE(controller_.DuplicateCommand(2));
  EXPECT_EQ(controller_.CurrentLine(), 3);
  EXPECT_EQ(Stack().Count(), 6);
  EXPECT_EQ(Mesh().Vertices[0].X, -1 + 2 * moved);
}

// The history keeps one copy of a command that its steps did not change.
TEST_F(UndoHistoryTest, UnchangedCommandsAreShared) {
  FourLines();
  controller_.MakeCurrent(2);
  const std::size_t first = controller_.History().StateCount();
  for (int i = 0; i < 20; ++i) Edits()[i % 3]->Type(i);
  TUndoHistory& h = controller_.History();
  const std::size_t bytes = h.Bytes();
  ASSERT_EQ(h.StateCount(), first + 20);
  for (std::size_t k = first; k < h.StateCount(); ++k) {
    SCOPED_TRACE(k);
    const TUndoHistory::TState& before = h.State(k - 1);
    const TUndoHistory::TState& after = h.State(k);
    ASSERT_EQ(after.Commands.size(), 5u);
    for (std::size_t line = 0; line < 5; ++line) {
      EXPECT_EQ(after.Commands[line].Serial, before.Commands[line].Serial);
      EXPECT_EQ(after.Commands[line].Bytes == before.Commands[line].Bytes, line != 2) << line;
    }
  }
  // Far less than a copy of the whole stack in every state.
  std::size_t all = 0;
  for (std::int32_t i = 0; i < Stack().Count(); ++i)
    all += CommandBytesWithoutView(*Stack().Command(i)).size();
  EXPECT_LT(bytes, h.StateCount() * all);
}

// A goal cancelled in its dialog makes no target and leaves the stack at its last line.
TEST_F(UndoHistoryTest, CancelledGoalMakesNothing) {
  struct TCancellingWindow : TFakeWindow {
    std::optional<std::vector<std::optional<std::string>>> AskMorphNames(
        const TMorphGoalRequest& request) override {
      Requests.push_back(request);
      return std::nullopt;
    }
    std::vector<TMorphGoalRequest> Requests;
  } window;
  TStackController controller(window);
  AddMesh(controller.Live(), dir_, kFigure);
  controller.NewStack(Target());
  controller.AddCommand(Descriptor(kSelectGroup),
                        {.Group = controller.Live().Mesh(0)->Groups[kRight]});
  controller.AddCommand(Descriptor(kTranslate));
  window.Params.Edits()[0]->Type(0.5);
  controller.MakeCurrent(1);
  controller.RunGoal(0);
  ASSERT_EQ(window.Requests.size(), 1u);
  EXPECT_EQ(window.Requests[0].MeshLine, "Mesh:figure");
  ASSERT_EQ(window.Requests[0].Groups.size(), 2u);
  EXPECT_EQ(window.Requests[0].Groups[0].Proposed, "right_");
  EXPECT_EQ(window.Requests[0].Groups[1].Proposed, "left_");
  EXPECT_TRUE(window.Warnings.empty());
  ASSERT_NE(controller.Stack(), nullptr);
  EXPECT_EQ(controller.CurrentLine(), 2);
  controller.Stack()->Pristine->Mesh(0)->Groups.ForEach(
      [](const TGroup& g) { EXPECT_EQ(g.MorphTargets.Count(), 0) << g.Name; });
}

}  // namespace
}  // namespace tarvel

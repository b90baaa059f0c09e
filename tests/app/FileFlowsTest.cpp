// The main window's file flows driven end to end through its menus, pop-up menus, tool buttons
// and parameter panel, with scripted dialogs: figures, morph targets, snapshots, projects,
// stacks and the recent-file list.
#include <gtest/gtest.h>

#include <QImageReader>

#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "FormMainFixture.h"
#include "app/CommandList.h"
#include "app/EditMenu.h"
#include "app/FileFlows.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "mesh/ObjReader.h"
#include "view/Camera.h"
#include "view/Viewport.h"

namespace tarvel::test {
namespace {

// Names new morph targets by the goal's proposal ("head_" and the like); unlisted groups are
// skipped.
class TNamingPrompts : public TScriptedPrompts {
 public:
  // Each request is stored in MorphRequests before the lookup, so a test can see the proposals
  // even for groups it skips; returning nullopt is the answer that skips a group.
  std::optional<std::string> AskMorphName(const TMorphNameRequest& request) override {
    MorphRequests.push_back(request);
    const auto found = Names.find(request.Proposed);
    if (found == Names.end()) return std::nullopt;
    return found->second;
  }
  // Maps a proposed name to the name to answer with; an empty map skips every group the goal
  // proposes.
  std::map<std::string, std::string> Names;
};

// A figure of one group far to the side of the sample: x from 10 to 12, y from 0 to 2.
constexpr const char* kSideFigure =
    "o side\r\nv 10 0 0\r\nv 12 0 0\r\nv 10 2 0\r\ng box\r\nusemtl skin\r\nf 1 2 3\r\n";

// Coordinates copied out of the mesh, so a snapshot taken before a change can still be compared
// after the live mesh has moved.
struct TPos {
  double X, Y, Z;
};

// Each test builds its window through Window, which wires the scripted prompts p into it; the
// other helpers then drive that window.
class FileFlowsTest : public TFormMainTest {
 protected:
  // The window with the given view (the recording one of the fixture when none).
  TFormMain& Window(TViewFactory createView = {}) {
    // Each call replaces form, so any earlier window is destroyed. The prompts p live in the
    // fixture and outlive it, so queued answers and recorded dialogs carry over to the next
    // window.
    TFormMainOptions o = Options();
    o.Prompts = &p;
    // An empty factory keeps the fixture's recording view.
    if (createView) o.CreateView = std::move(createView);
    form = std::make_unique<TFormMain>(o);
    return *form;
  }
  // Only builds the path inside the test folder; nothing is created. Path("") names the folder
  // itself.
  QString Path(const std::string& name) const {
    return QString::fromStdString((dir.Path() / name).string());
  }
  QString Sample() const { return QString::fromStdString(SamplePath()); }
  // The controller belongs to the current window, so this is valid only after Window has run.
  TStackController& C() { return form->Controller(); }
  // Looks the action up by object name; it gives null when no child has that name, and callers
  // trigger the result without checking.
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }

  // Queues exactly one answer for the open dialog. An empty QString in that slot stands for
  // Cancel, as the cancel table uses it.
  void LoadFigureFromMenu(const QString& file) {
    p.OpenFileAnswers = {file};
    Item("MnuLoadObj")->trigger();
  }
  // Dereferences without a check, so it needs a loaded first mesh that has a group named "head".
  TGroup& Head() { return *C().Live().Mesh(0)->GroupByName("head"); }
  // Reads through VertexOf in the group's own vertex order, so two snapshots of the same group
  // line up index by index.
  static std::vector<TPos> Positions(const TGroup& g) {
    std::vector<TPos> out;
    for (const TGroupVertex& e : g.Vertices) {
      const TObjVertex* v = g.VertexOf(e);
      out.push_back({v->X, v->Y, v->Z});
    }
    return out;
  }
  // The head's vertices as the sample file has them.
  static std::vector<TPos> SampleHead() {
    // Reads the sample file again, so the result is the untouched head whatever the live mesh has
    // been through.
    TObjData mesh;
    LoadFromObj(mesh, std::string(TARVEL_SAMPLES_DIR) + "/figure.obj");
    return Positions(*mesh.GroupByName("head"));
  }
  // X and Z must stay put and Y must move by dy, each within 1e-6. Streaming i names the failing
  // vertex, and dy of 0 checks that the head is back where the file had it.
  static void ExpectMovedBy(const std::vector<TPos>& now, const std::vector<TPos>& before,
                            double dy) {
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      EXPECT_NEAR(now[i].X, before[i].X, 1e-6) << i;
      EXPECT_NEAR(now[i].Y, before[i].Y + dy, 1e-6) << i;
      EXPECT_NEAR(now[i].Z, before[i].Z, 1e-6) << i;
    }
  }

  // Chooses an entry of a tree node's pop-up menu, as the user does.
  void ChoosePopup(QTreeWidgetItem* node, const QString& caption) {
    // An ASSERT in a void helper returns from the helper only; the calling test goes on running.
    ASSERT_NE(node, nullptr);
    // The menu is built anew for this node and owned here, so it is deleted when the helper
    // returns.
    std::unique_ptr<QMenu> menu = form->Tree()->BuildPopupMenu(node);
    ASSERT_NE(menu, nullptr);
    // The caption must match exactly, ampersands included, and the first matching entry is the one
    // triggered.
    for (QAction* a : menu->actions())
      if (a->text() == caption) return a->trigger();
    FAIL() << "no pop-up entry " << caption.toStdString();
  }
  // A target geometry file for the head: one line per vertex.
  QString WriteHeadTarget(const std::string& name, const std::string& line) {
    // One copy of the line per head vertex keeps the file's count equal to the group's. For
    // example, "v 0.5 0.25 0.125\r\n" gives every target position a Y of 0.25.
    std::string text;
    for (std::size_t i = 0; i < SampleHead().size(); ++i) text += line;
    // dir.Write returns the path of the written file.
    return QString::fromStdString(dir.Write(name, text));
  }
  // Imports a file into the head from its "Morph targets" folder, answering the name dialog.
  void ImportIntoHead(const QString& file, std::optional<std::string> name) {
    // A nullopt name leaves TargetNameAnswers as it is. Cancel cases queue {nullopt} themselves,
    // and failing imports must never reach the name dialog.
    p.OpenFileAnswers = {file};
    if (name) p.TargetNameAnswers = {*name};
    ChoosePopup(HeadTargetsFolder(), "Import Poser Morph target");
  }
  // NodeOf turns the group's stored tree handle into the tree widget item the pop-up menu is built
  // from.
  QTreeWidgetItem* HeadNode() { return TSceneTree::NodeOf(Head().TreeNode); }
  QTreeWidgetItem* HeadTargetsFolder() { return TSceneTree::NodeOf(Head().MorphTargetsNode); }

  // Starts a stack, selects the head from its pop-up and lifts it by about 0.25 in the
  // translation's Y edit; returns the lift as the live mesh shows it.
  double LiftHead() {
    // A stack is started only when none exists, so a second call adds its lines to the same stack.
    if (!C().Stack()) StartStack();
    // Selecting the group first makes it the one the translation added by the next click works on.
    ChoosePopup(HeadNode(), "Select Group");
    // Clicking the first tool button of set 101 adds the translation whose edits then fill the
    // parameter panel.
    QTest::mouseClick(form->ToolButtons(101).at(0), Qt::LeftButton);
    // The first head vertex serves as the gauge of the lift.
    const double before = Positions(Head())[0].Y;
    // Spin boxes are taken in panel order, and the second is used as the Y edit, so X, Y and Z
    // must come first in that order.
    std::vector<QDoubleSpinBox*> edits;
    for (const auto& control : form->ParamPanel()->Controls())
      if (auto* edit = qobject_cast<QDoubleSpinBox*>(control->Widget())) edits.push_back(edit);
    EXPECT_GE(edits.size(), 3u);
    // Returns 0 instead of indexing past the end. The EXPECT above has already recorded the
    // failure.
    if (edits.size() < 3) return 0;
    // Changing the value applies the translation at once; the lift is measured right after.
    edits[1]->setValue(edits[1]->value() + 0.25);
    // The measured lift is returned rather than 0.25, so later 1e-6 comparisons use what the mesh
    // actually did.
    const double dy = Positions(Head())[0].Y - before;
    EXPECT_NEAR(dy, 0.25, 0.01);
    return dy;
  }
  // Making a row current in the command list makes that line the controller's current line, which
  // the tests read back through CurrentLine.
  void SelectLine(int line) { form->CommandList()->setCurrentRow(line); }

  // What the user can see of the work, to show that a flow changed nothing.
  struct TWork {
    // Lines is the command-list row count, Current is the controller's line, and HeadTargets is
    // the head's morph-target count.
    int Meshes, Lines, Current, HeadTargets;
    bool Modified;
    QString Title;
    QStringList Recent;
    std::vector<std::string> Files;
    // The defaulted == compares every field, so a single EXPECT_EQ(Work(), before) covers meshes,
    // lines, title, recent list and files together.
    bool operator==(const TWork&) const = default;
  };
  // The file names are sorted because directory_iterator yields them in no set order.
  TWork Work() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    const TMultiObjData& live = C().Live();
    // With no mesh HeadTargets is 0, so Head() is never called on an empty scene.
    return {live.MeshCount(),
            form->CommandList()->count(),
            C().CurrentLine(),
            live.MeshCount() > 0 ? Head().MorphTargets.Count() : 0,
            C().Modified(),
            form->windowTitle(),
            form->RecentFiles().Items(),
            files};
  }

  // Binary mode lets the CR LF bytes through unchanged. A file that cannot be opened yields an
  // empty string.
  static std::string ReadAll(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Shared by every helper, and handed to each window that Window builds.
  TNamingPrompts p;
};

// Uses the real viewport so the camera target is computed by the window's own code and not by the
// recording view.
TEST_F(FileFlowsTest, FiguresAreAddedAndTheCameraAimsAtTheCentreOfAll) {
  // The real viewport, never shown: it keeps the camera without drawing.
  Window([](TStackController& controller, QWidget* parent) {
    auto* real = new TViewport(controller, parent);
    return TViewPart{real, real};
  });
  LoadFigureFromMenu(Sample());
  ASSERT_EQ(p.OpenDialogs.size(), 1u);
  EXPECT_EQ(p.OpenDialogs[0].Title, "Open Poser file obj");
  EXPECT_EQ(p.OpenDialogs[0].Filter, "WaveFront OBJ (*.obj)|*.obj");
  // The centre after one copy of the sample, to compare with the centre after the second copy.
  const TPoint3 first = C().View().TargetPosition;

  LoadFigureFromMenu(Sample());
  ASSERT_EQ(C().Live().MeshCount(), 2);
  EXPECT_EQ(form->Tree()->topLevelItemCount(), 2);
  EXPECT_NE(C().Live().Mesh(0)->Id, C().Live().Mesh(1)->Id);
  EXPECT_EQ(C().View().TargetPosition, first) << "two copies share their centre";

  // The side figure lies around x 10 to 12, well apart from the sample, so the combined centre has
  // to move.
  const QString side = QString::fromStdString(dir.Write("side.obj", kSideFigure));
  LoadFigureFromMenu(side);
  ASSERT_EQ(C().Live().MeshCount(), 3);
  const TPoint3f a = C().Live().Mesh(0)->GroupsCentre();
  const TPoint3f b = C().Live().Mesh(2)->GroupsCentre();
  // Confirms that the side figure's centre lies more than one unit further along X than the
  // sample's.
  EXPECT_GT(b.X, a.X + 1);
  // The check expects the midpoint of the two distinct centres, scaled for display. With two
  // copies at a and one at b, that is (a+b)/2, not (2a+b)/3.
  const double k = view::kDisplayScale;
  const TPoint3 target = C().View().TargetPosition;
  EXPECT_NEAR(target.X, k * (a.X + b.X) / 2, 1e-4);
  EXPECT_NEAR(target.Y, k * (a.Y + b.Y) / 2, 1e-4);
  EXPECT_NEAR(target.Z, k * (a.Z + b.Z) / 2, 1e-4);
  // The camera mode is checked together with the menu item that shows it.
  EXPECT_EQ(C().View().CameraMode, 2);
  EXPECT_TRUE(Item("ActCamCentreScene")->isChecked());
  EXPECT_TRUE(C().Modified());
  // The sample's second load moved it to the top; the side figure came after.
  EXPECT_EQ(form->RecentFiles().Items(), (QStringList{QFileInfo(side).absoluteFilePath(),
                                                      QFileInfo(Sample()).absoluteFilePath()}));
}

// Files that are no figure are refused with the reason, add no mesh and are not remembered
// among the recent files.
TEST_F(FileFlowsTest, FilesThatAreNoFigureAreRefusedAndNotRemembered) {
  Window();
  // A directory named like a figure, so the folder case opens a directory instead of a file.
  std::filesystem::create_directories(dir.Path() / "folder.obj");
  // Each case pairs a file with its contents and with the ending the error message must carry.
  const struct {
    std::string File;
    std::string Text;
    std::string Reason;
  } cases[] = {
      {"empty.obj", "", "empty.obj holds no geometry"},
      {"points.obj", "v 0 0 0\r\nv 1 0 0\r\n", "points.obj holds no geometry"},
      {"program.obj",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0f 1 2 3\n",
                   17),
       "program.obj holds no geometry"},
      {"far.obj", "v 1e12 0 0\r\nv 0 1 0\r\nv 0 0 1\r\nf 1 2 3\r\n",
       "far.obj, line 1: vertex: \"1e12\" is out of range (more than 1e9 in magnitude)"},
      {"folder.obj", "", "folder.obj is a folder"},
  };
  // Meshes and recent files are checked after every case, so each refusal must leave both empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // The folder case must not be written, since a directory already holds that name.
    const QString file =
        c.File == "folder.obj" ? Path(c.File) : QString::fromStdString(dir.Write(c.File, c.Text));
    // Cleared per case so the count of 1 below counts only this load's message.
    p.Messages.clear();
    LoadFigureFromMenu(file);
    ASSERT_EQ(p.Messages.size(), 1u);
    EXPECT_EQ(p.Messages[0].Title, "Error");
    // Only the ending is fixed; what comes before the reason may vary.
    EXPECT_TRUE(p.Messages[0].Text.endsWith(QString::fromStdString(c.Reason)))
        << p.Messages[0].Text.toStdString();
    // The file is named exactly once in the message.
    EXPECT_EQ(p.Messages[0].Text.count(QString::fromStdString(c.File)), 1);
    EXPECT_EQ(C().Live().MeshCount(), 0);
    EXPECT_TRUE(form->RecentFiles().Items().isEmpty());
  }
}

TEST_F(FileFlowsTest, AFigureLoadedDuringAStackJoinsTheStacksStartingState) {
  Window();
  LoadFigureFromMenu(Sample());
  const std::vector<TPos> original = SampleHead();
  const double dy = LiftHead();
  ASSERT_EQ(C().CurrentLine(), 2);

  // A figure that cannot be read is reported, and the stack stays at its line.
  LoadFigureFromMenu(QString::fromStdString(dir.Write("bad.obj", "v 0 0 0\r\nf 1 2 3\r\n")));
  ASSERT_EQ(p.Messages.size(), 1u);
  EXPECT_EQ(p.Messages[0].Title, "Error");
  EXPECT_TRUE(p.Messages[0].Text.contains("bad.obj")) << p.Messages[0].Text.toStdString();
  EXPECT_EQ(C().CurrentLine(), 2);
  EXPECT_EQ(C().Live().MeshCount(), 1);
  // A failed load adds nothing to the state the stack starts from.
  EXPECT_EQ(C().Stack()->Pristine->MeshCount(), 1);
  ExpectMovedBy(Positions(Head()), original, dy);

  LoadFigureFromMenu(QString::fromStdString(dir.Write("side.obj", kSideFigure)));
  EXPECT_EQ(C().CurrentLine(), 0);
  EXPECT_EQ(form->CommandList()->currentRow(), 0);
  EXPECT_EQ(form->CommandList()->count(), 3);
  EXPECT_EQ(C().Live().MeshCount(), 2);
  EXPECT_EQ(C().Stack()->Pristine->MeshCount(), 2);
  ExpectMovedBy(Positions(Head()), original, 0);

  // Replaying from the starting state keeps the new figure and lifts the head again.
  SelectLine(2);
  EXPECT_EQ(C().CurrentLine(), 2);
  EXPECT_EQ(C().Live().MeshCount(), 2);
  ExpectMovedBy(Positions(Head()), original, dy);
}

TEST_F(FileFlowsTest, AMorphTargetIsMadeAndExportedFromStartToEnd) {
  Window();
  LoadFigureFromMenu(Sample());
  const std::vector<TPos> original = SampleHead();
  const double dy = LiftHead();

  // The goal proposes "head_"; the map answers "head_up" for it.
  p.Names = {{"head_", "head_up"}};
  // Yes answers the question that follows the goal, and the stack is cleared.
  p.MessageAnswers = {QMessageBox::Yes};  // clear the stack afterwards
  ASSERT_EQ(form->GoalItems().size(), 1u);
  // The window offers exactly one goal item here, checked just above.
  form->GoalItems()[0]->trigger();
  EXPECT_EQ(C().Stack(), nullptr);
  TMorphTarget* target = Head().MorphTargetByName("head_up");
  ASSERT_NE(target, nullptr);

  // Chosen without an extension; the file is written as head_up.obj, as the read below shows.
  const QString chosen = Path("head_up");
  p.SaveFileAnswers = {chosen};
  ChoosePopup(TSceneTree::NodeOf(target->TreeNode), "Export Morph target");
  ASSERT_EQ(p.SaveDialogs.size(), 1u);
  EXPECT_EQ(p.SaveDialogs[0].Title, "Export Poser Target Geometry");
  EXPECT_EQ(p.SaveDialogs[0].Filter, "WaveFront OBJ (*.obj)|*.obj");
  EXPECT_EQ(p.SaveDialogs[0].DefaultExtension, "obj");
  // The proposed name is the target's own name.
  EXPECT_EQ(p.SaveDialogs[0].ProposedName, "head_up");

  // One "v " line per head vertex, lifted by dy, numbers in fixed notation with 6 decimals,
  // CR LF line ends.
  const std::string text = ReadAll(chosen + ".obj");
  std::vector<TPos> written;
  std::size_t at = 0;
  // Walks the file line by line; every line, the last included, must end in CR LF.
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    const std::string line = text.substr(at, end - at);
    // rfind with position 0 only tests whether the line starts with "v ".
    ASSERT_EQ(line.rfind("v ", 0), 0u) << line;
    TPos pos{};
    std::istringstream fields(line.substr(2));
    std::string x, y, z;
    fields >> x >> y >> z;
    for (const std::string* f : {&x, &y, &z}) {
      // The length from the dot to the end must be 7, a dot and six digits: "1.250000" has length
      // 8 with the dot at 1. A number without a dot makes find return npos, and the wrapped
      // difference fails the check.
      ASSERT_EQ(f->size() - f->find('.'), 7u) << line;
    }
    // from_chars parses independently of the locale, so the decimal point is always a dot.
    std::from_chars(x.data(), x.data() + x.size(), pos.X);
    std::from_chars(y.data(), y.data() + y.size(), pos.Y);
    std::from_chars(z.data(), z.data() + z.size(), pos.Z);
    written.push_back(pos);
    // Skips the two bytes of CR LF.
    at = end + 2;
  }
  ExpectMovedBy(written, original, dy);
}

TEST_F(FileFlowsTest, AnImportedTargetIsNamedAndJoinsTheStacksStartingState) {
  Window();
  LoadFigureFromMenu(Sample());
  // The extra dot in the file name shows which part the proposed name keeps.
  const QString smile = WriteHeadTarget("Smile.v2.obj", "v 0.5 0.25 0.125\r\n");

  // An empty (blank) answer names the target after its file.
  ImportIntoHead(smile, "   ");
  ASSERT_EQ(p.OpenDialogs.back().Title, "Open Poser Target Geometry");
  EXPECT_EQ(p.OpenDialogs.back().Filter, "WaveFront OBJ (*.obj)|*.obj");
  // Only the final ".obj" is dropped from the proposal: "Smile.v2.obj" gives "Smile.v2".
  ASSERT_EQ(p.TargetNameRequests, (std::vector<std::string>{"Smile.v2"}));
  ASSERT_EQ(Head().MorphTargets.Count(), 1);
  const TMorphTarget& named = *Head().MorphTargets[0];
  EXPECT_EQ(named.Name, "Smile.v2");
  // A target has one position per vertex of the group.
  EXPECT_EQ(named.Positions.Count(), Head().Vertices.Count());
  EXPECT_DOUBLE_EQ(named.Positions[0].Y, 0.25);
  ASSERT_NE(named.TreeNode, nullptr);
  EXPECT_EQ(TSceneTree::NodeOf(named.TreeNode)->text(0), "Smile.v2");
  // The new target's node becomes the current item of the tree.
  EXPECT_EQ(form->Tree()->currentItem(), TSceneTree::NodeOf(named.TreeNode));

  // Cancel in the name dialog leaves the group's targets as they were.
  p.TargetNameAnswers = {std::nullopt};
  ImportIntoHead(smile, std::nullopt);
  EXPECT_EQ(Head().MorphTargets.Count(), 1);

  // During a stack the target goes into the state the stack starts from, under the trimmed
  // name; line 0 becomes current.
  LiftHead();
  ASSERT_EQ(C().CurrentLine(), 2);
  // The surrounding blanks are trimmed: "  Grin " becomes "Grin".
  ImportIntoHead(smile, "  Grin ");
  EXPECT_EQ(C().CurrentLine(), 0);
  ASSERT_EQ(Head().MorphTargets.Count(), 2);
  EXPECT_EQ(Head().MorphTargets[1]->Name, "Grin");
  // The target also goes into the stack's starting state, so replays keep it.
  const TGroup* pristineHead = C().Stack()->Pristine->Mesh(0)->GroupByName("head");
  ASSERT_EQ(pristineHead->MorphTargets.Count(), 2);
  EXPECT_EQ(pristineHead->MorphTargets[1]->Name, "Grin");
  EXPECT_TRUE(C().Modified());
  // The whole flow passes without any message box.
  EXPECT_TRUE(p.Messages.empty());
}

// Changes the window makes outside the stack mark the work modified; a figure loaded and a
// target imported also start a new undo history (steps before them would give back a state
// without them), a colour does not. A dial, turned only without a stack, starts one too.
TEST_F(FileFlowsTest, ChangesOutsideTheStackMarkTheWorkAndFilesStartANewHistory) {
  Window();
  // The window is shown so that the mouse click lands on real tree geometry.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  LoadFigureFromMenu(Sample());
  const QString smile = WriteHeadTarget("Smile.obj", "v 0.5 0.25 0.125\r\n");
  const QString project = Path("work.vnx");
  // The Edit menu is refreshed first so the undo caption reflects the latest change.
  auto undoText = [&] {
    form->EditMenu()->Refresh();
    return form->EditMenu()->UndoAction()->text();
  };
  // Whatever the current colour, the colour question answers the same fixed value.
  form->Tree()->SetColourAsk([](std::int32_t) { return std::optional<std::int32_t>(0x00ff00); });
  // Each entry holds a name, whether the change clears the undo history, and the change itself.
  const std::tuple<const char*, bool, std::function<void()>> changes[] = {
      {"figure load", true, [&] { LoadFigureFromMenu(Sample()); }},
      {"target import", true, [&] { ImportIntoHead(smile, "Grin"); }},
      {"colour edit", false,
       [&] {
         QTreeWidgetItem* node = HeadNode();
         // Expanding the ancestors and scrolling makes the icon visible, so IconRect gives a point
         // the click can hit.
         for (QTreeWidgetItem* n = node->parent(); n; n = n->parent()) n->setExpanded(true);
         form->Tree()->scrollToItem(node);
         QTest::mouseClick(form->Tree()->viewport(), Qt::LeftButton, {},
                           form->Tree()->IconRect(node).center());
         EXPECT_EQ(Head().ColorValue, 0x00ff00);
       }},
  };
  // Each round starts a fresh stack through LiftHead, because the previous round cleared it.
  for (const auto& [name, clears, change] : changes) {
    SCOPED_TRACE(name);
    LiftHead();
    ASSERT_EQ(undoText(), "Undo Translate");
    // Saving resets the modified flag, so the change's own effect on it can be seen.
    ASSERT_TRUE(form->SaveProject(project));
    ASSERT_FALSE(form->isWindowModified());
    change();
    EXPECT_TRUE(C().Modified());
    EXPECT_TRUE(form->isWindowModified());
    // A figure load or an import empties the undo history; a colour edit keeps the translation
    // undoable.
    EXPECT_EQ(undoText(), clears ? "Nothing to undo" : "Undo Translate");
    p.MessageAnswers = {QMessageBox::Yes};
    // Yes to the question clears the stack for the next round.
    form->ClearStackItem()->trigger();
    ASSERT_EQ(C().Stack(), nullptr);
  }

  // Without a stack the imported target's node shows its dial; turning it is unsaved work.
  ASSERT_TRUE(form->SaveProject(project));
  // With no stack left, the parameter panel shows the target's dial.
  form->Tree()->setCurrentItem(TSceneTree::NodeOf(Head().MorphTargetByName("Grin")->TreeNode));
  QDoubleSpinBox* dial = nullptr;
  // The last spin box in the panel is taken as the dial.
  for (const auto& control : form->ParamPanel()->Controls())
    if (auto* edit = qobject_cast<QDoubleSpinBox*>(control->Widget())) dial = edit;
  ASSERT_NE(dial, nullptr);
  dial->setValue(0.5);
  // An exact float comparison is fine here: 0.5 is exactly representable.
  EXPECT_EQ(Head().MorphTargetByName("Grin")->Value, 0.5f);
  EXPECT_TRUE(form->isWindowModified());
  // Turning the dial outside a stack also leaves nothing to undo.
  EXPECT_EQ(undoText(), "Nothing to undo");
}

TEST_F(FileFlowsTest, AnImportThatCannotBeReadSaysWhyAndAddsNothing) {
  Window();
  LoadFigureFromMenu(Sample());
  const struct {
    // missing.obj has empty Text, so it is never written and the open fails.
    std::string File;  // written with `Text` unless empty
    std::string Text;
    QString Message;  // empty: any reason naming the file
  } cases[] = {
      {"missing.obj", "", fileflows::kFileNotFound},
      {"short.obj", "v 1 2 3\r\nv 1 2 3\r\n",
       fileflows::WrongVertexCount(static_cast<int>(SampleHead().size()), 2)},
      {"broken.obj", "v 1 x 3\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const QString file =
        c.Text.empty() ? Path(c.File) : QString::fromStdString(dir.Write(c.File, c.Text));
    p.Messages.clear();
    // A failed read must stop before the name dialog, which the empty TargetNameRequests below
    // confirms.
    ImportIntoHead(file, std::nullopt);
    ASSERT_EQ(p.Messages.size(), 1u);
    EXPECT_EQ(p.Messages[0].Title, "Error");
    EXPECT_EQ(p.Messages[0].Icon, QMessageBox::Critical);
    if (c.Message.isEmpty())
      EXPECT_TRUE(p.Messages[0].Text.contains(QString::fromStdString(c.File)))
          << p.Messages[0].Text.toStdString();
    else
      EXPECT_EQ(p.Messages[0].Text, c.Message);
    EXPECT_EQ(Head().MorphTargets.Count(), 0);
    EXPECT_TRUE(p.TargetNameRequests.empty());
  }
}

// Every flow gets an answer that ends in Cancel, and the visible work must match the snapshot
// taken before.
TEST_F(FileFlowsTest, CancelInEveryDialogChangesNothing) {
  Window();
  LoadFigureFromMenu(Sample());
  // One target and a three-line stack, so the export and stack dialogs have something to act on.
  ImportIntoHead(WriteHeadTarget("Smile.obj", "v 0 0 0\r\n"), "Smile");
  LiftHead();
  // An existing project file that the overwrite case picks and must leave unchanged.
  const QString existing = QString::fromStdString(dir.Write("Old.vnx", "old"));
  const TWork before = Work();
  ASSERT_EQ(before.Lines, 3);
  ASSERT_EQ(before.HeadTargets, 1);

  using B = QMessageBox::StandardButton;
  // Files holds one answer per file dialog the flow shows, and an empty answer cancels that
  // dialog.
  const struct {
    const char* Flow;
    std::function<void()> Trigger;
    // Answers are consumed in order by the questions asked around the dialog.
    std::deque<B> Answers;  // to the questions before and after the dialog
    // In the overwrite case, Old is picked first and the question is answered No. The dialog then
    // comes back and is cancelled, so two save dialogs are shown.
    std::deque<QString> Files;
    TFileDialogInfo Dialog;  // the dialog shown last
    bool Save;
  } cases[] = {
      {"Load Poser Obj",
       [&] { Item("MnuLoadObj")->trigger(); },
       {},
       {""},
       {"Open Poser file obj", "WaveFront OBJ (*.obj)|*.obj", "", "", "figure", ""},
       false},
      {"Load project",
       [&] { Item("ActLoadPrj")->trigger(); },
       {B::No},
       {""},
       {"Open project file", "Vantor VNX (*.vnx)|*.vnx", "", "", "project", ""},
       false},
      {"Save project As",
       [&] { Item("ActSavePrj")->trigger(); },
       {},
       {""},
       {"Save project file", "Vantor VNX (*.vnx)|*.vnx", "vnx", "", "project", ""},
       true},
      {"Save project, never saved",
       [&] { Item("ActSave")->trigger(); },
       {},
       {""},
       {"Save project file", "Vantor VNX (*.vnx)|*.vnx", "vnx", "", "project", ""},
       true},
      {"overwrite question No",
       [&] { Item("ActSavePrj")->trigger(); },
       {B::No},
       {Path("Old"), ""},
       {"Save project file", "Vantor VNX (*.vnx)|*.vnx", "vnx", "", "project", ""},
       true},
      {"Snapshoot",
       [&] { Item("MnuSnapshot")->trigger(); },
       {},
       {""},
       {"", "Bitmaps (*.bmp)|*.bmp|PNG image (*.png)|*.png", "bmp", "", "snapshot", ""},
       true},
      {"Import Poser Morph target",
       [&] { ChoosePopup(HeadTargetsFolder(), "Import Poser Morph target"); },
       {},
       {""},
       {"Open Poser Target Geometry", "WaveFront OBJ (*.obj)|*.obj", "", "", "target", ""},
       false},
      {"Export Morph target",
       [&] {
         // Exports the imported Smile target; its name is the one the dialog proposes.
         ChoosePopup(TSceneTree::NodeOf(Head().MorphTargets[0]->TreeNode), "Export Morph target");
       },
       {},
       {""},
       {"Export Poser Target Geometry", "WaveFront OBJ (*.obj)|*.obj", "obj", "Smile", "target",
        ""},
       true},
      {"Load stack",
       [&] { Item("ActLoadStack")->trigger(); },
       {},
       {""},
       {"Load stack from file", "Stack STK (*.stk)|*.stk|Stack as JSON (*.json)|*.json", "stk", "",
        "stack", ""},
       false},
      {"Save stack",
       [&] { Item("ActSaveStack")->trigger(); },
       {},
       {""},
       {"Save stack on file", "Stack STK (*.stk)|*.stk|Stack as JSON (*.json)|*.json", "stk", "",
        "stack", ""},
       true},
  };
  // The prompt records are cleared per case so the counts and "back" refer to this flow alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flow);
    p.Messages.clear();
    p.OpenDialogs.clear();
    p.SaveDialogs.clear();
    p.MessageAnswers = c.Answers;
    (c.Save ? p.SaveFileAnswers : p.OpenFileAnswers) = c.Files;
    c.Trigger();
    const std::vector<TFileDialogInfo>& shown = c.Save ? p.SaveDialogs : p.OpenDialogs;
    // One dialog is shown per queued answer.
    ASSERT_EQ(shown.size(), c.Files.size());
    EXPECT_EQ(shown.back().Title, c.Dialog.Title);
    EXPECT_EQ(shown.back().Filter, c.Dialog.Filter);
    EXPECT_EQ(shown.back().DefaultExtension, c.Dialog.DefaultExtension);
    EXPECT_EQ(shown.back().ProposedName, c.Dialog.ProposedName);
    EXPECT_EQ(shown.back().Kind, c.Dialog.Kind);
    // A leftover answer means a question the flow should have asked was not asked.
    EXPECT_TRUE(p.MessageAnswers.empty()) << "every scripted question was asked";
    // No case may leave a new file, line, mesh, title or recent entry.
    EXPECT_EQ(Work(), before);
  }
  // Answering No to the overwrite question left Old.vnx untouched.
  EXPECT_EQ(ReadAll(existing), "old");

  // Cancel in the question before a new project or a project load, or in the stack's
  // substitution question.
  p.OpenFileAnswers = {};
  p.MessageAnswers = {B::Cancel, B::Cancel};
  Item("MnuNewProject")->trigger();
  Item("ActLoadPrj")->trigger();
  EXPECT_TRUE(p.OpenDialogs.empty());
  // The stack is saved as Lift.stk, which adds a file, so the snapshot is taken after it.
  p.SaveFileAnswers = {Path("Lift")};
  Item("ActSaveStack")->trigger();
  const TWork saved = Work();
  p.OpenFileAnswers = {Path("Lift.stk")};
  // Cancel answers the question asked because a stack already exists.
  p.MessageAnswers = {B::Cancel};
  Item("ActLoadStack")->trigger();
  // The question's text is compared verbatim.
  EXPECT_EQ(p.Messages.back().Text.toStdString(),
            "The Stack is not empty!\nDo yoy want substitute this stack?\nIf you choose 'No' "
            "commands will be added at the end of the current stack.");
  EXPECT_EQ(Work(), saved);
}

TEST_F(FileFlowsTest, AProjectSavedAtALaterLineOpensAtLineZero) {
  Window();
  LoadFigureFromMenu(Sample());
  // Wireframe is chosen before saving, so the load below must bring it back.
  Item("ActDisplWire")->trigger();
  const std::vector<TPos> original = SampleHead();
  const double dy = LiftHead();
  ASSERT_EQ(C().CurrentLine(), 2);

  // Given without an extension, the project is written as Model.vnx.
  p.SaveFileAnswers = {Path("Model")};
  Item("ActSavePrj")->trigger();
  const QString model = Path("Model.vnx");
  ASSERT_TRUE(QFile::exists(model));
  // "[*]" is Qt's placeholder that shows the window-modified mark.
  EXPECT_EQ(form->windowTitle(), "Tarvel V.1.0a  [Model][*]");
  EXPECT_FALSE(C().Modified());
  EXPECT_EQ(form->RecentFiles().Items().value(0), model);
  // Saved once, "Save project" writes the same file again without a dialog.
  QFile::remove(model);
  Item("ActSave")->trigger();
  EXPECT_TRUE(QFile::exists(model));
  // Still only the one dialog from ActSavePrj.
  EXPECT_EQ(p.SaveDialogs.size(), 1u);

  Item("MnuNewProject")->trigger();
  // The display is switched to shaded so the load has something to restore.
  Item("ActDisplShaded")->trigger();
  ASSERT_EQ(C().Live().MeshCount(), 0);
  EXPECT_EQ(form->windowTitle(), "Tarvel V.1.0a  [NoName][*]");
  p.OpenFileAnswers = {model};
  Item("ActLoadPrj")->trigger();
  ASSERT_EQ(C().Live().MeshCount(), 1);
  ASSERT_NE(C().Stack(), nullptr);
  EXPECT_EQ(form->CommandList()->count(), 3);
  EXPECT_EQ(C().CurrentLine(), 0);
  EXPECT_EQ(form->CommandList()->currentRow(), 0);
  ExpectMovedBy(Positions(Head()), original, 0);
  EXPECT_EQ(form->windowTitle(), "Tarvel V.1.0a  [Model][*]");
  EXPECT_FALSE(C().Modified());
  EXPECT_EQ(form->GoalItems().size(), 1u);
  EXPECT_TRUE(Item("ActSaveStack")->isEnabled());
  // The first target item is disabled after the load.
  EXPECT_FALSE(form->TargetItems()[0]->isEnabled());
  // The display mode stored with the project came back with it.
  EXPECT_EQ(C().View().DisplayMode, 0);
  EXPECT_TRUE(Item("ActDisplWire")->isChecked());

  SelectLine(2);
  ExpectMovedBy(Positions(Head()), original, dy);
  EXPECT_TRUE(p.Messages.empty());
}

TEST_F(FileFlowsTest, AStackSavedOnAFigureWorksOnTheFigureReadAgain) {
  Window();
  LoadFigureFromMenu(Sample());
  const std::vector<TPos> original = SampleHead();
  const double dy = LiftHead();
  std::vector<std::string> captions;
  // The captions of the three lines, to compare after the stack is read back.
  for (int i = 0; i < 3; ++i) captions.push_back(form->CommandList()->LineText(i));

  // Once as a stack file, once as its JSON form.
  p.SaveFileAnswers = {Path("Lift"), Path("Lift.json")};
  Item("ActSaveStack")->trigger();
  Item("ActSaveStack")->trigger();
  const QString stack = Path("Lift.stk");
  const QString json = Path("Lift.json");
  ASSERT_TRUE(QFile::exists(stack));
  ASSERT_EQ(ReadAll(json).rfind("{\n  \"format\": \"tarvel-stack\"", 0), 0u);
  // Writing a stack file is no project save.
  EXPECT_TRUE(C().Modified()) << "saving a stack leaves the project modified";

  // No to the question before the new project, so the work is not saved.
  p.MessageAnswers = {QMessageBox::No};
  Item("MnuNewProject")->trigger();
  LoadFigureFromMenu(Sample());
  p.OpenFileAnswers = {stack};
  // With no stack yet, no substitution question is asked.
  Item("ActLoadStack")->trigger();
  ASSERT_EQ(form->CommandList()->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form->CommandList()->LineText(i), captions[i]);
  EXPECT_EQ(C().CurrentLine(), 0);
  EXPECT_TRUE(Item("ActSaveStack")->isEnabled());
  ExpectMovedBy(Positions(Head()), original, 0);
  SelectLine(2);
  ExpectMovedBy(Positions(Head()), original, dy);

  // With a stack: No appends the file's commands after its initial one, Yes replaces; the
  // JSON form loads as the stack file does.
  p.OpenFileAnswers = {stack, json};
  p.MessageAnswers = {QMessageBox::No, QMessageBox::Yes};
  // No appends: the file's 3 lines minus its initial line give 3 + 2 = 5 rows.
  Item("ActLoadStack")->trigger();
  EXPECT_EQ(form->CommandList()->count(), 5);
  // Yes replaces, and the list is back to the file's 3 lines from the JSON form.
  Item("ActLoadStack")->trigger();
  EXPECT_EQ(form->CommandList()->count(), 3);
  EXPECT_EQ(C().CurrentLine(), 0);
  ExpectMovedBy(Positions(Head()), original, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form->CommandList()->LineText(i), captions[i]);
  SelectLine(2);
  ExpectMovedBy(Positions(Head()), original, dy);
  EXPECT_EQ(p.Messages.size(), 3u) << "the new-project question and two substitution questions";
}

TEST_F(FileFlowsTest, TheWrongCountMessageKeepsItsTextAndTellsBothCounts) {
  const QString text = fileflows::WrongVertexCount(1713, 17136);
  // The first line is the fixed message; the second states the group's count and then the file's.
  EXPECT_EQ(text.section('\n', 0, 0), fileflows::kWrongVertexCount);
  EXPECT_EQ(text.section('\n', 1), "The group has 1713 vertices, the file 17136.");
}

TEST_F(FileFlowsTest, TheTreeKeepsWhatWasOpenAndShowsTheGoalsNewTargets) {
  Window();
  // The height is kept small so the tree has something to scroll.
  form->resize(900, 300);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  LoadFigureFromMenu(Sample());
  QTreeWidget* tree = form->Tree();
  // The user opens the mesh, its groups and the chest, scrolls down and picks the chest.
  QTreeWidgetItem* mesh = tree->topLevelItem(0);
  mesh->setExpanded(true);
  mesh->child(0)->setExpanded(true);
  QTreeWidgetItem* chest = TSceneTree::NodeOf(C().Live().Mesh(0)->GroupByName("chest")->TreeNode);
  chest->setExpanded(true);
  tree->setCurrentItem(chest);
  // Lifting the head adds lines, so the clicks below have lines to move between.
  const double dy = LiftHead();
  ASSERT_GT(dy, 0);
  // A scroll position that every rebuild must restore.
  tree->verticalScrollBar()->setValue(3);
  // Lists the expanded nodes as paths of texts from the top, such as "/figure/Groups".
  const auto shown = [&] {
    QStringList open;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* n,
                                                                     const QString& path) {
      const QString here = path + "/" + n->text(0);
      if (n->isExpanded()) open << here;
      for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), here);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), "");
    return open;
  };
  const QStringList before = shown();
  ASSERT_TRUE(before.contains("/figure/Groups")) << before.join(' ').toStdString();
  // The current item is compared by text, since rebuilds replace the items.
  const QString current = tree->currentItem()->text(0);

  // Line clicks rebuild the tree; it looks as it did.
  for (const int line : {0, 2, 1}) {
    SelectLine(line);
    EXPECT_EQ(shown(), before) << "line " << line;
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), current);
    EXPECT_EQ(tree->verticalScrollBar()->value(), 3);
  }

  // After the goal the new target is open and current.
  SelectLine(2);
  p.Names = {{"head_", "head_up"}};
  // No to the question after the goal keeps the stack.
  p.MessageAnswers = {QMessageBox::No};  // keep the stack
  form->GoalItems()[0]->trigger();
  TMorphTarget* target = Head().MorphTargetByName("head_up");
  ASSERT_NE(target, nullptr);
  QTreeWidgetItem* node = TSceneTree::NodeOf(target->TreeNode);
  EXPECT_EQ(tree->currentItem(), node);
  // Every ancestor of the new target must be open so the target can be seen.
  for (QTreeWidgetItem* n = node->parent(); n; n = n->parent())
    EXPECT_TRUE(n->isExpanded()) << n->text(0).toStdString();
  // The chest's open nodes are unchanged in count by the goal.
  EXPECT_EQ(shown().filter("/chest").size(), before.filter("/chest").size())
      << shown().join(' ').toStdString() << "\n"
      << before.join(' ').toStdString();
}

TEST_F(FileFlowsTest, AStackOnAFigureWithoutItsGroupsShowsTheMissingLinesRedAtOnce) {
  Window();
  LoadFigureFromMenu(Sample());
  LiftHead();
  p.SaveFileAnswers = {Path("Lift")};
  Item("ActSaveStack")->trigger();

  p.MessageAnswers = {QMessageBox::No};
  Item("MnuNewProject")->trigger();
  LoadFigureFromMenu(Sample());
  // After this rename, Head() fails until the group is renamed back.
  Head().Name = "skull";  // a figure whose head is named otherwise
  p.Messages.clear();
  p.OpenFileAnswers = {Path("Lift.stk")};
  Item("ActLoadStack")->trigger();
  ASSERT_EQ(form->CommandList()->count(), 3);
  EXPECT_TRUE(form->CommandList()->LineText(1).starts_with("<c:Red>"))
      << form->CommandList()->LineText(1);
  EXPECT_FALSE(form->CommandList()->LineText(2).starts_with("<c:Red>"));
  ASSERT_EQ(p.Messages.size(), 1u);
  EXPECT_EQ(p.Messages[0].Title, "Warning");
  EXPECT_EQ(p.Messages[0].Text.toStdString(),
            filetexts::MissingObjects(1) + "\nSelect Group \"head\": no such group");
  // The line's tool tip gives the same reason as the warning.
  EXPECT_EQ(form->CommandList()->item(1)->toolTip(), "Select Group \"head\": no such group");

  // Appended to the stack, the same commands warn once more, for their own line.
  p.OpenFileAnswers = {Path("Lift.stk")};
  // No appends: the 2 appended lines become rows 3 and 4, and row 3 is the one that selects the
  // group.
  p.MessageAnswers = {QMessageBox::No};
  Item("ActLoadStack")->trigger();
  ASSERT_EQ(form->CommandList()->count(), 5);
  EXPECT_TRUE(form->CommandList()->LineText(3).starts_with("<c:Red>"));
  EXPECT_EQ(p.Messages.back().Text.toStdString(),
            filetexts::MissingObjects(1) + "\nSelect Group \"head\": no such group");

  // On the figure that has the group nothing is red and nothing warns.
  C().Live().Mesh(0)->GroupByName("skull")->Name = "head";
  p.Messages.clear();
  p.OpenFileAnswers = {Path("Lift.stk")};
  // Yes replaces the stack, and the only message is the question itself.
  p.MessageAnswers = {QMessageBox::Yes};
  Item("ActLoadStack")->trigger();
  EXPECT_FALSE(form->CommandList()->LineText(1).starts_with("<c:Red>"));
  EXPECT_EQ(p.Messages.size(), 1u) << "only the substitution question";
}

TEST_F(FileFlowsTest, EachKindOfFileDialogOpensWhereItsLastFileWas) {
  Window();
  std::filesystem::create_directories(dir.Path() / "figures");
  // A copy in a subfolder, so the figure dialog's folder differs from the stack's.
  std::filesystem::copy_file(SamplePath(), dir.Path() / "figures" / "figure.obj");
  const QString figures = Path("figures");
  LoadFigureFromMenu(Path("figures/figure.obj"));
  ASSERT_EQ(p.OpenDialogs.size(), 1u);
  EXPECT_TRUE(p.OpenDialogs[0].Folder.isEmpty()) << "the first time: the working folder";
  LiftHead();
  p.SaveFileAnswers = {Path("Lift")};
  // The stack is saved in the test folder itself, not in the figures folder.
  Item("ActSaveStack")->trigger();

  // Another kind keeps its own folder; the figure's is remembered, also by a new window.
  form.reset();
  Window();
  LoadFigureFromMenu(Path("figures/figure.obj"));
  EXPECT_EQ(QFileInfo(p.OpenDialogs.back().Folder).canonicalFilePath(),
            QFileInfo(figures).canonicalFilePath());
  // A stack must exist for ActSaveStack to show its dialog.
  StartStack();
  p.SaveFileAnswers = {Path("Again")};
  Item("ActSaveStack")->trigger();
  // The stack dialog opens where Lift.stk was saved.
  EXPECT_EQ(QFileInfo(p.SaveDialogs.back().Folder).canonicalFilePath(),
            QFileInfo(Path("")).canonicalFilePath());
  // An empty answer cancels the project dialog.
  p.OpenFileAnswers = {QString()};
  p.MessageAnswers = {QMessageBox::No};  // do not save the work first
  Item("ActLoadPrj")->trigger();
  // No project was opened or saved before, so its folder is still empty.
  EXPECT_TRUE(p.OpenDialogs.back().Folder.isEmpty());
}

TEST_F(FileFlowsTest, ADamagedProjectIsRefusedAndTheWorkStays) {
  Window();
  LoadFigureFromMenu(Sample());
  LiftHead();
  p.SaveFileAnswers = {Path("Model")};
  Item("ActSavePrj")->trigger();
  const std::string bytes = ReadAll(Path("Model.vnx"));
  // Long enough for the half-length copy to cut the file's contents.
  ASSERT_GT(bytes.size(), 100u);
  QTest::mouseClick(form->ToolButtons(8).at(0), Qt::LeftButton);  // modified again
  ASSERT_EQ(C().CurrentLine(), 3);

  const struct {
    const char* File;
    std::string Bytes;
  } cases[] = {
      {"Truncated.vnx", bytes.substr(0, bytes.size() / 2)},
      {"Foreign.vnx", "# not a project\r\n"},
      {"Empty.vnx", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const QString file = QString::fromStdString(dir.Write(c.File, c.Bytes));
    const TWork before = Work();
    p.Messages.clear();
    // No to the save-first question, so the load goes ahead to the damaged file.
    p.MessageAnswers = {QMessageBox::No};  // do not save first
    p.OpenFileAnswers = {file};
    Item("ActLoadPrj")->trigger();
    // Two messages: the save question, then the error.
    ASSERT_EQ(p.Messages.size(), 2u);
    EXPECT_EQ(p.Messages[1].Title, "Error");
    EXPECT_EQ(p.Messages[1].Icon, QMessageBox::Critical);
    EXPECT_FALSE(p.Messages[1].Text.isEmpty());
    EXPECT_EQ(Work(), before);
    // The title still names the project saved before.
    EXPECT_EQ(form->windowTitle(), "Tarvel V.1.0a  [Model][*]");
  }
}

TEST_F(FileFlowsTest, RecentFilesKeepTheTenNewestAndOpenThem) {
  Window();
  std::vector<QString> files;
  // Eleven files, one more than the list keeps.
  for (int i = 0; i < 11; ++i)
    files.push_back(
        QString::fromStdString(dir.Write("f" + std::to_string(i) + ".obj", kSideFigure)));
  for (const QString& f : files) ASSERT_TRUE(form->OpenFile(f));
  ASSERT_EQ(form->RecentItems().size(), 10u);
  // The newest comes first. Accelerators run "&1" to "&9", then "1&0", so entry 9 holds files[1]
  // and files[0] has dropped out.
  EXPECT_EQ(form->RecentItems()[0]->text(), "&1 " + files[10]);
  EXPECT_EQ(form->RecentItems()[8]->text(), "&9 " + files[2]);
  EXPECT_EQ(form->RecentItems()[9]->text(), "1&0 " + files[1]);

  // A figure opened again from its entry moves to the top.
  form->RecentItems()[5]->trigger();  // files[5]
  // Eleven opens plus this one make 12 meshes.
  EXPECT_EQ(C().Live().MeshCount(), 12);
  EXPECT_EQ(form->RecentItems()[0]->text(), "&1 " + files[5]);
  EXPECT_EQ(form->RecentItems()[1]->text(), "&2 " + files[10]);
  EXPECT_EQ(form->RecentItems().size(), 10u);

  // A file deleted since: nothing happens, and nothing is asked.
  QFile::remove(files[10]);
  // Entry 1 now holds the deleted files[10].
  form->RecentItems()[1]->trigger();
  EXPECT_EQ(C().Live().MeshCount(), 12);
  EXPECT_TRUE(p.Messages.empty());

  // A project entry asks about the unsaved work first; Cancel keeps it.
  p.SaveFileAnswers = {Path("Model")};
  Item("ActSavePrj")->trigger();
  // The project is saved with 12 meshes; this load makes 13 and pushes Model.vnx to the second
  // entry.
  LoadFigureFromMenu(files[0]);
  ASSERT_EQ(form->RecentItems()[1]->text(), "&2 " + Path("Model.vnx"));
  p.MessageAnswers = {QMessageBox::Cancel};
  form->RecentItems()[1]->trigger();
  EXPECT_EQ(C().Live().MeshCount(), 13);
  p.MessageAnswers = {QMessageBox::No};
  // No skips saving, and the project comes back with its 12 meshes, unmodified.
  form->RecentItems()[1]->trigger();
  EXPECT_EQ(C().Live().MeshCount(), 12);
  EXPECT_FALSE(C().Modified());
}

TEST_F(FileFlowsTest, SnapshotsAndTargetsAreWrittenOrTheReasonIsShown) {
  Window([](TStackController&, QWidget* parent) {
    // A 64 by 48 placeholder, so snapshots come from a view of known size.
    auto* placeholder = new TViewPlaceholder(parent);
    placeholder->resize(64, 48);
    return TViewPart{placeholder, placeholder};
  });
  // Given without an extension, the snapshot is written as shot.bmp.
  p.SaveFileAnswers = {Path("shot")};
  Item("MnuSnapshot")->trigger();
  const std::string bmp = ReadAll(Path("shot.bmp"));
  // A BMP file header and info header take 54 bytes, so the file must hold more than that.
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // 96 dots per inch: 3780 pixels per metre, both ways.
  EXPECT_EQ(bmp.substr(38, 8), std::string("\xc4\x0e\0\0\xc4\x0e\0\0", 8));
  // A name ending in ".png" gives a PNG of the view that Qt reads back.
  p.SaveFileAnswers = {Path("shot.png")};
  Item("MnuSnapshot")->trigger();
  EXPECT_EQ(ReadAll(Path("shot.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  QImageReader png(Path("shot.png"));
  const QImage shot = png.read();
  ASSERT_FALSE(shot.isNull()) << png.errorString().toStdString();
  // Both formats render the same view, so their sizes match.
  EXPECT_EQ(shot.size(), QImage(Path("shot.bmp")).size());
  EXPECT_EQ(shot.dotsPerMeterX(), 3780);

  LoadFigureFromMenu(Sample());
  ImportIntoHead(WriteHeadTarget("Smile.obj", "v 0 0 0\r\n"), "Smile");
  QTreeWidgetItem* smile = TSceneTree::NodeOf(Head().MorphTargets[0]->TreeNode);

  // A folder that does not exist: the system's reason, and no file.
  const QString nowhere = Path("no such folder/out");
  // The snapshot and the target export are run through the same check.
  for (const std::function<void()>& write :
       {std::function<void()>([&] { Item("MnuSnapshot")->trigger(); }),
        std::function<void()>([&] { ChoosePopup(smile, "Export Morph target"); })}) {
    p.Messages.clear();
    p.SaveFileAnswers = {nowhere};
    write();
    ASSERT_EQ(p.Messages.size(), 1u);
    EXPECT_EQ(p.Messages[0].Title, "Error");
    EXPECT_TRUE(p.Messages[0].Text.contains("No such file or directory"))
        << p.Messages[0].Text.toStdString();
  }

  // An existing file is replaced only after the overwrite question.
  const QString old = QString::fromStdString(dir.Write("Smile.obj", "old"));
  p.Messages.clear();
  // "Smile" is saved as Smile.obj, which collides with the file above.
  p.SaveFileAnswers = {Path("Smile")};
  p.MessageAnswers = {QMessageBox::Yes};
  ChoosePopup(smile, "Export Morph target");
  ASSERT_EQ(p.Messages.size(), 1u);
  EXPECT_EQ(p.Messages[0].Title, "Confirm Save As");
  EXPECT_EQ(p.Messages[0].Text, "Smile.obj already exists.\nDo you want to replace it?");
  EXPECT_EQ(p.Messages[0].Buttons, QMessageBox::Yes | QMessageBox::No);
  // The file now starts with a vertex line, so Yes let the export replace it.
  EXPECT_EQ(ReadAll(old).substr(0, 2), "v ");
}

}  // namespace
}  // namespace tarvel::test

// Finding objects and fitting the figure in the window: the chooser behind the tool pages and
// "Add command in stack", new commands' start distances on figures of other sizes, and the
// column widths of the first start.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <string>
#include <vector>

#include "FigureGenerator.h"
#include "FormMainFixture.h"
#include "app/ColumnWidths.h"
#include "app/CommandList.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "commands/Kinds.h"
#include "commands/SoftSelection.h"

namespace tarvel::test {
namespace {

class FindingFlowsTest : public TFormMainTest {
 protected:
  // The sample figure made `factor` times as large, in a file of this name.
  std::string ScaledSample(double factor, const std::string& name) {
    samples::TFigureShape shape = samples::SampleShape();
    shape.Scale = factor;
    const std::string file = (dir.Path() / (name + ".obj")).string();
    samples::WriteFigure(shape, file);
    return file;
  }
  void Load(const std::string& file) {
    ASSERT_TRUE(Form().LoadPoserObj(QString::fromStdString(file)));
  }
  void Click(int tag) { QTest::mouseClick(Form().ToolButtons(tag).at(0), Qt::LeftButton); }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int i = 0; i < Form().CommandList()->count(); ++i)
      out.push_back(Form().CommandList()->LineText(i));
    return out;
  }
  // The names of the groups whose name contains `part`, in mesh order.
  std::vector<std::string> GroupsWith(const std::string& part) {
    std::vector<std::string> out;
    Form().Controller().Live().Mesh(0)->Groups.ForEach([&](const TGroup& g) {
      if (MatchesFilter(FromLatin1(g.Name), FromLatin1(part))) out.push_back(g.Name);
    });
    return out;
  }
  int CentreWidth() { return Form().Placement().CentreWidth; }
  int TreeWidth() { return Form().Placement().TreeWidth; }
};

// The Selections page's "Select group" lists the figure's groups; each group chosen adds one
// command, in list order, as the tree's pop-up menu adds one.
TEST_F(FindingFlowsTest, ChooserOnAPageAddsOneCommandPerChosenObject) {
  Load(SamplePath());
  StartStack();
  TFormMain& f = Form();
  TGroup* head = f.Controller().Live().Mesh(0)->GroupByName("head");
  f.Tree()->setCurrentItem(TSceneTree::NodeOf(head->TreeNode));
  prompts.ChooserFilters = {QString("arm")};
  Click(1);
  ASSERT_EQ(prompts.ChooserRequests.size(), 1u);
  const TChooserRequest& request = prompts.ChooserRequests[0];
  EXPECT_EQ(request.KindName, "Select Group");
  EXPECT_EQ(request.MeshName, "figure");
  EXPECT_EQ(static_cast<int>(request.Entries.size()),
            f.Controller().Live().Mesh(0)->Groups.Count());
  EXPECT_EQ(request.Preset.Group, head) << "the tree's group starts chosen";
  const std::vector<std::string> arms = GroupsWith("arm");
  ASSERT_EQ(arms.size(), 2u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Modify geometries to create a morph target",
                                               "Select group <b>" + arms[0] + "</b>",
                                               "Select group <b>" + arms[1] + "</b>"}));
  // The same commands as the tree's pop-up menu makes: they select those groups' faces.
  const TObjData& mesh = *f.Controller().Live().Mesh(0);
  for (const std::string& name : arms)
    for (std::int32_t face : mesh.GroupByName(name)->Faces)
      EXPECT_TRUE(mesh.Faces[face].Selected) << name;

  // Cancelling the chooser adds nothing; so does a page kind without objects to choose.
  prompts.ChooserFilters = {std::nullopt};
  Click(3);
  EXPECT_EQ(f.CommandList()->count(), 3);
  EXPECT_EQ(prompts.ChooserRequests.back().KindName, "Select material");

  // "Add command in stack" opens the chooser for such a kind too; padlocks take groups.
  prompts.CommandAnswers = {f.Controller().Stack()->FindDescriptor(502)};
  prompts.ChooserFilters = {QString("HEAD")};
  Action("ActStackAddComm")->trigger();
  EXPECT_EQ(f.CommandList()->LineText(3), "Lock edit of group <b>head</b>");
  // Group materials are listed by group and material.
  prompts.ChooserFilters = {QString("lHand / ")};
  Click(5);
  const int entries = f.Controller().Live().Mesh(0)->GroupByName("lHand")->GroupMats.Count();
  ASSERT_GE(entries, 1);
  ASSERT_EQ(f.CommandList()->count(), 4 + entries);
  for (int line = 4; line < 4 + entries; ++line) {
    EXPECT_EQ(f.CommandList()->LineText(line).rfind("Select material <b>", 0), 0u);
    EXPECT_NE(f.CommandList()->LineText(line).find("of group <b>lHand</b>"), std::string::npos);
  }
  EXPECT_EQ(prompts.AddModeQuestions, 0);
}

// Inserting several commands in the middle of the stack asks once where they go.
TEST_F(FindingFlowsTest, ChosenObjectsInsertedInTheMiddleAskOnce) {
  Load(SamplePath());
  StartStack();
  Click(7);
  Click(8);
  Form().Controller().MakeCurrent(1);
  prompts.AddModeAnswers = {TAddMode::Insert};
  prompts.ChooserFilters = {QString("Shin")};
  Click(2);
  EXPECT_EQ(prompts.AddModeQuestions, 1);
  const std::vector<std::string> shins = GroupsWith("shin");
  ASSERT_EQ(shins.size(), 2u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Modify geometries to create a morph target", "Select all",
                         "Deselect group <b>" + shins[0] + "</b>",
                         "Deselect group <b>" + shins[1] + "</b>", "Clear selection"}));
}

// A soft selection added in the window starts with a fall-off that fits the figure: 0.01 on
// the sample, 17 times that on a figure 17 units tall. A recipe without the key keeps 0.01 on
// both.
TEST_F(FindingFlowsTest, NewSoftSelectionFitsTheFigureButARecipeKeepsItsValue) {
  const std::string recipe =
      dir.Write("recipe.json", R"({"format": "tarvel-stack", "version": 1, "target": 1,
                                    "commands": [{"kind": "soft-selection"}]})");
  const struct {
    double Factor;
    float Fallout;
  } cases[] = {{1, 0.01f}, {17 / 0.73, 0.17f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Factor);
    form.reset();
    Load(c.Factor == 1 ? SamplePath() : ScaledSample(c.Factor, "figure17"));
    StartStack();
    Click(10);
    TStackController& controller = Form().Controller();
    const auto* soft = dynamic_cast<const TSCSoftSelection*>(controller.Stack()->Command(1));
    ASSERT_NE(soft, nullptr);
    EXPECT_NEAR(soft->Fallout, c.Fallout, 1e-6);
    const auto edits = Form().ParamPanel()->findChildren<QDoubleSpinBox*>();
    ASSERT_FALSE(edits.empty());
    EXPECT_NEAR(edits[0]->value(), c.Fallout, 1e-4) << "the Fallout edit shows it";

    // The recipe replaces the stack: its soft selection has the start value.
    prompts.MessageAnswers = {QMessageBox::Yes};
    ASSERT_TRUE(Form().LoadStackFile(QString::fromStdString(recipe)));
    const auto* loaded = dynamic_cast<const TSCSoftSelection*>(controller.Stack()->Command(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Fallout, 0.01f);
    controller.SetModified(false);
  }
}

// At the first start the columns fit the initial stack caption and the longest mesh and group
// names, at most a third of the window each; widths stored afterwards win.
TEST_F(FindingFlowsTest, FirstStartColumnsFitTheirTextsAndStoredWidthsWin) {
  TFormMain& f = Form();
  const std::string caption = "Modify geometries to create a morph target";
  const int window = f.width();
  EXPECT_EQ(CentreWidth(), FittedColumnWidth(ListWidthFor(*f.CommandList(), caption), 121, window));
  EXPECT_GT(CentreWidth(), 121) << "the caption does not fit 121 pixels";
  EXPECT_LE(CentreWidth(), std::max(121, window / 3));

  const std::string name = "makehuman_default_character_2024";
  Load(ScaledSample(1, name));
  std::vector<std::string> groups;
  f.Controller().Live().Mesh(0)->Groups.ForEach([&](const TGroup& g) { groups.push_back(g.Name); });
  const int fitted = FittedColumnWidth(
      std::max(TreeWidthFor(*f.Tree(), {name}), TreeWidthFor(*f.Tree(), groups, 2)), 142, window);
  EXPECT_EQ(TreeWidth(), fitted);
  EXPECT_GT(TreeWidth(), 142);
  EXPECT_LE(TreeWidth(), std::max(142, window / 3));

  // Stored widths, narrower than the texts, come back as they were.
  TPlacement stored = f.Placement();
  stored.TreeWidth = 150;
  stored.CentreWidth = 130;
  f.ApplyPlacement(stored);
  f.Controller().SetModified(false);
  f.WriteSettings();
  form.reset();
  TFormMain& second = Form();
  EXPECT_EQ(TreeWidth(), 150);
  EXPECT_EQ(CentreWidth(), 130);
  Load(ScaledSample(1, name));
  EXPECT_EQ(TreeWidth(), 150);
  second.Controller().SetModified(false);
}

TEST(ColumnWidthsTest, FittedWidthKeepsWithinTheLaidOutWidthAndAThird) {
  const struct {
    int Needed, LaidOut, Window, Width;
  } cases[] = {{300, 121, 1200, 300},
               {500, 121, 1200, 400},
               {90, 121, 1200, 121},
               {300, 121, 300, 121},
               {0, 142, 0, 142}};
  for (const auto& c : cases)
    EXPECT_EQ(FittedColumnWidth(c.Needed, c.LaidOut, c.Window), c.Width)
        << c.Needed << " " << c.Window;
}

}  // namespace
}  // namespace tarvel::test

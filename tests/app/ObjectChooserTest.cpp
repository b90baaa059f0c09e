// The object chooser: its entries, its filter and the objects it gives back, on the sample
// figure.
#include "app/ObjectChooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "stack/MultiObjData.h"
#include "stack/StackTarget.h"

namespace tarvel {
namespace {

// Loads the sample figure into `live` once per test, keeps the mesh it gives back in `mesh`, and
// sends the chooser's error texts into `errors` so a test can read them instead of a message box.
class ObjectChooserTest : public ::testing::Test {
 protected:
  ObjectChooserTest() {
    mesh = live.AddObjFile(std::string(TARVEL_SAMPLES_DIR) + "/figure.obj");
    // With ShowError replaced, a refused OK leaves its text in `errors` and shows nothing on
    // screen, so the tests run without anyone answering a box.
    form.ShowError = [this](const QString& text) { errors.push_back(text.toStdString()); };
  }
  // The texts of the lines the filter shows.
  std::vector<std::string> Shown() const {
    // Only lines the filter leaves visible are counted; a hidden line can still be selected, which
    // is why the selection is checked through Chosen() and not through this list.
    std::vector<std::string> out;
    for (int i = 0; i < form.List()->count(); ++i)
      if (!form.List()->item(i)->isHidden())
        out.push_back(form.List()->item(i)->text().toStdString());
    return out;
  }
  // Exact, case-sensitive match; the first line with that text, or nullptr when no line has it.
  QListWidgetItem* Line(const QString& text) const {
    const auto found = form.List()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found[0];
  }
  TGroup& Group(const char* name) { return *mesh->GroupByName(name); }

  // Members are destroyed in reverse order, so `errors`, `form` and `mesh` go before `live`, which
  // the mesh came from.
  TMultiObjData live;
  TObjData* mesh = nullptr;
  TFormChooseObjects form;
  std::vector<std::string> errors;
};

// Each stack command kind of the target found by 1 names the kind of object it takes: here 1000
// takes a morph target, while 7, 10 and 101 take none. The streamed kind tells which case failed.
TEST_F(ObjectChooserTest, KindsTakeTheObjectOfTheirTreeMenu) {
  const TStackTarget& target = *FindStackTarget(1);
  const struct {
    std::int32_t Kind;
    TObjectKind Object;
  } cases[] = {
      {1, TObjectKind::Group},   {2, TObjectKind::Group},    {502, TObjectKind::Group},
      {503, TObjectKind::Group}, {3, TObjectKind::Material}, {4, TObjectKind::Material},
      {5, TObjectKind::Entry},   {6, TObjectKind::Entry},    {1000, TObjectKind::MorphTarget},
      {7, TObjectKind::None},    {10, TObjectKind::None},    {101, TObjectKind::None}};
  for (const auto& c : cases)
    EXPECT_EQ(ObjectTakenBy(*target.FindDescriptor(c.Kind)), c.Object) << c.Kind;
}

// For each object kind the entries follow the mesh's own lists in order, and each entry holds the
// object's pointer as well as its text.
TEST_F(ObjectChooserTest, EntriesAreTheMeshsObjectsInMeshOrder) {
  const std::vector<TChooserEntry> groups = ChooserEntries(*mesh, TObjectKind::Group);
  ASSERT_EQ(static_cast<int>(groups.size()), mesh->Groups.Count());
  for (int i = 0; i < mesh->Groups.Count(); ++i) {
    EXPECT_EQ(groups[static_cast<std::size_t>(i)].Text.toStdString(), mesh->Groups[i]->Name);
    EXPECT_EQ(groups[static_cast<std::size_t>(i)].Object.Group, mesh->Groups[i]);
  }
  const std::vector<TChooserEntry> materials = ChooserEntries(*mesh, TObjectKind::Material);
  ASSERT_EQ(static_cast<int>(materials.size()), mesh->Materials.Count());
  EXPECT_EQ(materials.back().Object.Material, mesh->Materials[mesh->Materials.Count() - 1]);
  // Entries name their group and their material.
  int entries = 0;
  // Entries are group and material pairs, so their number is the sum of GroupMats counts over all
  // groups.
  mesh->Groups.ForEach([&](TGroup& g) { entries += g.GroupMats.Count(); });
  const std::vector<TChooserEntry> pairs = ChooserEntries(*mesh, TObjectKind::Entry);
  ASSERT_EQ(static_cast<int>(pairs.size()), entries);
  ASSERT_FALSE(pairs.empty());
  const TGroupMatInfo& first = *pairs[0].Object.Entry;
  // An entry's text joins its group's name and its own name with " / ", so a group "hip" with an
  // entry named "Skin" reads "hip / Skin".
  EXPECT_EQ(pairs[0].Text.toStdString(), first.Group->Name + " / " + first.Name());
  // Morph targets and None are expected to give empty lists for this mesh.
  EXPECT_TRUE(ChooserEntries(*mesh, TObjectKind::MorphTarget).empty());
  EXPECT_TRUE(ChooserEntries(*mesh, TObjectKind::None).empty());
}

// Typing a part of a name shows every name that contains it, whatever the letter case.
TEST_F(ObjectChooserTest, FilterShowsTheNamesThatContainItIgnoringCase) {
  form.Prepare("Select Group", "figure", ChooserEntries(*mesh, TObjectKind::Group));
  // " fOrEa " passing shows that the filter drops the outer spaces and ignores letter case; "lsh"
  // matches two names that share a prefix.
  const struct {
    const char* Filter;
    std::vector<std::string> Shown;
  } cases[] = {{"arm", {"lForeArm", "rForeArm"}},
               {"ARM", {"lForeArm", "rForeArm"}},
               {" fOrEa ", {"lForeArm", "rForeArm"}},
               {"lsh", {"lShldr", "lShin"}},
               {"zebra", {}}};
  // Both lists are sorted, so only which lines show is compared, not their order.
  for (const auto& c : cases) {
    form.FilterEdit()->setText(c.Filter);
    std::vector<std::string> shown = Shown();
    std::vector<std::string> expected = c.Shown;
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << c.Filter;
  }
  // An empty filter shows every group again.
  form.FilterEdit()->clear();
  EXPECT_EQ(static_cast<int>(Shown().size()), mesh->Groups.Count());
  EXPECT_TRUE(MatchesFilter("lForeArm", ""));
  EXPECT_FALSE(MatchesFilter("lForeArm", "arms"));
}

// What is chosen comes back in list order, whatever the order of the clicks, and stays chosen
// while the filter hides it.
TEST_F(ObjectChooserTest, ChosenObjectsComeBackInListOrder) {
  // The fourth argument preselects head, so the dialog opens with one choice.
  form.Prepare("Select Group", "figure", ChooserEntries(*mesh, TObjectKind::Group),
               {&Group("head")});
  EXPECT_EQ(form.Chosen().size(), 1u) << "the tree's group starts chosen";
  form.List()->clearSelection();
  // Lines are picked under two different filters; the forearms, hidden once "hip" is typed, must
  // stay chosen.
  form.FilterEdit()->setText("arm");
  Line("rForeArm")->setSelected(true);
  Line("lForeArm")->setSelected(true);
  form.FilterEdit()->setText("hip");
  Line("hip")->setSelected(true);
  form.FilterEdit()->clear();
  std::vector<TGroup*> chosen;
  for (const TSceneChoice& c : form.Chosen()) chosen.push_back(c.Group);
  std::vector<TGroup*> expected;
  // The expected list is built in mesh order, while rForeArm was clicked before lForeArm, so this
  // checks list order and not click order.
  mesh->Groups.ForEach([&](TGroup& g) {
    if (g.Name == "hip" || g.Name == "lForeArm" || g.Name == "rForeArm") expected.push_back(&g);
  });
  EXPECT_EQ(chosen, expected);
  EXPECT_TRUE(form.CountLabel()->text().contains("3 chosen"))
      << form.CountLabel()->text().toStdString();
  // With three groups chosen, OK accepts and shows no error.
  form.OkButton()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ObjectChooserTest, OkWithoutAChoiceSaysSoAndStaysOpen) {
  form.Prepare("Select material", "figure", ChooserEntries(*mesh, TObjectKind::Material));
  // With nothing chosen, OK shows one error and leaves the dialog not accepted.
  form.OkButton()->click();
  EXPECT_EQ(errors, (std::vector<std::string>{"You must choose an object!"}));
  EXPECT_NE(form.result(), QDialog::Accepted);
  // "Choose all shown" takes only what the filter shows.
  form.FilterEdit()->setText("a");
  const std::size_t shown = Shown().size();
  form.AllButton()->click();
  EXPECT_EQ(form.Chosen().size(), shown);
  EXPECT_LT(shown, static_cast<std::size_t>(mesh->Materials.Count()));
  // "None" clears every choice, hidden or shown.
  form.NoneButton()->click();
  EXPECT_TRUE(form.Chosen().empty());
}

}  // namespace
}  // namespace tarvel

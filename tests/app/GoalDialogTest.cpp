// "Create a morph target" for a whole mesh: ticks, names, "Name for all", taken names, Cancel.
#include "app/GoalDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

namespace tarvel {
namespace {

using TNames = std::vector<std::optional<std::string>>;

TMorphGoalRequest Request() {
  TMorphGoalRequest r;
  r.Title = "Create a morph target";
  r.MeshLine = "Mesh:figure";
  r.Groups = {{"head", "head_", {"Smile"}}, {"neck", "neck_", {}}, {"chest", "chest_", {}}};
  return r;
}

class GoalDialogTest : public ::testing::Test {
 protected:
  GoalDialogTest() {
    form.ShowError = [this](const QString& text) { errors.push_back(text.toStdString()); };
    form.Prepare(Request());
  }
  TFormCreateMorphs form;
  std::vector<std::string> errors;
};

TEST_F(GoalDialogTest, ListsEveryChangedGroupTickedWithItsProposedName) {
  EXPECT_EQ(form.windowTitle(), "Create a morph target");
  EXPECT_EQ(form.MeshLine()->text(), "Mesh:figure");
  ASSERT_EQ(form.GroupCount(), 3);
  const char* names[] = {"head", "neck", "chest"};
  for (int g = 0; g < 3; ++g) {
    EXPECT_TRUE(form.Tick(g)->isChecked());
    EXPECT_EQ(form.Tick(g)->text(), names[g]);
    EXPECT_EQ(form.NameEdit(g)->text(), QString(names[g]) + "_");
  }
  form.OkButton()->click();
  EXPECT_EQ(form.Result(), (TNames{"head_", "neck_", "chest_"}));
}

TEST_F(GoalDialogTest, NameForAllSetsEveryNameAndUntickedGroupsAreLeftOut) {
  QTest::keyClicks(form.NameForAll(), "Bend");
  for (int g = 0; g < 3; ++g) EXPECT_EQ(form.NameEdit(g)->text(), "Bend");
  form.Tick(1)->setChecked(false);
  EXPECT_FALSE(form.NameEdit(1)->isEnabled());
  // One name changed by hand after "Name for all"; a blank name is the proposed one.
  form.NameEdit(2)->setText("  ");
  form.OkButton()->click();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form.Result(), (TNames{"Bend", std::nullopt, "chest_"}));
}

TEST_F(GoalDialogTest, NameTheGroupAlreadyHasIsRefused) {
  form.NameEdit(0)->setText("smile");  // names compare ignoring case
  form.OkButton()->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "The group \"head\" already has a morph target \"smile\".");
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // Without its tick the group makes no target, so its name is no matter.
  form.Tick(0)->setChecked(false);
  form.OkButton()->click();
  EXPECT_EQ(form.Result(), (TNames{std::nullopt, "neck_", "chest_"}));
}

TEST_F(GoalDialogTest, CancelGivesNoNames) {
  QTimer::singleShot(0, form.CancelButton(), [this] { form.CancelButton()->click(); });
  EXPECT_EQ(form.Ask(Request()), std::nullopt);
  // Opened again, it starts afresh.
  QTimer::singleShot(0, form.OkButton(), [this] { form.OkButton()->click(); });
  EXPECT_EQ(form.Ask(Request()), (TNames{"head_", "neck_", "chest_"}));
}

}  // namespace
}  // namespace tarvel

// Writing a morph made in the window as Poser files: File > Export > "Poser morph..." and the
// target's "Export as Poser morph...", the character file beside the original, the poses, the
// question before a morph's channels are replaced and the refusals that leave no file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "FormMainFixture.h"
#include "app/PoserDialog.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "mesh/PoserFile.h"
#include "mesh/PoserFixture.h"

namespace tarvel::test {
namespace {

namespace fs = std::filesystem;

class PoserExportFlowsTest : public TFormMainTest {
 protected:
  // Opens Hero.cr2 in its content folder, lifts the left forearm by a stack (which moves the
  // shoulder's vertices at the joint too) and runs the goal with the one name "Lift".
  void MakeLift() {
    content.Geometry("Figure.obj", ReadAll(kSample));
    character =
        content.Character("Hero.cr2", CharacterText(":Runtime:Geometries:Maker:Figure.obj"));
    ASSERT_TRUE(Form().OpenFile(QString::fromStdString(character)));
    StartStack();
    TStackController& c = Form().Controller();
    TSceneChoice arm;
    arm.Group = c.Live().Mesh(0)->GroupByName("lForeArm");
    c.AddCommand(*c.Stack()->FindDescriptor(1), arm);
    c.AddCommand(*c.Stack()->FindDescriptor(101));
    auto* edit = Form().ParamPanel()->Content()->findChild<QDoubleSpinBox*>();
    ASSERT_NE(edit, nullptr);
    edit->setValue(0.125);
    prompts.MorphNameAnswers.assign(100, std::string("Lift"));
    prompts.MessageAnswers = {QMessageBox::Yes};  // clear the stack
    Form().GoalItems()[0]->trigger();
    ASSERT_EQ(c.Stack(), nullptr);
    prompts.Messages.clear();
  }
  TObjData& Mesh() { return *Form().Controller().Live().Mesh(0); }
  fs::path Folder() const { return fs::path(character).parent_path(); }
  // Triggers File > Export > "Poser morph..." with the choice and the file answered.
  void ExportFromMenu(const std::string& morph, const fs::path& file) {
    prompts.PoserMorphAnswers.push_back(TPoserExportChoice{morph, {}});
    prompts.SaveFileAnswers.push_back(QString::fromStdString(file.string()));
    Action("MnuExportPoserMorph")->trigger();
  }
  // A target of the arm made here: its own positions with the third vertex moved by `dz`.
  void AddArmTarget(const std::string& name, double dz) {
    TGroup& arm = *Mesh().GroupByName("lForeArm");
    auto t = std::make_unique<TMorphTarget>(&arm);
    t->Name = name;
    for (const TGroupVertex& e : arm.Vertices) t->Positions.Add(*arm.VertexOf(e));
    t->Positions[2].Z += dz;
    arm.MorphTargets.Add(std::move(t));
  }
  bool ErrorShown(const std::string& text) const {
    for (const TShownMessage& m : prompts.Messages)
      if (m.Title == "Error" && m.Text.toStdString().find(text) != std::string::npos) return true;
    return false;
  }

  TContent content;
  std::string character;
};

TEST_F(PoserExportFlowsTest, TheMorphGoesBesideTheOriginalAndReopensWithTheFiguresOwnMorphs) {
  MakeLift();
  EXPECT_EQ(Captions(Form().FileMenu()->findChild<QMenu*>("MnuExport")),
            std::vector<std::string>{"Poser morph..."});
  const fs::path copy = Folder() / "Hero-Lift.cr2";
  ExportFromMenu("Lift", copy);
  ASSERT_EQ(prompts.PoserMorphRequests.size(), 1u);
  EXPECT_EQ(prompts.PoserMorphRequests[0].Names, std::vector<std::string>{"Lift"});
  // The dialog proposes the original's folder and a name after the figure and the morph.
  const TFileDialogInfo& dialog = prompts.SaveDialogs.back();
  EXPECT_EQ(fs::path(dialog.Folder.toStdString()), Folder());
  EXPECT_EQ(dialog.ProposedName, "Hero-Lift");
  EXPECT_EQ(dialog.DefaultExtension, "cr2");
  ASSERT_TRUE(fs::exists(copy)) << (prompts.Messages.empty()
                                        ? ""
                                        : prompts.Messages.back().Text.toStdString());

  // Reopened, the copy gives the new morph of every changed part and the figure's own morphs.
  ASSERT_TRUE(Form().OpenFile(QString::fromStdString(copy.string())));
  const TObjData& made = *Form().Controller().Live().Mesh(0);
  const TObjData& back = *Form().Controller().Live().Mesh(1);
  int parts = 0;
  for (std::int32_t g = 0; g < made.Groups.Count(); ++g) {
    const TGroup& group = *made.Groups[g];
    const TMorphTarget* lift = group.MorphTargetByName("Lift");
    if (!lift) continue;
    ++parts;
    const TMorphTarget* read = back.Groups[g]->MorphTargetByName("Lift");
    ASSERT_NE(read, nullptr) << group.Name;
    for (std::int32_t k = 0; k < group.Vertices.Count(); ++k)
      ASSERT_NEAR(read->Positions[k].Y, lift->Positions[k].Y, 1e-6) << group.Name << " " << k;
  }
  EXPECT_GE(parts, 2);
  EXPECT_NE(back.GroupByName("hip")->MorphTargetByName("Belly"), nullptr);
  EXPECT_NE(back.GroupByName("lForeArm")->MorphTargetByName("Thin"), nullptr);
  EXPECT_TRUE(ReadAll(character).find("Lift") == std::string::npos);  // the original as it was
}

TEST_F(PoserExportFlowsTest, DeltasAreTakenFromTheBaseWhileALaterStackLineMovesTheMesh) {
  MakeLift();
  // A new stack lifts the whole forearm again and stays current: the written deltas still go
  // from the figure's base to the targets, not from the moved mesh.
  StartStack();
  TStackController& c = Form().Controller();
  TSceneChoice arm;
  arm.Group = Mesh().GroupByName("lForeArm");
  c.AddCommand(*c.Stack()->FindDescriptor(1), arm);
  c.AddCommand(*c.Stack()->FindDescriptor(101));
  // The panel's own controls: the first panel's widgets may still wait for their deletion.
  QDoubleSpinBox* edit = nullptr;
  for (const auto& control : Form().ParamPanel()->Controls())
    if (!edit) edit = qobject_cast<QDoubleSpinBox*>(control->Widget());
  ASSERT_NE(edit, nullptr);
  const auto sum = [&] {
    double total = 0;
    for (std::int32_t i = 0; i < Mesh().Vertices.Count(); ++i) total += Mesh().Vertices[i].X;
    return total;
  };
  const double before = sum();
  edit->setValue(edit->value() + 0.125);
  ASSERT_NE(sum(), before) << "the stack line moves the forearm";
  const fs::path copy = Folder() / "Hero-Lift.cr2";
  ExportFromMenu("Lift", copy);
  ASSERT_TRUE(fs::exists(copy));
  ASSERT_TRUE(Form().OpenFile(QString::fromStdString(copy.string())));
  const TObjData& made = *Form().Controller().Live().Mesh(0);
  const TObjData& back = *Form().Controller().Live().Mesh(1);
  const TGroup& group = *made.GroupByName("lForeArm");
  const TMorphTarget* lift = group.MorphTargetByName("Lift");
  const TMorphTarget* read = back.GroupByName("lForeArm")->MorphTargetByName("Lift");
  ASSERT_NE(lift, nullptr);
  ASSERT_NE(read, nullptr);
  for (std::int32_t k = 0; k < group.Vertices.Count(); ++k) {
    ASSERT_NEAR(read->Positions[k].X, lift->Positions[k].X, 1e-6) << k;
    ASSERT_NEAR(read->Positions[k].Y, lift->Positions[k].Y, 1e-6) << k;
    ASSERT_NEAR(read->Positions[k].Z, lift->Positions[k].Z, 1e-6) << k;
  }
}

TEST_F(PoserExportFlowsTest, ThePopupWritesTheInjectionPoseWithItsRemovalPoseBeside) {
  MakeLift();
  TMorphTarget* lift = Mesh().GroupByName("lForeArm")->MorphTargetByName("Lift");
  std::unique_ptr<QMenu> menu = Form().Tree()->BuildPopupMenu(TSceneTree::NodeOf(lift->TreeNode));
  ASSERT_NE(menu, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Export as Poser morph...") entry = a;
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  // A morph read from the figure is Poser's already.
  const TMorphTarget* thin = Mesh().GroupByName("lForeArm")->MorphTargetByName("Thin");
  std::unique_ptr<QMenu> own = Form().Tree()->BuildPopupMenu(TSceneTree::NodeOf(thin->TreeNode));
  for (QAction* a : own->actions())
    if (a->text() == "Export as Poser morph...") {
      EXPECT_FALSE(a->isEnabled());
    }

  const fs::path out = dir.Path() / "poses";
  fs::create_directories(out);
  TPoserMorphOptions wide;
  wide.DialMax = 2;
  prompts.PoserMorphAnswers.push_back(TPoserExportChoice{"Lift", wide});
  prompts.SaveFileAnswers.push_back(QString::fromStdString((out / "Lift-INJ.p2z").string()));
  entry->trigger();
  EXPECT_EQ(prompts.PoserMorphRequests.back().Proposed, "Lift");
  const TPoserFile inj = ReadPoserFile((out / "Lift-INJ.p2z").string());
  const TPoserFile rem = ReadPoserFile((out / "Lift-REM.p2z").string());
  ASSERT_EQ(inj.Actors.size(), rem.Actors.size());
  std::size_t channels = 0;
  for (std::size_t a = 0; a < inj.Actors.size(); ++a) {
    EXPECT_EQ(inj.Actors[a].Name, rem.Actors[a].Name);
    ASSERT_EQ(inj.Actors[a].Morphs.size(), rem.Actors[a].Morphs.size());
    for (std::size_t m = 0; m < inj.Actors[a].Morphs.size(); ++m) {
      EXPECT_EQ(rem.Actors[a].Morphs[m].Name, "Lift");
      EXPECT_FALSE(inj.Actors[a].Morphs[m].Deltas.empty());
      EXPECT_TRUE(rem.Actors[a].Morphs[m].Deltas.empty());
      ++channels;
    }
  }
  EXPECT_GE(channels, 2u);
  // The dial settings are kept for the next export.
  prompts.PoserMorphAnswers.push_back(std::nullopt);
  Action("MnuExportPoserMorph")->trigger();
  EXPECT_EQ(prompts.PoserMorphRequests.back().Options.DialMax, 2);
  // A second export over them asks for the removal pose too; No writes nothing.
  const auto before = fs::last_write_time(out / "Lift-INJ.p2z");
  prompts.PoserMorphAnswers.push_back(TPoserExportChoice{"Lift", {}});
  prompts.SaveFileAnswers.push_back(QString::fromStdString((out / "Lift-INJ.p2z").string()));
  prompts.MessageAnswers = {QMessageBox::Yes, QMessageBox::No};
  Action("MnuExportPoserMorph")->trigger();
  EXPECT_TRUE(prompts.Messages.back().Text.startsWith("Lift-REM.p2z already exists"));
  EXPECT_EQ(fs::last_write_time(out / "Lift-INJ.p2z"), before);
}

TEST_F(PoserExportFlowsTest, AChannelOfTheNameIsReplacedOnlyAfterOneQuestion) {
  MakeLift();
  AddArmTarget("Thin", 0.5);  // the figure has a morph Thin in the forearm
  const fs::path copy = Folder() / "Hero-Thin.cr2";
  prompts.MessageAnswers = {QMessageBox::No};
  ExportFromMenu("Thin", copy);
  EXPECT_TRUE(prompts.Messages.back().Text.contains("lForeArm:1 already has a channel named Thin"))
      << prompts.Messages.back().Text.toStdString();
  EXPECT_FALSE(fs::exists(copy));

  prompts.MessageAnswers = {QMessageBox::Yes};
  ExportFromMenu("Thin", copy);
  ASSERT_TRUE(fs::exists(copy));
  ASSERT_TRUE(Form().OpenFile(QString::fromStdString(copy.string())));
  const TGroup& arm = *Form().Controller().Live().Mesh(1)->GroupByName("lForeArm");
  ASSERT_EQ(arm.MorphTargets.Count(), 1);  // the new Thin took the old one's place
  EXPECT_NEAR(arm.MorphTargets[0]->Positions[2].Z, arm.VertexOf(arm.Vertices[2])->Z + 0.5, 1e-7);
}

TEST_F(PoserExportFlowsTest, RefusedMorphsAndFilesShowTheirMessagesAndLeaveNoFile) {
  MakeLift();
  const fs::path copy = Folder() / "Hero-Lift.cr2";
  // A delta that is not a number: refused before any file is asked for.
  TMorphTarget& lift = *Mesh().GroupByName("lForeArm")->MorphTargetByName("Lift");
  const double y = lift.Positions[0].Y;
  lift.Positions[0].Y = std::nan("");
  prompts.PoserMorphAnswers.push_back(TPoserExportChoice{"Lift", {}});
  Action("MnuExportPoserMorph")->trigger();
  EXPECT_TRUE(ErrorShown("Lift has a delta that is not a finite number in lForeArm"));
  lift.Positions[0].Y = y;
  // Two targets of the name in one group.
  AddArmTarget("Lift", 0.25);
  prompts.PoserMorphAnswers.push_back(TPoserExportChoice{"Lift", {}});
  Action("MnuExportPoserMorph")->trigger();
  EXPECT_TRUE(ErrorShown("lForeArm has two targets named Lift"));
  TGroup& arm = *Mesh().GroupByName("lForeArm");
  arm.MorphTargets.Free(arm.MorphTargets[arm.MorphTargets.Count() - 1]);
  EXPECT_TRUE(prompts.SaveDialogs.empty());

  // A file of another kind.
  ExportFromMenu("Lift", Folder() / "Hero-Lift.txt");
  EXPECT_TRUE(ErrorShown("is written as a character file (.cr2, .crz) or as an injection pose"));
  // A folder that cannot be written.
  const fs::path locked = dir.Path() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(locked.c_str(), W_OK) != 0) {
    const std::size_t shown = prompts.Messages.size();
    ExportFromMenu("Lift", locked / "Lift-INJ.pz2");
    EXPECT_EQ(prompts.Messages.size(), shown + 1);
    EXPECT_EQ(prompts.Messages.back().Title, "Error");
    EXPECT_TRUE(fs::is_empty(locked));
  }
  fs::permissions(locked, fs::perms::owner_all);
  // A place no file can go, whoever runs the test: a file where the folder should be.
  const fs::path blocked = dir.Write("blocked", "not a folder");
  const std::size_t shown = prompts.Messages.size();
  ExportFromMenu("Lift", blocked / "Lift-INJ.pz2");
  ASSERT_EQ(prompts.Messages.size(), shown + 1);
  EXPECT_EQ(prompts.Messages.back().Title, "Error");
  EXPECT_TRUE(prompts.Messages.back().Text.startsWith("Lift-INJ.pz2 cannot be written"))
      << prompts.Messages.back().Text.toStdString();
  EXPECT_EQ(ReadAll(blocked.string()), "not a folder");
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::is_empty(locked));

  // An OBJ figure has no character file to copy, and a mesh without morphs made here nothing
  // to write.
  prompts.MessageAnswers = {QMessageBox::No};  // not saved
  Form().NewProject();
  ASSERT_TRUE(Form().OpenFile(QString::fromStdString(SamplePath())));
  Action("MnuExportPoserMorph")->trigger();
  EXPECT_TRUE(ErrorShown("The mesh has no morph targets made in Tarvel."));
  AddArmTarget("Lift", 0.25);
  ExportFromMenu("Lift", dir.Path() / "figure-Lift.cr2");
  EXPECT_TRUE(ErrorShown("The figure was not opened from a character file"));
  EXPECT_FALSE(fs::exists(dir.Path() / "figure-Lift.cr2"));
  EXPECT_EQ(prompts.SaveDialogs.back().Filter,
            "Injection and removal poses (*.pz2 *.p2z)|*.pz2;*.p2z");
}

TEST_F(PoserExportFlowsTest, TheDialogTakesOnlySettingsThatCanBeWritten) {
  TFormPoserMorph dialog;
  TPoserExportRequest request{{"Lift", "Belly"}, "Belly", {}};
  request.Options.DialMin = -0.5;
  dialog.Prepare(request);
  EXPECT_EQ(dialog.MorphBox()->currentText(), "Belly");
  EXPECT_EQ(dialog.DialMinEdit()->value(), -0.5);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  for (const char* bad : {"x", "-1", ""}) {
    dialog.ThresholdEdit()->setText(bad);
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << bad;
  }
  dialog.ThresholdEdit()->setText("2.5e-7");
  dialog.DialMaxEdit()->setValue(-1);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.DialMaxEdit()->setValue(3);
  ASSERT_TRUE(dialog.OkButton()->isEnabled());
  dialog.OkButton()->click();
  const std::optional<TPoserExportChoice> choice = dialog.Result();
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->Name, "Belly");
  EXPECT_DOUBLE_EQ(choice->Options.Threshold, 2.5e-7);
  EXPECT_EQ(choice->Options.DialMax, 3);
  dialog.Prepare(request);
  dialog.CancelButton()->click();
  EXPECT_FALSE(dialog.Result());
}

}  // namespace
}  // namespace tarvel::test

// The window's flows for Poser files: a character file whose geometry must be located, and the
// morphs of a pose file imported from the mesh's pop-up menu.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTreeWidgetItem>
#include <fstream>
#include <iterator>

#include "FormMainFixture.h"
#include "app/SceneTree.h"
#include "mesh/ObjReader.h"

namespace tarvel::test {
namespace {

// Builds on TFormMainTest: files go into the test folder `dir`, and every question the window asks
// is answered from the queues in `prompts`.
class PoserFlowsTest : public TFormMainTest {
 protected:
  QString Write(const std::string& name, const std::string& text) {
    return QString::fromStdString(dir.Write(name, text));
  }
  // Reads the sample anew so that numbDeltas in the written files matches the forearm's vertex
  // count.
  std::int32_t ForeArmCount() {
    TObjData mesh;
    LoadFromObj(mesh, SamplePath());
    return mesh.GroupByName("lForeArm")->Vertices.Count();
  }
  // A character file whose geometry lies nowhere Tarvel looks; lForeArm has the morph Thin.
  QString Character() {
    // The geometry path names a Gone folder that holds no file, so opening asks where the geometry
    // is. The one delta, "d 0 0.5 0 0", gives vertex 0 an offset of 0.5 in X.
    const std::string n = std::to_string(ForeArmCount());
    return Write("Hero.cr2",
                 "{\rfigureResFile :Runtime:Geometries:Gone:figure.obj\r"
                 "actor lForeArm:1\r{\rchannels\r{\rtargetGeom Thin\r{\rnumbDeltas " +
                     n + "\rdeltas\r{\rd 0 0.5 0 0\r}\r}\r}\r}\r}\r");
  }
  // Walks up from lForeArm's tree node to the first ancestor whose object is a TObjData, which is
  // the node that holds the mesh's pop-up menu; nullptr if there is none.
  QTreeWidgetItem* MeshNode(const TObjData& mesh) {
    for (QTreeWidgetItem* node = TSceneTree::NodeOf(mesh.GroupByName("lForeArm")->TreeNode); node;
         node = node->parent())
      if (std::holds_alternative<TObjData*>(TSceneTree::ObjectOf(node))) return node;
    return nullptr;
  }
};

TEST_F(PoserFlowsTest, AMissingGeometryIsLocatedOnceAndRememberedForThatCharacterFile) {
  const QString hero = Character();
  // Yes agrees to locate the geometry, and the open dialog then answers with the sample's path.
  prompts.MessageAnswers = {QMessageBox::Yes};
  prompts.OpenFileAnswers = {QString::fromStdString(SamplePath())};
  ASSERT_TRUE(Form().OpenFile(hero));
  ASSERT_EQ(prompts.Messages.size(), 1u);
  EXPECT_TRUE(prompts.Messages[0].Text.contains("was not found (tried "))
      << prompts.Messages[0].Text.toStdString();
  EXPECT_TRUE(prompts.Messages[0].Text.contains("Gone/figure.obj"))
      << prompts.Messages[0].Text.toStdString();
  TObjData& mesh = *Form().Controller().Live().Mesh(0);
  EXPECT_EQ(mesh.Name, "Hero");
  ASSERT_NE(mesh.GroupByName("lForeArm")->MorphTargetByName("Thin"), nullptr);
  // The recent list keeps the character file, not the located geometry.
  EXPECT_EQ(Form().RecentFiles().Items().front(), hero);

  // The second time nothing is asked.
  ASSERT_TRUE(Form().OpenFile(hero));
  // Still one message: the location was remembered. The second open adds a second mesh.
  EXPECT_EQ(prompts.Messages.size(), 1u);
  EXPECT_EQ(Form().Controller().Live().MeshCount(), 2);

  // Declining to locate it adds nothing.
  form.reset();
  // A new window and a removed settings file forget the location, so the question is asked again;
  // No makes the open fail with no mesh added.
  std::filesystem::remove(IniFile().toStdString());
  prompts.MessageAnswers = {QMessageBox::No};
  EXPECT_FALSE(Form().OpenFile(hero));
  EXPECT_EQ(Form().Controller().Live().MeshCount(), 0);
}

TEST_F(PoserFlowsTest, APosesMorphsComeInFromTheMeshMenuWithOneQuestionForClashes) {
  prompts.MessageAnswers = {QMessageBox::Yes};
  prompts.OpenFileAnswers = {QString::fromStdString(SamplePath())};
  ASSERT_TRUE(Form().OpenFile(Character()));
  TObjData& mesh = *Form().Controller().Live().Mesh(0);
  const TMorphTarget* thin = mesh.GroupByName("lForeArm")->MorphTargetByName("Thin");
  const std::string n = std::to_string(ForeArmCount());
  const QString pose = Write("inj.pz2",
                             "{\nactor lForeArm:1\n{\nchannels\n{\n"
                             "targetGeom Thin\n{\nnumbDeltas " +
                                 n +
                                 "\ndeltas\n{\nd 1 1 1 1\n}\n}\n"
                                 "targetGeom Wide\n{\nnumbDeltas " +
                                 n + "\ndeltas\n{\nd 2 0 0 0.25\n}\n}\n}\n}\n}\n");
  prompts.OpenFileAnswers = {pose};
  // No to the clash question keeps the old Thin; the pointer comparison shows the same target
  // survived.
  prompts.MessageAnswers = {QMessageBox::No};
  std::unique_ptr<QMenu> menu = Form().Tree()->BuildPopupMenu(MeshNode(mesh));
  ASSERT_NE(menu, nullptr);
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Import morphs from Poser file...") entry = a;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(prompts.OpenDialogs.back().Filter,
            "Poser figure or pose (*.cr2 *.crz *.pz2 *.p2z)|*.cr2;*.crz;*.pz2;*.p2z");
  EXPECT_TRUE(prompts.Messages.back().Text.startsWith("Some morphs of the file have the names"));
  const TGroup& arm = *Form().Controller().Live().Mesh(0)->GroupByName("lForeArm");
  EXPECT_EQ(arm.MorphTargets.Count(), 2);
  EXPECT_EQ(arm.MorphTargetByName("Thin"), thin);  // "No" kept it
  const TMorphTarget* wide = arm.MorphTargetByName("Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_NEAR(wide->Positions[2].Z, arm.VertexOf(arm.Vertices[2])->Z + 0.25, 1e-9);
  ASSERT_NE(wide->TreeNode, nullptr);
  EXPECT_TRUE(Form().Controller().Modified());

  // During a stack the morphs join the state it starts from, and the undo history starts again:
  // a step made before would give back a state without them.
  TStackController& c = Form().Controller();
  // Command 7 adds a step, so CanUndo is true before the import.
  StartStack();
  c.AddCommand(*c.Stack()->FindDescriptor(7));
  ASSERT_TRUE(c.CanUndo());
  c.SetModified(false);
  prompts.OpenFileAnswers = {pose};
  prompts.MessageAnswers = {QMessageBox::Yes};
  menu = Form().Tree()->BuildPopupMenu(MeshNode(*c.Live().Mesh(0)));
  ASSERT_NE(menu, nullptr);
  for (QAction* a : menu->actions())
    if (a->text() == "Import morphs from Poser file...") a->trigger();
  // The queue is empty after one Yes, so even during a stack one question covered the clash.
  EXPECT_TRUE(prompts.MessageAnswers.empty());
  EXPECT_EQ(c.CurrentLine(), 0);
  EXPECT_FALSE(c.CanUndo());
  EXPECT_TRUE(c.Modified());
}

}  // namespace
}  // namespace tarvel::test

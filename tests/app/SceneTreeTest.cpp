// The scene tree: its nodes, check boxes, colour swatches, selection, pop-up menus and the
// morph-target dial, over the small figure of the stack tests.
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "TreeFixture.h"

namespace tarvel::test {
namespace {

using TSceneTreeTest = TTreeFixture;

// Gathers the column-0 text of each direct child in order, so a test can check both which children
// a node has and their order; a node without children gives an empty vector.
std::vector<std::string> Texts(const QTreeWidgetItem* node) {
  std::vector<std::string> out;
  for (int i = 0; i < node->childCount(); ++i) out.push_back(node->child(i)->text(0).toStdString());
  return out;
}

// Takes the opaque tree-node handle stored on a model object, maps it to its item through
// TSceneTree::NodeOf and counts only Qt::Checked as checked, so a partly checked node reads as
// false.
bool Checked(void* treeNode) { return TSceneTree::NodeOf(treeNode)->checkState(0) == Qt::Checked; }

// Tests only the user-checkable flag, not the current check state, so an unchecked node can still
// be checkable.
bool Checkable(const QTreeWidgetItem* node) {
  return node->flags().testFlag(Qt::ItemIsUserCheckable);
}

// One pop-up menu action reduced to its caption and enabled state; the defaulted equality lets
// EXPECT_EQ compare whole menus, and Enabled defaults to true so a brace entry such as {"Select
// Group"} means an enabled entry.
struct TMenuEntry {
  std::string Text;  // "-" for a separator
  bool Enabled = true;
  bool operator==(const TMenuEntry&) const = default;
};

// Lets gtest print a mismatching entry, marking disabled ones, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TMenuEntry& e) {
  return os << e.Text << (e.Enabled ? "" : " (disabled)");
}

// A null menu gives an empty vector, so a test can pass BuildPopupMenu's result straight in;
// separators turn into "-" whatever their text.
std::vector<TMenuEntry> Entries(const QMenu* menu) {
  std::vector<TMenuEntry> out;
  if (!menu) return out;
  for (const QAction* a : menu->actions())
    out.push_back({a->isSeparator() ? "-" : a->text().toStdString(), a->isEnabled()});
  return out;
}

// Returns the first action whose caption matches exactly, or nullptr when none does.
QAction* EntryNamed(const QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Counts the faces whose Shown flag is set, to compare with the face count after visibility
// changes.
int ShownFaces(const TObjData& m) {
  int n = 0;
  for (const TObjFace& f : m.Faces) n += f.Shown ? 1 : 0;
  return n;
}

// The morph target is added and the hat hidden before RebuildTree, so the rebuilt nodes must pick
// up both.
TEST_F(TSceneTreeTest, NodesFollowTheMeshWithTheirFoldersImagesAndCheckBoxes) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  Group(kHat).SetVisible(false);
  tree.RebuildTree();

  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* meshNode = tree.topLevelItem(0);
  EXPECT_EQ(meshNode->text(0), "figure");
  // The mesh node holds exactly two folders, groups first, then materials.
  EXPECT_EQ(Texts(meshNode), (std::vector<std::string>{"Groups", "Materials"}));
  QTreeWidgetItem* groups = meshNode->child(0);
  QTreeWidgetItem* materials = meshNode->child(1);
  // Groups appear in mesh order, including the "default" group.
  EXPECT_EQ(Texts(groups), (std::vector<std::string>{"default", "right", "left", "hat"}));
  EXPECT_EQ(Texts(materials), (std::vector<std::string>{"default", "skin", "cloth"}));

  QTreeWidgetItem* left = Node(Group(kLeft).TreeNode);
  EXPECT_EQ(left, groups->child(2));
  // A group node holds its own two folders, morph targets before materials.
  EXPECT_EQ(Texts(left), (std::vector<std::string>{"Morph targets", "Materials"}));
  EXPECT_EQ(Node(Group(kLeft).MorphTargetsNode), left->child(0));
  EXPECT_EQ(Node(Group(kLeft).MaterialsNode), left->child(1));
  EXPECT_EQ(Texts(left->child(0)), (std::vector<std::string>{"smile"}));
  EXPECT_EQ(Node(smile.TreeNode), left->child(0)->child(0));
  EXPECT_EQ(Texts(left->child(1)), (std::vector<std::string>{"skin", "cloth"}));
  // The second entry of the left group is its cloth entry, which must sit second in the group's
  // materials folder.
  EXPECT_EQ(Node(Group(kLeft).GroupMats[1]->TreeNode), left->child(1)->child(1));
  EXPECT_EQ(Node(Material(kCloth).TreeNode), materials->child(2));

  // One expected row per node kind: which folder kind FolderOf reports and whether the node gets a
  // check box.
  struct TRow {
    QTreeWidgetItem* Node;
    int Folder;
    bool Checkable;
  };
  // Folders and morph-target nodes have no check box, while the mesh, groups, mesh materials and
  // group material entries do.
  const std::vector<TRow> rows = {{meshNode, kNoFolder, true},
                                  {groups, kFolderGroups, false},
                                  {materials, kFolderMeshMaterials, false},
                                  {left, kNoFolder, true},
                                  {left->child(0), kFolderMorphTargets, false},
                                  {left->child(0)->child(0), kNoFolder, false},
                                  {left->child(1), kFolderGroupMaterials, false},
                                  {left->child(1)->child(0), kNoFolder, true},
                                  {materials->child(1), kNoFolder, true}};
  for (const TRow& r : rows) {
    // Names the failing row by its caption.
    SCOPED_TRACE(r.Node->text(0).toStdString());
    EXPECT_EQ(TSceneTree::FolderOf(r.Node), r.Folder);
    EXPECT_EQ(Checkable(r.Node), r.Checkable);
  }
  EXPECT_TRUE(Checked(Group(kLeft).TreeNode));
  // The hat, hidden before the rebuild, starts unchecked, and so does its material entry.
  EXPECT_FALSE(Checked(Group(kHat).TreeNode));
  EXPECT_FALSE(Checked(Group(kHat).GroupMats[0]->TreeNode));

  // One swatch per group and material after the six fixed images, again after a rebuild.
  const std::size_t expected = kBaseImageCount + 4 + 3;
  // Six fixed images plus 4 group swatches plus 3 material swatches; a rebuild must replace the
  // swatches, not append a second set.
  EXPECT_EQ(tree.Images().size(), expected);
  tree.RebuildTree();
  EXPECT_EQ(tree.Images().size(), expected);
  // Swatches follow in order, groups first: group 0 sits at kBaseImageCount, and cloth, the third
  // material, at kBaseImageCount + 4 + 2.
  EXPECT_EQ(Group(0).ImageIndex, kBaseImageCount);
  EXPECT_EQ(Material(kCloth).ImageIndex, kBaseImageCount + 4 + 2);
  // The stored swatch must be pixel-identical to a fresh swatch of the group's colour.
  EXPECT_EQ(tree.Images()[static_cast<std::size_t>(Group(kLeft).ImageIndex)].toImage(),
            ColourSwatch(Group(kLeft).ColorValue).toImage());
}

// Expects a 16 by 16 image whose outline runs along rows and columns 3 and 13 in black, filled
// with the colour inside and transparent outside.
TEST_F(TSceneTreeTest, SwatchIsAnOutlinedSquareOfTheColour) {
  const QImage swatch = ColourSwatch(RGBValue(10, 200, 30)).toImage();
  ASSERT_EQ(swatch.size(), QSize(16, 16));
  const QColor black(0, 0, 0), fill(10, 200, 30);
  struct TPixel {
    int X, Y;
    QColor Colour;  // invalid: transparent
  };
  // For example (8,3) lies on the top edge and is black, (4,4) is just inside and filled, while
  // (2,8) left of the outline and the corners stay transparent.
  const std::vector<TPixel> pixels = {
      {0, 0, {}},     {2, 8, {}},      {14, 14, {}},  {15, 15, {}}, {3, 3, black},  {13, 3, black},
      {3, 13, black}, {13, 13, black}, {8, 3, black}, {4, 4, fill}, {12, 12, fill}, {8, 8, fill}};
  for (const TPixel& p : pixels) {
    SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
    const QColor got = swatch.pixelColor(p.X, p.Y);
    // An invalid expected colour means transparent; only alpha is checked, since the colour of a
    // transparent pixel is not part of the rule.
    if (!p.Colour.isValid()) {
      EXPECT_EQ(got.alpha(), 0);
    } else {
      EXPECT_EQ(got.rgb(), p.Colour.rgb());
      EXPECT_EQ(got.alpha(), 255);
    }
  }
  // Each fixed image must be 16 by 16 with more than 40 drawn pixels, a plain check that it was
  // painted at all.
  for (int i = 0; i < kBaseImageCount; ++i) {
    const QImage image = TreeImage(i).toImage();
    EXPECT_EQ(image.size(), QSize(16, 16));
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    EXPECT_GT(drawn, 40) << "image " << i << " is missing";
  }
}

TEST_F(TSceneTreeTest, UncheckingTheMeshHidesEverythingAndCheckingShowsItAgain) {
  // Spy created before the change so every redraw from the cascade is counted.
  QSignalSpy redraws(&tree, &TSceneTree::RedrawNeeded);
  QTreeWidgetItem* meshNode = tree.topLevelItem(0);
  meshNode->setCheckState(0, Qt::Unchecked);

  // Unchecking the mesh node clears visibility on the mesh, every group, every check mark below
  // it, and every face and vertex.
  EXPECT_FALSE(mesh->Visible);
  mesh->Groups.ForEach([](TGroup& g) {
    EXPECT_FALSE(g.Visible) << g.Name;
    EXPECT_FALSE(Checked(g.TreeNode)) << g.Name;
    g.GroupMats.ForEach([](TGroupMatInfo& e) { EXPECT_FALSE(Checked(e.TreeNode)); });
  });
  mesh->Materials.ForEach([](TMaterial& m) { EXPECT_FALSE(Checked(m.TreeNode)) << m.Name; });
  EXPECT_EQ(ShownFaces(*mesh), 0);
  for (const TObjVertex& v : mesh->Vertices) EXPECT_FALSE(v.Shown);
  // The whole cascade must emit exactly one redraw, not one per node it touched.
  EXPECT_EQ(redraws.count(), 1);

  meshNode->setCheckState(0, Qt::Checked);
  // Checking the mesh again shows every face and re-checks every group and entry.
  EXPECT_EQ(ShownFaces(*mesh), mesh->Faces.Count());
  mesh->Groups.ForEach([](TGroup& g) {
    EXPECT_TRUE(Checked(g.TreeNode)) << g.Name;
    g.GroupMats.ForEach([](TGroupMatInfo& e) { EXPECT_TRUE(Checked(e.TreeNode)); });
  });
  EXPECT_EQ(redraws.count(), 2);
}

TEST_F(TSceneTreeTest, UncheckingAMaterialUnchecksItsEntryInEveryGroupAndOnlyThose) {
  // Unchecking a mesh material hides that material and unchecks its entry in each group that uses
  // it.
  Node(Material(kSkin).TreeNode)->setCheckState(0, Qt::Unchecked);

  EXPECT_FALSE(Material(kSkin).Visible);
  EXPECT_FALSE(Checked(Group(kRight).GroupMats[0]->TreeNode));  // right: skin
  EXPECT_FALSE(Checked(Group(kLeft).GroupMats[0]->TreeNode));   // left: skin
  EXPECT_TRUE(Checked(Group(kLeft).GroupMats[1]->TreeNode));    // left: cloth
  EXPECT_TRUE(Checked(Group(kHat).GroupMats[0]->TreeNode));     // hat: cloth
  EXPECT_TRUE(Checked(Group(kLeft).TreeNode));
  // The fixture's four faces use skin, skin, cloth and cloth in that order, so only the first two
  // disappear.
  const std::vector<bool> shown = {false, false, true, true};  // faces: skin, skin, cloth, cloth
  for (int f = 0; f < mesh->Faces.Count(); ++f) EXPECT_EQ(mesh->Faces[f].Shown, shown[f]) << f;
}

TEST_F(TSceneTreeTest, CheckingAGroupRechecksEntriesUncheckedOneByOne) {
  TGroupMatInfo& cloth = *Group(kLeft).GroupMats[1];
  // Unchecking one entry hides face 2, the left group's cloth face, but leaves face 1, its skin
  // face.
  Node(cloth.TreeNode)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(cloth.Visible);
  EXPECT_FALSE(mesh->Faces[2].Shown);
  EXPECT_TRUE(mesh->Faces[1].Shown);

  // Unchecking the group unchecks its remaining entries and hides its other face.
  Node(Group(kLeft).TreeNode)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(Checked(Group(kLeft).GroupMats[0]->TreeNode));
  EXPECT_FALSE(mesh->Faces[1].Shown);
  EXPECT_TRUE(mesh->Faces[0].Shown);  // the right group's face stays

  // Checking the group re-checks all of its entries, including the one unchecked on its own, so
  // the group does not remember per-entry states.
  Node(Group(kLeft).TreeNode)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(cloth.Visible);
  EXPECT_TRUE(Checked(cloth.TreeNode));
  EXPECT_TRUE(Checked(Group(kLeft).GroupMats[0]->TreeNode));
  EXPECT_TRUE(mesh->Faces[1].Shown);
  EXPECT_TRUE(mesh->Faces[2].Shown);
}

TEST_F(TSceneTreeTest, CoreVisibilityAndExpansionChangesReachTheNodesQuietly) {
  QSignalSpy redraws(&tree, &TSceneTree::RedrawNeeded);
  // Visibility set through the model, not by clicking, must update the check marks yet emit no
  // redraw.
  Group(kHat).SetVisible(false);
  EXPECT_FALSE(Checked(Group(kHat).GroupMats[0]->TreeNode));
  mesh->SetAllVisible(false);
  EXPECT_FALSE(Checked(Material(kCloth).TreeNode));
  EXPECT_EQ(redraws.count(), 0);

  // A view snapshot keeps which nodes were open.
  Node(Group(kLeft).TreeNode)->setExpanded(true);
  // The snapshot is taken while the left group is open, then the node is closed by hand.
  const auto snapshot = controller.Live().SaveViewState();
  Node(Group(kLeft).TreeNode)->setExpanded(false);
  controller.Live().RestoreViewState(*snapshot);
  // Restoring reopens the left group and leaves the right group, closed when the snapshot was
  // taken, closed.
  EXPECT_TRUE(Node(Group(kLeft).TreeNode)->isExpanded());
  EXPECT_FALSE(Node(Group(kRight).TreeNode)->isExpanded());
}

TEST_F(TSceneTreeTest, PressOnASwatchIconChangesTheColourOnOk) {
  // Nodes must be laid out and shown for their icon rectangles and mouse positions to be real.
  ShowExpanded();
  std::vector<std::int32_t> asked;
  std::optional<std::int32_t> answer = RGBValue(0, 0, 255);
  // Replaces the colour dialog: records the colour it was opened with and returns answer, where an
  // empty optional stands for Cancel.
  tree.SetColourAsk([&](std::int32_t initial) {
    asked.push_back(initial);
    return answer;
  });
  QSignalSpy redraws(&tree, &TSceneTree::RedrawNeeded);
  TGroup& left = Group(kLeft);
  QTreeWidgetItem* node = Node(left.TreeNode);
  const std::int32_t before = left.ColorValue;
  // An empty rectangle would make every click below miss the icon.
  const QRect icon = tree.IconRect(node);
  ASSERT_FALSE(icon.isEmpty());

  // The label and the right button do nothing.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
  // A click on the label and a right click on the icon must both leave the colour dialog unopened.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, icon.center());
  EXPECT_TRUE(asked.empty());

  // A left click on the icon asks once, starting from the current colour, and applies the answer
  // to the group.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, icon.center());
  ASSERT_EQ(asked, std::vector<std::int32_t>{before});
  EXPECT_EQ(left.ColorValue, RGBValue(0, 0, 255));
  // The vector form is derived from the new value with the same helper used to check it.
  EXPECT_EQ(left.ColorVector, ColorVectorOf(RGBValue(0, 0, 255)));
  EXPECT_TRUE(controller.Modified());
  EXPECT_EQ(redraws.count(), 1);
  // Both the node's icon and the stored image list entry must be repainted, checked at the
  // swatch's centre pixel.
  EXPECT_EQ(node->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 0, 255));
  EXPECT_EQ(tree.Images()[static_cast<std::size_t>(left.ImageIndex)].toImage().pixelColor(8, 8),
            QColor(0, 0, 255));

  // Cancel changes nothing; the mesh and the entries have no swatch to press.
  controller.SetModified(false);
  // From here the ask returns nothing, which acts as Cancel.
  answer.reset();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                    tree.IconRect(Node(Material(kSkin).TreeNode)).center());
  // The material's swatch still opens the dialog, but a cancelled answer leaves the project
  // unmodified.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(controller.Modified());
  // The mesh node and a group's material entry have no swatch, so clicks on their icons open
  // nothing.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                    tree.IconRect(tree.topLevelItem(0)).center());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                    tree.IconRect(Node(left.GroupMats[0]->TreeNode)).center());
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(TSceneTreeTest, PopupMenusWithoutAStackOfferOnlyTheFileEntries) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  tree.RebuildTree();
  QSignalSpy imports(&tree, &TSceneTree::ImportMorphTargetChosen);
  QSignalSpy exports(&tree, &TSceneTree::ExportMorphTargetChosen);

  // With no stack a group node offers no menu at all.
  EXPECT_EQ(tree.BuildPopupMenu(Node(Group(kLeft).TreeNode)), nullptr);
  {
    QSignalSpy exportsAll(&tree, &TSceneTree::ExportAllTargetsChosen);
    std::unique_ptr<QMenu> menu = tree.BuildPopupMenu(tree.topLevelItem(0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(Entries(menu.get()), (std::vector<TMenuEntry>{{"Export all targets..."},
                                                            {"Import morphs from Poser file..."}}));
    // The first entry hands the mesh to whoever handles ExportAllTargetsChosen.
    menu->actions()[0]->trigger();
    ASSERT_EQ(exportsAll.size(), 1);
    EXPECT_EQ(exportsAll[0][0].value<TObjData*>(), mesh);
  }
  EXPECT_EQ(tree.BuildPopupMenu(Node(Material(kSkin).TreeNode)), nullptr);
  // The mesh's "Groups" folder offers no menu.
  EXPECT_EQ(tree.BuildPopupMenu(tree.topLevelItem(0)->child(0)), nullptr);

  std::unique_ptr<QMenu> folder = tree.BuildPopupMenu(Node(Group(kLeft).MorphTargetsNode));
  ASSERT_TRUE(folder);
  EXPECT_EQ(Entries(folder.get()), (std::vector<TMenuEntry>{{"Import Poser Morph target"}}));
  // Building the folder's menu records the group it belongs to as the pop-up choice.
  EXPECT_EQ(tree.PopupChoice().Group, &Group(kLeft));
  folder->actions()[0]->trigger();
  ASSERT_EQ(imports.count(), 1);
  EXPECT_EQ(imports[0][0].value<TGroup*>(), &Group(kLeft));

  std::unique_ptr<QMenu> target = tree.BuildPopupMenu(Node(smile.TreeNode));
  ASSERT_TRUE(target);
  EXPECT_EQ(Entries(target.get()),
            (std::vector<TMenuEntry>{{"Export Morph target"}, {"Export as Poser morph..."}}));
  // Building the target's menu records the target itself as the pop-up choice.
  EXPECT_EQ(tree.PopupChoice().MorphTarget, &smile);
  target->actions()[0]->trigger();
  ASSERT_EQ(exports.count(), 1);
  EXPECT_EQ(exports[0][0].value<TMorphTarget*>(), &smile);
}

TEST_F(TSceneTreeTest, PopupMenusWithAStackOfferTheKindsOfTheObject) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  controller.NewStack(Target());
  tree.RebuildTree();
  // The hat is locked after the rebuild, so its menu must follow the current lock state.
  Group(kHat).SetUnlocked(false);

  struct TCase {
    const char* Name;
    QTreeWidgetItem* Node;
    std::vector<TMenuEntry> Expected;
  };
  // An unlocked group can be selected and locked but not unlocked; a locked group allows only
  // unlocking; with a stack a morph target adds a separator and "Use morph target".
  const std::vector<TCase> cases = {
      {"unlocked group",
       Node(Group(kLeft).TreeNode),
       {{"Select Group"},
        {"Deselect Group"},
        {"Lock edit of group"},
        {"Unlock edit of group", false}}},
      {"locked group",
       Node(Group(kHat).TreeNode),
       {{"Select Group", false},
        {"Deselect Group", false},
        {"Lock edit of group", false},
        {"Unlock edit of group"}}},
      {"material", Node(Material(kSkin).TreeNode), {{"Select material"}, {"Deselect material"}}},
      {"entry",
       Node(Group(kLeft).GroupMats[1]->TreeNode),
       {{"Select material"}, {"Deselect material"}}},
      {"morph target",
       Node(smile.TreeNode),
       {{"Export Morph target"}, {"Export as Poser morph..."}, {"-"}, {"Use morph target"}}},
      {"morph targets folder",
       Node(Group(kLeft).MorphTargetsNode),
       {{"Import Poser Morph target"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Entries(tree.BuildPopupMenu(c.Node).get()), c.Expected);
  }
  // The mesh menu is the same with or without a stack.
  EXPECT_EQ(
      Entries(tree.BuildPopupMenu(tree.topLevelItem(0)).get()),
      (std::vector<TMenuEntry>{{"Export all targets..."}, {"Import morphs from Poser file..."}}));
  // A group's "Materials" folder still offers no menu.
  EXPECT_EQ(tree.BuildPopupMenu(Node(Group(kLeft).MaterialsNode)), nullptr);

  // A kind entry hands over its kind with the objects of the menus opened last.
  QSignalSpy chosen(&tree, &TSceneTree::AddCommandChosen);
  std::unique_ptr<QMenu> menu = tree.BuildPopupMenu(Node(Material(kCloth).TreeNode));
  // Assumes the entry exists; a missing caption would dereference nullptr.
  EntryNamed(*menu, "Deselect material")->trigger();
  ASSERT_EQ(chosen.count(), 1);
  // The handed-over descriptor is that of command 4 in this fixture's table.
  EXPECT_EQ(chosen[0][0].value<const TCommandDescriptor*>()->CommandId, 4);
  // The second signal argument holds the pop-up choice with the objects picked so far.
  const auto choice = chosen[0][1].value<TSceneChoice>();
  EXPECT_EQ(choice.Material, &Material(kCloth));
  EXPECT_EQ(choice.Group, &Group(kLeft));  // from the "Morph targets" folder's menu

  // A rebuild forgets them: the objects may be gone.
  tree.RebuildTree();
  // After the rebuild the pop-up choice holds neither material nor group.
  EXPECT_EQ(tree.PopupChoice().Material, nullptr);
  EXPECT_EQ(tree.PopupChoice().Group, nullptr);
}

TEST_F(TSceneTreeTest, RightClickSelectsTheNodeUnderTheMouse) {
  ShowExpanded();
  QTreeWidgetItem* skin = Node(Material(kSkin).TreeNode);
  // Starting from the mesh node proves the press moves the selection.
  tree.setCurrentItem(tree.topLevelItem(0));
  // A right press alone, before release, must make the node under the mouse current.
  QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(skin).center());
  EXPECT_EQ(tree.currentItem(), skin);
  EXPECT_EQ(tree.SelectedChoice().Material, &Material(kSkin));
  // Selecting a mesh material carries no group.
  EXPECT_EQ(tree.SelectedChoice().Group, nullptr);
  // Completes the click so no button stays pressed for later events.
  QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(skin).center());
}

TEST_F(TSceneTreeTest, MorphTargetDialPreviewsTheTargetWhileThereIsNoStack) {
  TGroup& left = Group(kLeft);
  TMorphTarget& smile = AddMorphTarget(left, "smile");
  // The value is set before the rebuild so the dial opens showing it.
  smile.Value = 0.25f;
  tree.RebuildTree();
  QSignalSpy redraws(&tree, &TSceneTree::RedrawNeeded);

  // Selecting a target while no stack exists builds one label and one number edit.
  tree.setCurrentItem(Node(smile.TreeNode));
  const auto labels = window.Params.Labels();
  const auto edits = window.Params.Edits();
  ASSERT_EQ(labels.size(), 1u);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(labels[0]->Text, "MT:smile");
  // The label sits at (3,3) and the edit 3 below the label's bottom, 65 wide, with the panel's
  // edit height.
  EXPECT_EQ(labels[0]->Bounds().Left, 3);
  EXPECT_EQ(labels[0]->Bounds().Top, 3);
  TFakeNumberEdit& edit = *edits[0];
  EXPECT_EQ(edit.Bounds(),
            (TRect{3, labels[0]->Bounds().Bottom() + 3, 65, TFakePanel::kEditHeight}));
  // Three decimals with a step of 0.01.
  EXPECT_EQ(edit.Decimals, 3);
  EXPECT_DOUBLE_EQ(edit.Step, 0.01);
  EXPECT_FLOAT_EQ(static_cast<float>(edit.Value()), 0.25f);
  // Showing the dial alone asks for no redraw.
  EXPECT_EQ(redraws.count(), 0);

  // Turning the dial reshapes the group: every shaped y follows the target by the dial.
  edit.Type(0.5);
  // Typing 0.5 stores it on the target.
  EXPECT_FLOAT_EQ(smile.Value, 0.5f);
  // At dial 0.5 each shaped Y of the group is expected at its base vertex Y plus 0.5 with this
  // fixture's target.
  for (const TGroupVertex& e : left.Vertices)
    EXPECT_NEAR(e.Shaped.Y, left.VertexOf(e)->Y + 0.5, 1e-6);
  // One redraw per typed value, and the project counts as modified.
  EXPECT_EQ(redraws.count(), 1);
  EXPECT_TRUE(controller.Modified());

  // An emptied edit, or one holding a lone "-", changes nothing.
  struct TBlankEdit : TFakeNumberEdit {
    // Reports the edit as blank whatever number it holds.
    bool IsBlank() const override { return true; }
  } blank;
  // Even with a value of 0 present, a blank edit must be ignored.
  blank.SetValue(0);
  // Fed straight to the dial so only the blank check decides.
  tree.Dial().EditChanged(blank);
  EXPECT_FLOAT_EQ(smile.Value, 0.5f);
  EXPECT_EQ(redraws.count(), 1);

  // A folder clears the panel while there is no stack.
  tree.setCurrentItem(Node(left.MorphTargetsNode));
  // Selecting a folder without a stack leaves the panel with no controls.
  EXPECT_TRUE(window.Params.Controls().empty());
}

// After the stack is cleared, a click on the target node that is still current shows its dial.
TEST_F(TSceneTreeTest, ClickingTheCurrentTargetAgainShowsItsDial) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  tree.RebuildTree();
  ShowExpanded();
  // The stack starts after the tree is shown, so the later selection happens during it.
  controller.NewStack(Target());
  QTreeWidgetItem* node = Node(smile.TreeNode);
  ASSERT_NE(node, nullptr);
  tree.setCurrentItem(node);
  // While a stack exists, selecting a target shows no dial.
  EXPECT_TRUE(window.Params.Labels().empty()) << "no dial during a stack";
  // Answers the clear-stack warning with yes.
  window.WarningAnswers = {true};
  ASSERT_TRUE(controller.ClearStack());
  ASSERT_EQ(tree.currentItem(), node);
  // Clearing the stack alone does not bring the dial back, and the node stays current.
  EXPECT_TRUE(window.Params.Labels().empty());
  // The current item does not change, so the dial must come from the click on it.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
  ASSERT_EQ(window.Params.Labels().size(), 1u);
  EXPECT_EQ(window.Params.Labels()[0]->Text, "MT:smile");
}

TEST_F(TSceneTreeTest, MorphTargetDialIgnoresTargetsThatAreGone) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  tree.RebuildTree();
  tree.setCurrentItem(Node(smile.TreeNode));
  TFakeNumberEdit& edit = *window.Params.Edits().at(0);
  QSignalSpy redraws(&tree, &TSceneTree::RedrawNeeded);
  // Another project replaces the live state while the dial is still shown.
  controller.SetLive(std::make_unique<TMultiObjData>());
  // The fixture's pointer is dropped because the old mesh is gone.
  mesh = nullptr;
  // The dial must report no target instead of the vanished one.
  EXPECT_EQ(tree.Dial().Target(), nullptr);
  // Typing into the stale edit must neither reshape nor redraw.
  edit.Type(0.7);
  EXPECT_EQ(redraws.count(), 0);
  // Rebuilds against the new, empty state.
  tree.RebuildTree();
}

TEST_F(TSceneTreeTest, SelectionWithAStackLeavesTheCommandControlsAndFollowsGroups) {
  TMorphTarget& smile = AddMorphTarget(Group(kLeft), "smile");
  controller.NewStack(Target());
  tree.RebuildTree();
  controller.AddCommand(*Target().FindDescriptor(101));  // "Translate" builds controls
  const std::size_t controls = window.Params.Controls().size();
  ASSERT_GT(controls, 0u);
  // Baseline for how often the panel was cleared.
  const int clears = window.Params.ClearCount;

  // Selecting a target or folder during a stack must neither replace nor clear the command's
  // controls.
  tree.setCurrentItem(Node(smile.TreeNode));
  tree.setCurrentItem(Node(Group(kLeft).MorphTargetsNode));
  EXPECT_EQ(window.Params.Controls().size(), controls);
  EXPECT_EQ(window.Params.ClearCount, clears);

  QSignalSpy targeted(&tree, &TSceneTree::GroupTargeted);
  // In camera mode 0, selecting a group targets nothing.
  controller.View().CameraMode = 0;
  tree.setCurrentItem(Node(Group(kRight).TreeNode));
  EXPECT_EQ(targeted.count(), 0);
  // In camera mode 1, selecting a group emits GroupTargeted with that group.
  controller.View().CameraMode = 1;
  tree.setCurrentItem(Node(Group(kLeft).TreeNode));
  ASSERT_EQ(targeted.count(), 1);
  EXPECT_EQ(targeted[0][0].value<TGroup*>(), &Group(kLeft));
}

TEST_F(TSceneTreeTest, ImportedMorphTargetGetsASelectedNodeUnderItsGroup) {
  TGroup& hat = Group(kHat);
  TMorphTarget& target = AddMorphTarget(hat, "wide");
  // Adds the node without a full rebuild, as after an import.
  QTreeWidgetItem* node = tree.AddMorphTargetNode(target);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->parent(), Node(hat.MorphTargetsNode));
  EXPECT_EQ(Node(target.TreeNode), node);
  EXPECT_EQ(node->text(0), "wide");
  // The new node becomes current and its morph targets folder is opened.
  EXPECT_EQ(tree.currentItem(), node);
  EXPECT_TRUE(Node(hat.MorphTargetsNode)->isExpanded());
  // Selected without a stack, it shows its dial.
  ASSERT_EQ(window.Params.Labels().size(), 1u);
  EXPECT_EQ(window.Params.Labels()[0]->Text, "MT:wide");
}

}  // namespace
}  // namespace tarvel::test

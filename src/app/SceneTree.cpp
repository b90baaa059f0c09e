/*
 * Shows the controller's live meshes as a tree of nodes and turns user actions on those nodes into
 * model changes and signals. RebuildKeepingState clears the tree and rebuilds it from the live
 * state through AddMesh and AddNode. Each node carries its kind, a raw pointer to its object and,
 * for meshes, the mesh Id. ObjectOf and FolderOf read these back for the check, selection, colour
 * and pop-up handlers. Every change the program makes to nodes happens under a TQuiet guard, so
 * the itemChanged and currentItemChanged handlers skip it and react only to the user. The
 * controller calls back into the tree as the live state's node sink through SetNodeChecked and
 * SetNodeExpanded.
 */
#include "app/SceneTree.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <array>

#include "app/StackDialogs.h"
#include "mesh/ViewModes.h"
#include "stack/MultiObjData.h"

// The tree's pictures live in this static library; their resource is registered on first use.
static void InitTreeResources() { Q_INIT_RESOURCE(tree); }

namespace tarvel {

namespace {

// What a node's data says it is: 1..4 are folders, the rest objects.
constexpr int kKindRole = Qt::UserRole;
// A raw, non-owning pointer to the node's object, stored as quintptr; it is valid only until the
// next rebuild replaces the objects' nodes.
constexpr int kObjectRole = Qt::UserRole + 1;
// A mesh node's mesh Id, kept apart from the object, which may be gone by the next rebuild.
constexpr int kMeshIdRole = Qt::UserRole + 2;
// Object kinds start at 11, clear of the folder numbers 1..4, so folders and objects can share
// kKindRole and FolderOf can tell them apart by range alone.
enum TNodeKind : int {
  kKindMesh = 11,
  kKindGroup = 12,
  kKindMaterial = 13,
  kKindGroupMat = 14,
  kKindMorphTarget = 15,
};

constexpr int kItemHeight = 16;

// The pictures of images 0..5.
constexpr std::array<const char*, kBaseImageCount> kTreeImageFiles = {
    ":/tree/mesh.svg",
    ":/tree/groups-folder.svg",
    ":/tree/materials-folder.svg",
    ":/tree/morph-targets-folder.svg",
    ":/tree/group-material.svg",
    ":/tree/morph-target.svg",
};
constexpr int kIndent = 19;

// Unpacks 0x00BBGGRR with red in the low byte; for example 0x0000FF00 gives green 255, red and
// blue 0.
QColor QColorOf(std::int32_t colorValue) {
  return QColor(colorValue & 0xff, (colorValue >> 8) & 0xff, (colorValue >> 16) & 0xff);
}

// Packs a dialog colour back through RGBValue, the counterpart of QColorOf.
std::int32_t ColorValueOf(const QColor& c) { return RGBValue(c.red(), c.green(), c.blue()); }

// Every row is 16 pixels high.
class TTreeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keeps the style's width but forces the height, matching setUniformRowHeights in the
  // constructor.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

template <class T>
T* ObjectAs(const QTreeWidgetItem* node) {
  // The caller must have checked the node's kind first; the cast trusts that the stored pointer
  // has type T.
  return reinterpret_cast<T*>(node->data(0, kObjectRole).value<quintptr>());
}

}  // namespace

QPixmap ColourSwatch(std::int32_t colorValue) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QRgb black = qRgb(0, 0, 0);
  // The outline runs over pixels 3..13 inclusive on all four sides, so the fill below covers only
  // the inside, 4..12.
  for (int i = 3; i <= 13; ++i) {
    image.setPixel(i, 3, black);
    image.setPixel(i, 13, black);
    image.setPixel(3, i, black);
    image.setPixel(13, i, black);
  }
  const QRgb fill = QColorOf(colorValue).rgb();
  for (int y = 4; y < 13; ++y)
    for (int x = 4; x < 13; ++x) image.setPixel(x, y, fill);
  return QPixmap::fromImage(image);
}

QPixmap TreeImage(int index) {
  // Registers the resource once, on the first call, through a function-local static.
  static const bool registered = (InitTreeResources(), true);
  (void)registered;
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // An index outside 0..5 yields a fully transparent image rather than failing.
  if (index >= 0 && index < kBaseImageCount) {
    QSvgRenderer svg(QString::fromLatin1(kTreeImageFiles[static_cast<std::size_t>(index)]));
    QPainter painter(&image);
    svg.render(&painter);
  }
  return QPixmap::fromImage(image);
}

// A counter rather than a flag, so guards may nest; the tree counts as busy until the outermost
// guard is destroyed.
struct TSceneTree::TQuiet {
  explicit TQuiet(TSceneTree& tree) : tree_(tree) { ++tree.busy_; }
  ~TQuiet() { --tree_.busy_; }
  TQuiet(const TQuiet&) = delete;
  TQuiet& operator=(const TQuiet&) = delete;
  TSceneTree& tree_;
};

TSceneTree::TSceneTree(TStackController& controller, IParamPanel& panel, QWidget* parent)
    : QTreeWidget(parent),
      controller_(controller),
      panel_(panel),
      dial_(
          panel, [this]() -> TMultiObjData& { return controller_.Live(); },
          [this] {
            // A turned dial is unsaved work, outside any stack.
            controller_.SetModified(true);
            // Turning the dial begins a new history, then asks the viewport to redraw.
            controller_.StartHistory();
            emit RedrawNeeded();
          }) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setItemsExpandable(true);
  setIndentation(kIndent);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new TTreeDelegate(this));
  // Only the six fixed pictures here; AddMesh appends the swatches during each rebuild.
  for (int i = 0; i < kBaseImageCount; ++i) images_.push_back(TreeImage(i));

  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* node, int) { TreeCheckChange(node); });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { TreeChange(node); });
  // Clicking the current node again shows its dial again (after the stack was cleared).
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) {
    // Only morph targets are re-shown, since clicking the current node again emits no
    // currentItemChanged.
    if (node == currentItem() && std::holds_alternative<TMorphTarget*>(ObjectOf(node)))
      TreeChange(node);
  });

  // From here on the live state reaches the tree as its node sink; the destructor withdraws it so
  // the controller is never left holding a dead widget.
  controller_.SetTreeNodes(this);
}

TSceneTree::~TSceneTree() { controller_.SetTreeNodes(nullptr); }

// The controller's own busy state also silences the handlers, not only TQuiet.
bool TSceneTree::Ignoring() const { return busy_ > 0 || controller_.Busy(); }

TTreeObject TSceneTree::ObjectOf(const QTreeWidgetItem* node) {
  // A null node and any folder kind fall to the monostate alternative.
  if (!node) return {};
  switch (node->data(0, kKindRole).toInt()) {
    case kKindMesh:
      return ObjectAs<TObjData>(node);
    case kKindGroup:
      return ObjectAs<TGroup>(node);
    case kKindMaterial:
      return ObjectAs<TMaterial>(node);
    case kKindGroupMat:
      return ObjectAs<TGroupMatInfo>(node);
    case kKindMorphTarget:
      return ObjectAs<TMorphTarget>(node);
    default:
      return {};
  }
}

int TSceneTree::FolderOf(const QTreeWidgetItem* node) {
  if (!node) return kNoFolder;
  const int kind = node->data(0, kKindRole).toInt();
  // Only kinds 1..4 are folders; object kinds 11..15 and a missing role (0) give kNoFolder.
  return kind >= kFolderGroups && kind <= kFolderGroupMaterials ? kind : kNoFolder;
}

// ---------------------------------------------------------------------------------------------
// Building

int TSceneTree::AddSwatch(std::int32_t colorValue) {
  images_.push_back(ColourSwatch(colorValue));
  // The swatch's index in images_, kept by the group or material so ChangeColour can replace it in
  // place.
  return static_cast<int>(images_.size()) - 1;
}

QTreeWidgetItem* TSceneTree::AddNode(QTreeWidgetItem* parent, const std::string& text, int kind,
                                     void* object, int image, std::optional<bool> checked) {
  // A null parent makes a top-level node; only meshes are added that way.
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setText(0, FromLatin1(text));
  node->setData(0, kKindRole, kind);
  node->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
  node->setIcon(0, QIcon(images_[static_cast<std::size_t>(image)]));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A null optional means the node gets no check box at all; folders and morph targets are added
  // so.
  if (checked) {
    flags |= Qt::ItemIsUserCheckable;
    node->setCheckState(0, *checked ? Qt::Checked : Qt::Unchecked);
  }
  node->setFlags(flags);
  return node;
}

void TSceneTree::AddMesh(TObjData& mesh) {
  QTreeWidgetItem* meshNode =
      AddNode(nullptr, mesh.Name, kKindMesh, &mesh, kImageMesh, mesh.Visible);
  // The Id lets NodeKey tell apart meshes that share a name.
  meshNode->setData(0, kMeshIdRole, mesh.Id);
  QTreeWidgetItem* groups =
      AddNode(meshNode, "Groups", kFolderGroups, nullptr, kImageGroupsFolder, std::nullopt);
  mesh.Groups.ForEach([&](TGroup& g) {
    g.ImageIndex = AddSwatch(g.ColorValue);
    QTreeWidgetItem* groupNode = AddNode(groups, g.Name, kKindGroup, &g, g.ImageIndex, g.Visible);
    // The objects keep their nodes so the core can later reach them through the sink methods.
    g.TreeNode = groupNode;
    QTreeWidgetItem* targets = AddNode(groupNode, "Morph targets", kFolderMorphTargets, nullptr,
                                       kImageMorphTargetsFolder, std::nullopt);
    g.MorphTargetsNode = targets;
    g.MorphTargets.ForEach([&](TMorphTarget& t) {
      t.TreeNode = AddNode(targets, t.Name, kKindMorphTarget, &t, kImageMorphTarget, std::nullopt);
    });
    QTreeWidgetItem* materials = AddNode(groupNode, "Materials", kFolderGroupMaterials, nullptr,
                                         kImageMaterialsFolder, std::nullopt);
    g.MaterialsNode = materials;
    g.GroupMats.ForEach([&](TGroupMatInfo& e) {
      e.TreeNode = AddNode(materials, e.Name(), kKindGroupMat, &e, kImageGroupMat, e.Visible);
    });
  });
  QTreeWidgetItem* materials = AddNode(meshNode, "Materials", kFolderMeshMaterials, nullptr,
                                       kImageMaterialsFolder, std::nullopt);
  mesh.Materials.ForEach([&](TMaterial& m) {
    m.ImageIndex = AddSwatch(m.ColorValue);
    m.TreeNode = AddNode(materials, m.Name, kKindMaterial, &m, m.ImageIndex, m.Visible);
  });
}

namespace {

// A node's place in the tree that survives a rebuild: the kinds and texts of the path to it,
// the mesh by its Id (two meshes may share a name).
QString NodeKey(const QTreeWidgetItem* node) {
  QString key;
  // Walks from the node up to its mesh and prepends each part, so the key reads root first.
  for (; node; node = node->parent()) {
    const int kind = node->data(0, kKindRole).toInt();
    QString part = QString::number(kind) + ':';
    if (kind == kKindMesh) {
      part += QString::number(node->data(0, kMeshIdRole).toInt());
    } else {
      part += node->text(0);
    }
    // For example, target "Smile" in group "Head" of mesh Id 7 gives
    // "11:7/1:Groups/12:Head/3:Morph targets/15:Smile"; two same-named siblings share one key.
    key = key.isEmpty() ? part : part + '/' + key;
  }
  return key;
}

template <typename TVisit>
void ForEachNode(QTreeWidgetItem* node, const TVisit& visit) {
  // Pre-order visit; the node must not be null.
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) ForEachNode(node->child(i), visit);
}

}  // namespace

void TSceneTree::RebuildTree() {
  QTreeWidgetItem* firstNewTarget = nullptr;
  RebuildKeepingState(firstNewTarget);
  // The first target the goal made becomes current as a click would make it (its dial shows
  // while there is no stack).
  if (firstNewTarget) {
    // Done outside TQuiet, so currentItemChanged reaches TreeChange and shows the target's dial
    // when there is no stack.
    setCurrentItem(firstNewTarget);
    scrollToItem(firstNewTarget);
  }
}

void TSceneTree::RebuildKeepingState(QTreeWidgetItem*& firstNewTarget) {
  // Held for the whole rebuild, so clearing and re-adding nodes, restoring the current node and
  // expanding fire no handler.
  TQuiet quiet(*this);
  // What the user opened, where the tree was scrolled and the current node, so that the
  // rebuilt tree looks as it did.
  QSet<QString> expanded;
  QSet<QString> targets;
  QSet<QString> meshes;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    // Meshes present before the rebuild; targets in meshes that appear new are not treated as new
    // targets.
    meshes.insert(NodeKey(topLevelItem(i)));
    ForEachNode(topLevelItem(i), [&](QTreeWidgetItem* node) {
      if (node->isExpanded()) expanded.insert(NodeKey(node));
      if (node->data(0, kKindRole).toInt() == kKindMorphTarget) targets.insert(NodeKey(node));
    });
  }
  const QString current = currentItem() ? NodeKey(currentItem()) : QString();
  // The pinned nodes die with clear() below, so their pointers must not outlive it.
  pinnedOpen_.clear();
  const int scrollY = verticalScrollBar()->value();
  const int scrollX = horizontalScrollBar()->value();

  setUpdatesEnabled(false);
  clear();
  // Drops every swatch; AddMesh re-adds one per group and material and stores the fresh indices.
  images_.resize(kBaseImageCount);
  // The objects of the last pop-up may be gone with the edit state they belonged to.
  popup_ = {};
  TMultiObjData& live = controller_.Live();
  for (std::int32_t m = 0; m < live.MeshCount(); ++m) AddMesh(*live.Mesh(m));

  QTreeWidgetItem* currentNode = nullptr;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const bool knownMesh = meshes.contains(NodeKey(topLevelItem(i)));
    ForEachNode(topLevelItem(i), [&](QTreeWidgetItem* node) {
      const QString key = NodeKey(node);
      if (expanded.contains(key)) node->setExpanded(true);
      // Under TQuiet this restores the current node without re-running TreeChange.
      if (!current.isEmpty() && key == current) currentNode = node;
      // A target that was not there before (the goal made it) is shown open.
      if (knownMesh && node->data(0, kKindRole).toInt() == kKindMorphTarget &&
          !targets.contains(key)) {
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) {
          p->setExpanded(true);
          pinnedOpen_.insert(p);
        }
        // Only the first new target in tree order is reported; every new one still has its folders
        // opened and pinned.
        if (!firstNewTarget) firstNewTarget = node;
      }
    });
  }
  // When a new target exists, the old current node is not restored, because RebuildTree makes the
  // new target current instead.
  if (currentNode && !firstNewTarget) setCurrentItem(currentNode);
  setUpdatesEnabled(true);
  // The scroll bars take the new tree's extent before they go back where they were.
  doItemsLayout();
  verticalScrollBar()->setValue(scrollY);
  horizontalScrollBar()->setValue(scrollX);
}

QTreeWidgetItem* TSceneTree::AddMorphTargetNode(TMorphTarget& target) {
  // Returns null without touching the tree when the target has no group or the group has no folder
  // node.
  if (!target.Group || !target.Group->MorphTargetsNode) return nullptr;
  QTreeWidgetItem* folder = NodeOf(target.Group->MorphTargetsNode);
  QTreeWidgetItem* node = nullptr;
  {
    TQuiet quiet(*this);
    node = AddNode(folder, target.Name, kKindMorphTarget, &target, kImageMorphTarget, std::nullopt);
    target.TreeNode = node;
    // Opens every ancestor up to the mesh so the new node is visible; unlike a rebuild, nothing is
    // pinned.
    for (QTreeWidgetItem* p = folder; p; p = p->parent()) p->setExpanded(true);
  }
  // Outside the guard on purpose, so selecting the node reaches TreeChange like a click would.
  setCurrentItem(node);
  scrollToItem(node);
  return node;
}

// ---------------------------------------------------------------------------------------------
// The core's sinks

void TSceneTree::SetNodeChecked(void* node, bool checked) {
  TQuiet quiet(*this);
  // Quiet, so the resulting itemChanged does not feed back into TreeCheckChange; the node pointer
  // must be non-null.
  NodeOf(node)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool TSceneTree::IsNodeExpanded(void* node) const { return NodeOf(node)->isExpanded(); }

void TSceneTree::SetNodeExpanded(void* node, bool expanded) {
  // The folders that lead to a target the goal just made stay open.
  if (!expanded && pinnedOpen_.contains(NodeOf(node))) return;
  TQuiet quiet(*this);
  NodeOf(node)->setExpanded(expanded);
}

// ---------------------------------------------------------------------------------------------
// Check boxes, selection, colours

void TSceneTree::TreeCheckChange(QTreeWidgetItem* node) {
  // Folders have no check box flag and are skipped here.
  if (Ignoring() || !node || !(node->flags() & Qt::ItemIsUserCheckable)) return;
  const bool checked = node->checkState(0) == Qt::Checked;
  const TTreeObject object = ObjectOf(node);
  // itemChanged also reports new texts and icons; only a changed check mark counts.
  bool changed = false;
  TQuiet quiet(*this);
  if (auto* mesh = std::get_if<TObjData*>(&object)) {
    // Each branch compares the object's Visible with the new mark first, so a repeated or
    // unrelated itemChanged changes nothing.
    if ((changed = (*mesh)->Visible != checked)) (*mesh)->SetAllVisible(checked);
  } else if (auto* group = std::get_if<TGroup*>(&object)) {
    if ((changed = (*group)->Visible != checked)) (*group)->SetVisible(checked);
  } else if (auto* entry = std::get_if<TGroupMatInfo*>(&object)) {
    if ((changed = (*entry)->Visible != checked)) {
      (*entry)->Visible = checked;
      if ((*entry)->Group) (*entry)->Group->UpdateFaceVisibility();
    }
  } else if (auto* material = std::get_if<TMaterial*>(&object)) {
    if ((changed = (*material)->Visible != checked)) {
      (*material)->SetVisible(checked);
      if ((*material)->Owner) (*material)->Owner->ApplyMaterialVisibility(**material);
    }
  }
  // Vertex flags are recomputed and the viewport redrawn only after a real visibility change.
  if (!changed) return;
  controller_.Live().UpdateVertexFlags();
  emit RedrawNeeded();
}

void TSceneTree::TreeChange(QTreeWidgetItem* node) {
  if (Ignoring()) return;
  const TTreeObject object = ObjectOf(node);
  // Selecting a folder clears the panel, but only while no stack owns it.
  if (std::holds_alternative<std::monostate>(object)) {
    if (!controller_.Stack()) panel_.Clear();
  } else if (auto* target = std::get_if<TMorphTarget*>(&object)) {
    if (!controller_.Stack()) dial_.Show(**target);
  } else if (auto* group = std::get_if<TGroup*>(&object)) {
    // Meshes, materials and group-material entries need nothing on selection.
    if (controller_.View().CameraMode == Byte(TCameraMode::Group)) emit GroupTargeted(*group);
  }
}

TSceneChoice TSceneTree::SelectedChoice() const {
  TSceneChoice choice;
  const TTreeObject object = ObjectOf(currentItem());
  if (auto* g = std::get_if<TGroup*>(&object)) choice.Group = *g;
  if (auto* m = std::get_if<TMaterial*>(&object)) choice.Material = *m;
  if (auto* e = std::get_if<TGroupMatInfo*>(&object)) choice.Entry = *e;
  if (auto* t = std::get_if<TMorphTarget*>(&object)) choice.MorphTarget = *t;
  return choice;
}

// Builds the same style option a row is painted with, so the style reports where the icon actually
// sits in that row.
QRect TSceneTree::IconRect(QTreeWidgetItem* node) const {
  const QRect row = node ? visualItemRect(node) : QRect();
  // A collapsed-away or scrolled-out node has an empty rect, and so no icon rect.
  if (row.isEmpty()) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = row;
  option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  // The check indicator shifts the icon to the right, so the option must include it.
  if (node->flags() & Qt::ItemIsUserCheckable) {
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = node->checkState(0);
  }
  option.icon = node->icon(0);
  option.text = node->text(0);
  option.decorationSize = iconSize();
  option.index = indexFromItem(node);
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

void TSceneTree::ChangeColour(QTreeWidgetItem* node) {
  const TTreeObject object = ObjectOf(node);
  TBaseGroup* owner = nullptr;
  if (auto* g = std::get_if<TGroup*>(&object)) owner = *g;
  if (auto* m = std::get_if<TMaterial*>(&object)) owner = *m;
  // Only groups and materials have swatches; every other node ignores the click.
  if (!owner) return;
  // A colour set by SetColourAsk replaces the dialog; otherwise a cancelled dialog gives an
  // invalid colour and so no change.
  const TColourAsk ask = askColour_ ? askColour_ : [this](std::int32_t initial) {
    const QColor c = QColorDialog::getColor(QColorOf(initial), this);
    return c.isValid() ? std::optional<std::int32_t>(ColorValueOf(c)) : std::nullopt;
  };
  const std::optional<std::int32_t> colour = ask(owner->ColorValue);
  if (!colour) return;
  controller_.SetModified(true);
  {
    // Setting the icon emits itemChanged, which the guard keeps from reaching TreeCheckChange.
    TQuiet quiet(*this);
    // The swatch is replaced only when the index points past the fixed pictures and inside
    // images_.
    if (owner->ImageIndex >= kBaseImageCount &&
        owner->ImageIndex < static_cast<int>(images_.size())) {
      images_[static_cast<std::size_t>(owner->ImageIndex)] = ColourSwatch(*colour);
      node->setIcon(0, QIcon(images_[static_cast<std::size_t>(owner->ImageIndex)]));
    }
  }
  owner->SetColor(*colour);
  emit RedrawNeeded();
}

void TSceneTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* node = itemAt(event->position().toPoint());
  if (event->button() == Qt::RightButton) {
    // A right click selects the node under the mouse before its pop-up menu opens.
    if (node) setCurrentItem(node);
    event->accept();
    return;
  }
  // The base handler runs first, so the node is already current when the colour dialog opens.
  QTreeWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && node &&
      IconRect(node).contains(event->position().toPoint()))
    ChangeColour(node);
}

// ---------------------------------------------------------------------------------------------
// Pop-up menus

std::unique_ptr<QMenu> TSceneTree::BuildPopupMenu(QTreeWidgetItem* node) {
  if (!node) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  const TStackMng* stack = controller_.Stack();
  const TStackTarget* target = stack ? stack->Target : nullptr;

  // The kinds offered for this kind of object, after a separator when the menu has entries.
  auto addKinds = [&](int bit, const TGroup* lockable) {
    // Without a stack target, no command kinds are offered at all.
    if (!target) return;
    bool first = true;
    target->Commands.ForEach([&](const TCommandDescriptor& kind) {
      if (!kind.HasFlag(bit)) return;
      // A separator goes in only before the first kind, and only if earlier entries exist.
      if (first && !menu->actions().isEmpty()) menu->addSeparator();
      first = false;
      QAction* entry = menu->addAction(FromLatin1(kind.Name));
      if (lockable) {
        // On a group, a kind flagged for unlocked or for locked groups is shown but disabled when
        // the lock state does not match.
        if (kind.HasFlag(flags::kOnlyUnlockedGroup) && !lockable->Unlocked)
          entry->setEnabled(false);
        if (kind.HasFlag(flags::kOnlyLockedGroup) && lockable->Unlocked) entry->setEnabled(false);
      }
      const TCommandDescriptor* chosen = &kind;
      connect(entry, &QAction::triggered, this,
              [this, chosen] { emit AddCommandChosen(chosen, popup_); });
    });
  };

  const TTreeObject object = ObjectOf(node);
  if (FolderOf(node) == kFolderMorphTargets) {
    // The "Morph targets" folder's parent is always its group node, as AddMesh builds it.
    auto* group = ObjectAs<TGroup>(node->parent());
    popup_.Group = group;
    connect(menu->addAction(QStringLiteral("Import Poser Morph target")), &QAction::triggered, this,
            [this, group] { emit ImportMorphTargetChosen(group); });
  } else if (auto* mesh = std::get_if<TObjData*>(&object)) {
    TObjData* m = *mesh;
    connect(menu->addAction(QStringLiteral("Export all targets...")), &QAction::triggered, this,
            [this, m] { emit ExportAllTargetsChosen(m); });
    connect(menu->addAction(QStringLiteral("Import morphs from Poser file...")),
            &QAction::triggered, this, [this, m] { emit ImportPoserMorphsChosen(m); });
  } else if (auto* group = std::get_if<TGroup*>(&object)) {
    popup_.Group = *group;
    addKinds(flags::kGroupMenu, *group);
  } else if (auto* material = std::get_if<TMaterial*>(&object)) {
    popup_.Material = *material;
    addKinds(flags::kMaterialMenu, nullptr);
  } else if (auto* entry = std::get_if<TGroupMatInfo*>(&object)) {
    popup_.Entry = *entry;
    addKinds(flags::kGroupMatMenu, nullptr);
  } else if (auto* morph = std::get_if<TMorphTarget*>(&object)) {
    TMorphTarget* t = *morph;
    popup_.MorphTarget = t;
    connect(menu->addAction(QStringLiteral("Export Morph target")), &QAction::triggered, this,
            [this, t] { emit ExportMorphTargetChosen(t); });
    QAction* poser = menu->addAction(QStringLiteral("Export as Poser morph..."));
    // Targets that came from a Poser file cannot be exported as a Poser morph.
    poser->setEnabled(!t->FromPoserFile);
    connect(poser, &QAction::triggered, this, [this, t] { emit ExportPoserMorphChosen(t); });
    addKinds(flags::kMorphTargetMenu, nullptr);
  }
  // For example, a materials folder, or a material when there is no stack target, has no entries
  // and gets no menu.
  if (menu->actions().isEmpty()) return nullptr;
  return menu;
}

void TSceneTree::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* node = currentItem();
  // For a keyboard request the current node is used; for a mouse request, the node under the
  // pointer is used and made current.
  if (event->reason() == QContextMenuEvent::Mouse) {
    node = itemAt(event->pos());
    if (node && node != currentItem()) setCurrentItem(node);
  }
  // exec blocks until the menu closes; the menu is then freed with the unique_ptr.
  if (std::unique_ptr<QMenu> menu = BuildPopupMenu(node)) menu->exec(event->globalPos());
}

}  // namespace tarvel

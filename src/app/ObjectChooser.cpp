/*
 * Builds the list of objects a command kind takes from a mesh and runs the multi-select dialog
 * that returns the chosen ones. ChooserRequestFor finds the kind's object type and the mesh behind
 * the tree node and turns that mesh's objects into entries. The dialog's Prepare fills the list
 * from them, and Ask returns the objects of the chosen entries. Each list item keeps its index
 * into entries_, so filtering, which only hides items, never loses the link between a line and its
 * object.
 */
#include "app/ObjectChooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <type_traits>

#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "commands/Kinds.h"
#include "mesh/ObjData.h"
#include "stack/MultiObjData.h"
#include "stack/StackTarget.h"

namespace tarvel {

namespace {

// The item data under this role is the entry's index in entries_.
constexpr int kEntryRole = Qt::UserRole;

template <class T>
TSceneChoice ChoiceOf(T* object) {
  // Exactly one pointer is set, picked by T at compile time; the rest keep TSceneChoice's
  // defaults.
  TSceneChoice c;
  if constexpr (std::is_same_v<T, TGroup>) c.Group = object;
  if constexpr (std::is_same_v<T, TMaterial>) c.Material = object;
  if constexpr (std::is_same_v<T, TGroupMatInfo>) c.Entry = object;
  if constexpr (std::is_same_v<T, TMorphTarget>) c.MorphTarget = object;
  return c;
}

}  // namespace

TObjectKind ObjectTakenBy(const TCommandDescriptor& kind) {
  // Linear search by command id; a kind missing from the table takes nothing.
  for (const TKindInfo& k : CommandKinds())
    if (k.CommandId == kind.CommandId) return k.Takes;
  return TObjectKind::None;
}

std::vector<TChooserEntry> ChooserEntries(const TObjData& mesh, TObjectKind kind) {
  std::vector<TChooserEntry> out;
  // Group "Head" with material "Skin" gives the entry line "Head / Skin".
  const QString slash = QStringLiteral(" / ");
  switch (kind) {
    case TObjectKind::Group:
      mesh.Groups.ForEach([&](TGroup& g) { out.push_back({FromLatin1(g.Name), ChoiceOf(&g)}); });
      break;
    case TObjectKind::Material:
      mesh.Materials.ForEach([&](TMaterial& m) {
        out.push_back({FromLatin1(m.Name), ChoiceOf(&m)});
      });
      break;
    case TObjectKind::Entry:
      mesh.Groups.ForEach([&](TGroup& g) {
        g.GroupMats.ForEach([&](TGroupMatInfo& e) {
          out.push_back({FromLatin1(g.Name) + slash + FromLatin1(e.Name()), ChoiceOf(&e)});
        });
      });
      break;
    case TObjectKind::MorphTarget:
      mesh.Groups.ForEach([&](TGroup& g) {
        g.MorphTargets.ForEach([&](TMorphTarget& t) {
          out.push_back({FromLatin1(g.Name) + slash + FromLatin1(t.Name), ChoiceOf(&t)});
        });
      });
      break;
    case TObjectKind::None:
      break;
  }
  return out;
}

bool MatchesFilter(const QString& text, const QString& filter) {
  // The filter is trimmed first, so " arm " matches "LeftArm"; an empty or spaces-only filter
  // matches every text.
  return text.contains(filter.trimmed(), Qt::CaseInsensitive);
}

TObjData* ChooserMesh(const TMultiObjData& live, const QTreeWidgetItem* node) {
  const QTreeWidgetItem* root = node;
  while (root && root->parent()) root = root->parent();
  const TTreeObject object = TSceneTree::ObjectOf(root);
  if (auto* mesh = std::get_if<TObjData*>(&object)) return *mesh;
  // Falls back to the first mesh of the edit state when the top item is not a mesh.
  return live.Mesh(0);
}

std::optional<TChooserRequest> ChooserRequestFor(const TCommandDescriptor& kind,
                                                 const TMultiObjData& live,
                                                 const QTreeWidgetItem* node,
                                                 const TSceneChoice& selected) {
  const TObjectKind object = ObjectTakenBy(kind);
  if (object == TObjectKind::None) return std::nullopt;
  const TObjData* mesh = ChooserMesh(live, node);
  // An empty entry list still gives a request; only an object-less kind or a missing mesh gives
  // none.
  if (!mesh) return std::nullopt;
  return TChooserRequest{FromLatin1(kind.Name), FromLatin1(mesh->Name),
                         ChooserEntries(*mesh, object), selected};
}

// A title bar with only the title and no window buttons.
TFormChooseObjects::TFormChooseObjects(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      caption_(new QLabel(this)),
      filter_(new QLineEdit(this)),
      list_(new QListWidget(this)),
      count_(new QLabel(this)),
      all_(new QPushButton(QStringLiteral("Choose &all shown"), this)),
      none_(new QPushButton(QStringLiteral("Choose &none"), this)),
      ok_(new QPushButton(QStringLiteral("&Ok"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this)) {
  filter_->setObjectName("Filter");
  filter_->setPlaceholderText(QStringLiteral("Type a part of the name"));
  filter_->setClearButtonEnabled(true);
  list_->setObjectName("Objects");
  // Each click toggles its line, so several can be chosen without modifier keys.
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  ok_->setDefault(true);

  auto* filterRow = new QHBoxLayout;
  auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
  filterLabel->setBuddy(filter_);
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(filter_, 1);
  auto* chooseRow = new QHBoxLayout;
  chooseRow->addWidget(all_);
  chooseRow->addWidget(none_);
  chooseRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(count_, 1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(caption_);
  layout->addLayout(filterRow);
  layout->addWidget(list_, 1);
  layout->addLayout(chooseRow);
  layout->addLayout(buttons);
  resize(300, 420);

  ShowError = [this](const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Error"), text);
  };
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& f) { FilterChanged(f); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ShowCount(); });
  // A double click chooses the line (the first click of it toggled it) and closes.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (item) item->setSelected(true);
    BtnOkClick();
  });
  connect(all_, &QPushButton::clicked, this, [this] {
    // Only shown lines get chosen and hidden ones keep their state, while "Choose none" clears
    // hidden lines too.
    for (int i = 0; i < list_->count(); ++i)
      if (!list_->item(i)->isHidden()) list_->item(i)->setSelected(true);
  });
  connect(none_, &QPushButton::clicked, this, [this] { list_->clearSelection(); });
  connect(ok_, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormChooseObjects::Prepare(const QString& kindName, const QString& meshName,
                                 std::vector<TChooserEntry> entries, const TSceneChoice& preset) {
  setResult(QDialog::Rejected);
  setWindowTitle(kindName);
  caption_->setText(QStringLiteral("Choose in <b>%1</b>; each object adds one command:")
                        .arg(meshName.toHtmlEscaped()));
  entries_ = std::move(entries);
  // Blocks itemSelectionChanged while the list is refilled; ShowCount runs once at the end
  // instead.
  const QSignalBlocker block(list_);
  list_->clear();
  QListWidgetItem* first = nullptr;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* item = new QListWidgetItem(entries_[i].Text, list_);
    item->setData(kEntryRole, static_cast<qulonglong>(i));
    const TSceneChoice& o = entries_[i].Object;
    // Only non-null pointers are compared, so a default preset, all null, chooses nothing.
    const bool isPreset = (o.Group && o.Group == preset.Group) ||
                          (o.Material && o.Material == preset.Material) ||
                          (o.Entry && o.Entry == preset.Entry) ||
                          (o.MorphTarget && o.MorphTarget == preset.MorphTarget);
    if (isPreset) {
      item->setSelected(true);
      if (!first) first = item;
    }
  }
  // Clearing a filter left from an earlier run shows every line again.
  filter_->clear();
  if (first) list_->scrollToItem(first);
  filter_->setFocus();
  ShowCount();
}

std::vector<TSceneChoice> TFormChooseObjects::Ask(TChooserRequest request) {
  Prepare(std::move(request));
  exec();
  // Cancel gives an empty vector, the same shape as choosing nothing.
  if (result() != QDialog::Accepted) return {};
  return Chosen();
}

std::vector<TSceneChoice> TFormChooseObjects::Chosen() const {
  std::vector<TSceneChoice> out;
  for (int i = 0; i < list_->count(); ++i) {
    const QListWidgetItem* item = list_->item(i);
    if (!item->isSelected()) continue;
    // The stored index is checked against entries_ before it is used.
    const auto index = static_cast<std::size_t>(item->data(kEntryRole).toULongLong());
    if (index < entries_.size()) out.push_back(entries_[index].Object);
  }
  return out;
}

void TFormChooseObjects::FilterChanged(const QString& filter) {
  // Hidden lines keep their choice: changing the filter never drops what was chosen, and the
  // count says how many are chosen in all.
  QListWidgetItem* firstShown = nullptr;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const bool shown = MatchesFilter(item->text(), filter);
    item->setHidden(!shown);
    if (shown && !firstShown) firstShown = item;
  }
  if (firstShown) list_->scrollToItem(firstShown);
  ShowCount();
}

void TFormChooseObjects::ShowCount() {
  int shown = 0;
  for (int i = 0; i < list_->count(); ++i) shown += list_->item(i)->isHidden() ? 0 : 1;
  // With 10 lines, 3 shown by the filter and 5 chosen in all, the label reads "3 of 10 shown, 5
  // chosen".
  const auto chosen = static_cast<int>(Chosen().size());
  count_->setText(
      QStringLiteral("%1 of %2 shown, %3 chosen").arg(shown).arg(list_->count()).arg(chosen));
}

void TFormChooseObjects::BtnOkClick() {
  // OK with nothing chosen shows the error and keeps the dialog open.
  if (Chosen().empty()) {
    ShowError(QStringLiteral("You must choose an object!"));
    return;
  }
  accept();
}

}  // namespace tarvel

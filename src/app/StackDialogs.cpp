/*
 * Builds the modal dialogs used when adding stack commands and naming morph targets, all on one
 * pattern: each constructor lays out its widgets above the ButtonRow, Prepare resets the result to
 * Rejected and loads the inputs, ExecCentred runs the modal loop, and Result (or Ask's return)
 * reads the outcome only after an accepted close. The command dialog stores each tree node's
 * descriptor address in the node's data and tracks the current node in chosen_. That choice is
 * kept across openings as long as the next target still offers the same descriptor. Text crosses
 * between std::string and QString as Latin-1.
 */
#include "app/StackDialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/Kinds.h"

namespace tarvel {

QString FromLatin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

namespace {

constexpr int kDescriptorRole = Qt::UserRole;

// Uses the screen the widget is on, or else the primary screen, and does nothing when neither
// exists. For an available area of 1920x1040 at the origin, center() is (959,519), so a 272x341
// dialog moves to (823,349).
void CentreOnDesktop(QWidget& w) {
  QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect desktop = screen->availableGeometry();
  w.move(desktop.center() - QPoint(w.width() / 2, w.height() / 2));
}

// The edit's text once the dialog was closed with OK.
std::optional<std::string> AcceptedText(const QDialog& dialog, const QLineEdit& edit) {
  // Any result but Accepted, including the Rejected set by each Prepare, yields no text.
  if (dialog.result() != QDialog::Accepted) return std::nullopt;
  return ToLatin1(edit.text());
}

}  // namespace

// Runs the dialog modally in the middle of the desktop.
void ExecCentred(QDialog& dialog) {
  CentreOnDesktop(dialog);
  dialog.exec();
}

// "&Ok" (the default button) and "&Cancel", right-aligned in a row.
QHBoxLayout* ButtonRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel) {
  // Only Cancel is wired here; each caller connects OK itself, so the command dialog can check its
  // choice before accepting. The returned layout has no parent until the caller adds it.
  ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
  cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
  ok->setDefault(true);
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return row;
}

// ---------------------------------------------------------------------------------------------
// "Add command in stack"

TFormStackComm::TFormStackComm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      tree_(new QTreeWidget(this)) {
  setWindowTitle(QStringLiteral("Add command in stack"));
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setAllColumnsShowFocus(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 6);
  layout->addWidget(tree_);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  resize(272, 341);

  // Default error report; it may be replaced, and when it is empty a missing choice is refused
  // without a message.
  ShowError = [this](const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Error"), text);
  };
  // Selection changes update chosen_, double-clicks may accept, and OK goes through BtnOkClick
  // rather than straight to accept().
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { TreeCommChange(node); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* node, int) { TreeCommDblClick(node); });
  connect(ok_, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

void TFormStackComm::Prepare(const TStackTarget& target) {
  // Reset so that an Accepted left by an earlier opening is not read as this one's.
  setResult(QDialog::Rejected);
  // While filling_ is set, TreeCommChange ignores the currentItemChanged signals that clearing and
  // rebuilding the tree can emit, so chosen_ still holds the earlier pick when it is matched
  // below.
  filling_ = true;
  tree_->clear();
  QTreeWidgetItem* keep = nullptr;
  bool offered = false;
  for (const TCommandPage& r : CommandPages()) {
    auto* root = new QTreeWidgetItem(tree_, {QString::fromLatin1(r.Caption)});
    auto add = [&](const TCommandDescriptor& kind, const QString& caption) {
      auto* node = new QTreeWidgetItem(root, {caption});
      // The node keeps the descriptor's address as an integer, and TreeCommChange casts it back.
      // Page roots get no such data, so they read back as null.
      node->setData(0, kDescriptorRole, QVariant::fromValue(reinterpret_cast<quintptr>(&kind)));
      // The earlier pick is found by address, so it survives only if this target hands out the
      // same descriptor object.
      if (&kind == chosen_) {
        keep = node;
        offered = true;
      }
    };
    // First the target's kinds whose flags include this page's bit, captioned by their names.
    target.Commands.ForEach([&](const TCommandDescriptor& kind) {
      if (kind.HasFlag(r.Bit)) add(kind, FromLatin1(kind.Name));
    });
    // Then the kinds that take an object, which open the chooser ("...").
    for (const TKindInfo* chooser : PageChooserKinds(r))
      if (const TCommandDescriptor* kind = target.FindDescriptor(chooser->CommandId))
        add(*kind, QString::fromLatin1(chooser->Hint) + "...");
  }
  tree_->expandAll();
  // A choice this target does not offer is no choice.
  if (!offered) chosen_ = nullptr;
  // Selecting the node while still filling leaves chosen_ as it is, which already points at this
  // node's kind.
  if (keep) tree_->setCurrentItem(keep);
  filling_ = false;
}

const TCommandDescriptor* TFormStackComm::Ask(const TStackTarget& target) {
  Prepare(target);
  ExecCentred(*this);
  // Cancel or closing the window gives null even when a kind is chosen; chosen_ itself is kept for
  // the next opening.
  return result() == QDialog::Accepted ? chosen_ : nullptr;
}

void TFormStackComm::TreeCommChange(QTreeWidgetItem* node) {
  if (filling_) return;
  // A page root carries no descriptor, so picking one reads 0 and clears the choice; a null node,
  // as when the current item goes away, clears it too.
  chosen_ = node ? reinterpret_cast<const TCommandDescriptor*>(
                       node->data(0, kDescriptorRole).value<quintptr>())
                 : nullptr;
}

void TFormStackComm::TreeCommDblClick(QTreeWidgetItem* node) {
  // Needs a choice, so double-clicking a page root does not close the dialog.
  if (node && chosen_) accept();
}

void TFormStackComm::BtnOkClick() {
  if (chosen_) {
    accept();
    return;
  }
  if (ShowError) ShowError(QStringLiteral("You must choose a command!"));
}

// ---------------------------------------------------------------------------------------------
// Insert or append

TFormAddComMode::TFormAddComMode(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      insert_(new QRadioButton(QStringLiteral("insert in the actual position of the stack"), this)),
      append_(new QRadioButton(QStringLiteral("add at the end of the stack"), this)) {
  setWindowTitle(QStringLiteral("Add command in stack"));
  // Append is the default only at construction; nothing resets the buttons, so the last choice
  // shows at the next opening. The two radio buttons share a parent and so exclude each other.
  append_->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(new QLabel(QStringLiteral("Choose where the command  will be added:"), this));
  layout->addWidget(insert_);
  layout->addWidget(append_);
  layout->addSpacing(6);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  // OK accepts unconditionally, since one of the two radio buttons is always checked.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

TAddMode TFormAddComMode::Ask() {
  ExecCentred(*this);
  return Result();
}

TAddMode TFormAddComMode::Result() const {
  if (result() != QDialog::Accepted) return TAddMode::Cancel;
  // Append whenever Insert is not checked.
  return insert_->isChecked() ? TAddMode::Insert : TAddMode::Append;
}

// ---------------------------------------------------------------------------------------------
// "Add shape interpolation target"

TFormMtName::TFormMtName(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Add shape interpolation target"));
  // Text longer than 40 characters, whether typed or preset by Prepare, is cut to 40.
  edit_->setMaxLength(40);
  edit_->setMinimumWidth(220);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(new QLabel(QStringLiteral("Name of morph target:"), this));
  layout->addWidget(edit_);
  layout->addSpacing(6);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormMtName::Prepare(std::string_view proposed) {
  // Reset so that an OK from a previous opening is not reported for this one.
  setResult(QDialog::Rejected);
  edit_->setText(FromLatin1(proposed));
}

std::optional<std::string> TFormMtName::Ask(std::string_view proposed) {
  Prepare(proposed);
  ExecCentred(*this);
  return Result();
}

std::optional<std::string> TFormMtName::Result() const { return AcceptedText(*this, *edit_); }

void TFormMtName::showEvent(QShowEvent* event) {
  // Focus and select all after the base show handling, so typing replaces the proposed name at
  // once.
  QDialog::showEvent(event);
  edit_->setFocus();
  edit_->selectAll();
}

// ---------------------------------------------------------------------------------------------
// "Create a morph target"

TFormCreateMorph::TFormCreateMorph(QWidget* parent)
    : QDialog(parent, kNoSystemButtons | Qt::MSWindowsFixedSizeDialogHint),
      line1_(new QLabel(this)),
      line2_(new QLabel(this)),
      edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Create a morph target"));
  edit_->setMinimumWidth(200);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(line1_);
  layout->addWidget(line2_);
  layout->addSpacing(4);
  auto* name = new QHBoxLayout();
  name->addWidget(new QLabel(QStringLiteral("Name:"), this));
  name->addWidget(edit_, 1);
  layout->addLayout(name);
  layout->addSpacing(6);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormCreateMorph::Prepare(const TMorphNameRequest& request) {
  setResult(QDialog::Rejected);
  line1_->setText(FromLatin1(request.MeshLine));
  line2_->setText(FromLatin1(request.CountLine));
  edit_->setText(FromLatin1(request.Proposed));
  // Focus is set before the dialog is shown, so the edit has it once the dialog opens.
  edit_->setFocus();
}

std::optional<std::string> TFormCreateMorph::Ask(const TMorphNameRequest& request) {
  Prepare(request);
  ExecCentred(*this);
  return Result();
}

std::optional<std::string> TFormCreateMorph::Result() const { return AcceptedText(*this, *edit_); }

}  // namespace tarvel

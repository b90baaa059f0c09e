/*
 * Builds and runs the dialog that names one new morph target per ticked group of a mesh. Prepare
 * rebuilds one tick-and-edit row per requested group, Ask runs the dialog, and Result reads the
 * rows back by index, so rows_ and request_.Groups stay aligned. OK checks every ticked name
 * against its group's taken names before closing.
 */
#include "app/GoalDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/StackDialogs.h"

namespace tarvel {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  // Both names go through Latin-1 and are compared without case, so "Smile" and "SMILE" clash.
  return QString::compare(FromLatin1(a), FromLatin1(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TFormCreateMorphs::TFormCreateMorphs(QWidget* parent)
    : QDialog(parent, kNoSystemButtons), mesh_(new QLabel(this)), all_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Create a morph target"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mesh_);
  auto* all = new QHBoxLayout();
  all->addWidget(new QLabel(QStringLiteral("Name for all:"), this));
  all->addWidget(all_, 1);
  all_->setToolTip(QStringLiteral("Gives every group's new target this name"));
  layout->addLayout(all);
  layout->addSpacing(4);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  list_ = new QWidget(scroll);
  new QGridLayout(list_);
  scroll->setWidget(list_);
  scroll->setMinimumSize(300, 160);
  layout->addWidget(scroll, 1);
  layout->addSpacing(6);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  resize(340, 360);

  ShowError = [this](const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Error"), text);
  };
  // textEdited fires only on typing, not on setText, and copies the text into every row, ticked or
  // not.
  connect(all_, &QLineEdit::textEdited, this, [this](const QString& text) {
    for (const TRow& row : rows_) row.Name->setText(text);
  });
  connect(ok_, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

void TFormCreateMorphs::Prepare(const TMorphGoalRequest& request) {
  // Reset so a run closed other than by OK reads as cancelled in Result.
  setResult(QDialog::Rejected);
  request_ = request;
  mesh_->setText(FromLatin1(request.MeshLine));
  all_->clear();
  // The rows of the previous request are deleted before new ones are made; the grid layout itself
  // is reused.
  for (const TRow& row : rows_) {
    delete row.Tick;
    delete row.Name;
  }
  rows_.clear();
  auto* grid = static_cast<QGridLayout*>(list_->layout());
  int r = 0;
  for (const TMorphGoalGroup& group : request.Groups) {
    TRow row{new QCheckBox(FromLatin1(group.GroupName), list_),
             new QLineEdit(FromLatin1(group.Proposed), list_)};
    row.Tick->setChecked(true);
    row.Name->setMinimumWidth(160);
    // Unticking disables the name edit but keeps its text.
    connect(row.Tick, &QCheckBox::toggled, row.Name, &QWidget::setEnabled);
    grid->addWidget(row.Tick, r, 0);
    grid->addWidget(row.Name, r, 1);
    rows_.push_back(row);
    ++r;
  }
  // Stretch on the row below the last one pushes the rows to the top of the scroll area.
  grid->setRowStretch(r, 1);
  all_->setFocus();
}

std::optional<std::vector<std::optional<std::string>>> TFormCreateMorphs::Ask(
    const TMorphGoalRequest& request) {
  Prepare(request);
  ExecCentred(*this);
  return Result();
}

std::string TFormCreateMorphs::NameOf(std::size_t row) const {
  const QString text = rows_[row].Name->text();
  // A blank or spaces-only edit gives the proposed name; any other text is kept untrimmed.
  return text.trimmed().isEmpty() ? request_.Groups[row].Proposed : ToLatin1(text);
}

std::optional<std::vector<std::optional<std::string>>> TFormCreateMorphs::Result() const {
  // names[k] belongs to request_.Groups[k], with nullopt for an unticked row.
  if (result() != QDialog::Accepted) return std::nullopt;
  std::vector<std::optional<std::string>> names;
  for (std::size_t k = 0; k < rows_.size(); ++k)
    names.push_back(rows_[k].Tick->isChecked() ? std::optional(NameOf(k)) : std::nullopt);
  return names;
}

void TFormCreateMorphs::BtnOkClick() {
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    if (!rows_[k].Tick->isChecked()) continue;
    const std::string name = NameOf(k);
    // The first clash stops the check, focuses and selects the offending edit, and leaves the
    // dialog open.
    for (const std::string& taken : request_.Groups[k].TakenNames)
      if (SameName(name, taken)) {
        ShowError(QStringLiteral("The group \"%1\" already has a morph target \"%2\".")
                      .arg(FromLatin1(request_.Groups[k].GroupName), FromLatin1(name)));
        rows_[k].Name->setFocus();
        rows_[k].Name->selectAll();
        return;
      }
  }
  accept();
}

}  // namespace tarvel

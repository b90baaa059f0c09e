/*
 * Builds the modal form that picks which morph goes to Poser and the threshold and dial range to
 * write it with. Prepare loads a request into the controls, and Check runs on every edit of the
 * threshold or dials to show the first problem and gate OK. Result reads the controls again and
 * checks them again, so it returns a choice only for an accepted dialog whose settings still pass.
 * Ask runs these steps in order: Prepare, a centred modal run, then Result.
 */
#include "app/PoserDialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/FormPrompts.h"
#include "app/StackDialogs.h"
#include "mesh/NumberText.h"

namespace tarvel {

namespace {

// Both dial edits share these settings: a range of ±100000, three decimals and a step of 0.1.
QDoubleSpinBox* DialEdit(QWidget* parent) {
  auto* edit = new QDoubleSpinBox(parent);
  edit->setRange(-100000, 100000);
  edit->setDecimals(3);
  edit->setSingleStep(0.1);
  return edit;
}

}  // namespace

TFormPoserMorph::TFormPoserMorph(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      morph_(new QComboBox(this)),
      threshold_(new QLineEdit(this)),
      dialMin_(DialEdit(this)),
      dialMax_(DialEdit(this)),
      problem_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Export as Poser morph"));
  morph_->setMinimumWidth(200);
  threshold_->setToolTip(
      QStringLiteral("A vertex gets a delta when it moves more than this share of the "
                     "figure's size in some coordinate."));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Morph:"), morph_);
  form->addRow(QStringLiteral("Threshold (share of the figure's size):"), threshold_);
  form->addRow(QStringLiteral("Dial minimum:"), dialMin_);
  form->addRow(QStringLiteral("Dial maximum:"), dialMax_);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  problem_->setWordWrap(true);
  layout->addWidget(problem_);
  layout->addSpacing(6);
  layout->addLayout(ButtonRow(*this, ok_, cancel_));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // The morph box is not connected because Check depends only on whether names_ is empty, not on
  // which morph is selected.
  connect(threshold_, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(dialMin_, &QDoubleSpinBox::valueChanged, this, [this] { Check(); });
  connect(dialMax_, &QDoubleSpinBox::valueChanged, this, [this] { Check(); });
}

void TFormPoserMorph::Prepare(const TPoserExportRequest& request) {
  // Resetting to Rejected means a reused dialog that is closed without OK cannot return an
  // acceptance left over from an earlier run.
  setResult(QDialog::Rejected);
  names_ = request.Names;
  morph_->clear();
  for (const std::string& name : names_) morph_->addItem(FromLatin1(name));
  // If Proposed is not among Names, the first morph is selected. For example, Names {"A","B"} with
  // Proposed "C" gives index 0.
  const auto at = std::find(names_.begin(), names_.end(), request.Proposed);
  morph_->setCurrentIndex(at == names_.end() ? 0 : static_cast<int>(at - names_.begin()));
  // Up to 12 significant digits are shown, so a stored value such as 0.005 comes back as "0.005"
  // and not as a rounded or padded form.
  threshold_->setText(QString::number(request.Options.Threshold, 'g', 12));
  dialMin_->setValue(request.Options.DialMin);
  dialMax_->setValue(request.Options.DialMax);
  // Check runs once after all controls are filled, because the setters above may already have
  // fired it on a half-updated form.
  Check();
}

std::optional<TPoserExportChoice> TFormPoserMorph::Ask(const TPoserExportRequest& request) {
  Prepare(request);
  ExecCentred(*this);
  return Result();
}

std::optional<TPoserMorphOptions> TFormPoserMorph::Options() const {
  TPoserMorphOptions o;
  const std::string text = threshold_->text().trimmed().toStdString();
  // The whole trimmed text must parse. "0.01x" leaves end short of the text's end, and an empty
  // text or a null end also gives none.
  const char* end = ParseDouble(text.data(), text.data() + text.size(), o.Threshold);
  if (text.empty() || !end || end != text.data() + text.size()) return std::nullopt;
  o.DialMin = dialMin_->value();
  o.DialMax = dialMax_->value();
  return o;
}

void TFormPoserMorph::Check() {
  const std::optional<TPoserMorphOptions> o = Options();
  // An empty problem text means the settings can be written. The parse failure is reported before
  // PoserOptionsProblem is consulted.
  const std::string problem = !o ? "The threshold must be a number." : PoserOptionsProblem(*o);
  problem_->setText(QString::fromStdString(problem));
  problem_->setVisible(!problem.empty());
  // OK needs both writable settings and at least one morph to export.
  ok_->setEnabled(problem.empty() && !names_.empty());
}

std::optional<TPoserExportChoice> TFormPoserMorph::Result() const {
  const std::optional<TPoserMorphOptions> o = Options();
  const int index = morph_->currentIndex();
  // Every condition is checked again here, independent of OK's state. The dialog must be Accepted,
  // the settings must parse and pass PoserOptionsProblem, and the index must fall within names_.
  // An empty combo gives index -1 and so returns none.
  if (result() != QDialog::Accepted || !o || !PoserOptionsProblem(*o).empty() || index < 0 ||
      index >= static_cast<int>(names_.size()))
    return std::nullopt;
  return TPoserExportChoice{names_[static_cast<std::size_t>(index)], *o};
}

// The dialog lives on the stack with owner_ as its parent, so it is destroyed when this call
// returns.
std::optional<TPoserExportChoice> TQtPrompts::AskPoserMorph(const TPoserExportRequest& request) {
  TFormPoserMorph dialog(&owner_);
  return dialog.Ask(request);
}

}  // namespace tarvel

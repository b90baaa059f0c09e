// "Export as Poser morph": which morph of a mesh goes to Poser, with the threshold below which a
// vertex gets no delta and the range of the morph's dials.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "mesh/PoserWriter.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvel {

struct TPoserExportRequest {
  std::vector<std::string> Names;  // the mesh's morphs made here, in order
  std::string Proposed;            // the name chosen at first; the first when it is not one
  TPoserMorphOptions Options;      // as last used
};

struct TPoserExportChoice {
  std::string Name;
  TPoserMorphOptions Options;
};

// Drivable without a modal loop, as the other small dialogs: Prepare fills it, the buttons
// close it, Result reads it. OK takes only settings that can be written.
class TFormPoserMorph : public QDialog {
  Q_OBJECT

 public:
  explicit TFormPoserMorph(QWidget* parent = nullptr);

  void Prepare(const TPoserExportRequest& request);
  std::optional<TPoserExportChoice> Ask(const TPoserExportRequest& request);
  // The choice on OK, none on Cancel.
  std::optional<TPoserExportChoice> Result() const;

  QComboBox* MorphBox() const { return morph_; }
  QLineEdit* ThresholdEdit() const { return threshold_; }
  QDoubleSpinBox* DialMinEdit() const { return dialMin_; }
  QDoubleSpinBox* DialMaxEdit() const { return dialMax_; }
  QLabel* ProblemLabel() const { return problem_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  // The settings as the controls give them, none when the threshold is not a number.
  std::optional<TPoserMorphOptions> Options() const;
  void Check();

  QComboBox* morph_;
  QLineEdit* threshold_;
  QDoubleSpinBox* dialMin_;
  QDoubleSpinBox* dialMax_;
  QLabel* problem_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> names_;
};

}  // namespace tarvel

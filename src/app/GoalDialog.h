// "Create a morph target" for a whole mesh at once: every changed group of the mesh with a tick
// and the name of its new target, and "Name for all" that gives every group the same name (a
// whole-body morph gets one name in one step). A name the group already has among its targets
// is refused.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stack/StackTarget.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvel {

class TFormCreateMorphs : public QDialog {
  Q_OBJECT

 public:
  explicit TFormCreateMorphs(QWidget* parent = nullptr);

  void Prepare(const TMorphGoalRequest& request);
  // IMorphNamer's answer for the mesh: one name per ticked group, none for a group without its
  // tick; none at all on Cancel.
  std::optional<std::vector<std::optional<std::string>>> Ask(const TMorphGoalRequest& request);
  std::optional<std::vector<std::optional<std::string>>> Result() const;

  QLabel* MeshLine() const { return mesh_; }
  QLineEdit* NameForAll() const { return all_; }
  int GroupCount() const { return static_cast<int>(rows_.size()); }
  QCheckBox* Tick(int group) const { return rows_[static_cast<std::size_t>(group)].Tick; }
  QLineEdit* NameEdit(int group) const { return rows_[static_cast<std::size_t>(group)].Name; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Shows why OK was refused; a message box unless a test replaces it.
  std::function<void(const QString&)> ShowError;

 private:
  struct TRow {
    QCheckBox* Tick;
    QLineEdit* Name;
  };
  void BtnOkClick();
  // The name the row's target gets: its edit's text, or the proposed name when that is blank.
  std::string NameOf(std::size_t row) const;

  QLabel* mesh_;
  QLineEdit* all_;
  QWidget* list_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<TRow> rows_;
  TMorphGoalRequest request_;
};

}  // namespace tarvel

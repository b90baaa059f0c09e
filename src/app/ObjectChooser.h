// The chooser of the objects a command takes: the groups, materials, group-material entries or
// morph targets of a mesh in a list with a filter box, several of them chosen at once. Each
// chosen object becomes one command, in list order, as if it had been picked in the scene
// tree's pop-up menu.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "stack/StackController.h"
#include "stack/StackTarget.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidgetItem;

namespace tarvel {

class TCommandDescriptor;
class TMultiObjData;
class TObjData;

// What a command kind takes as its object (the kind of node whose pop-up menu offers it).
using TObjectKind = TKindObject;
TObjectKind ObjectTakenBy(const TCommandDescriptor& kind);

// One line of the chooser: the text shown (and filtered) and the object it stands for.
struct TChooserEntry {
  QString Text;
  TSceneChoice Object;
};

// The objects of this kind in the mesh, in mesh order: groups and materials by name, entries
// as "GROUP / MATERIAL", morph targets as "GROUP / TARGET".
std::vector<TChooserEntry> ChooserEntries(const TObjData& mesh, TObjectKind kind);
// Whether `text` contains `filter`, ignoring letter case; an empty filter is in every text.
bool MatchesFilter(const QString& text, const QString& filter);
// The mesh whose objects the chooser lists: the mesh of the scene tree's node, else the first
// mesh of the edit state; none without meshes.
TObjData* ChooserMesh(const TMultiObjData& live, const QTreeWidgetItem* node);

// What the chooser is asked: the kind's name (the dialog's title), the mesh and its objects, and
// the object that starts chosen.
struct TChooserRequest {
  QString KindName;
  QString MeshName;
  std::vector<TChooserEntry> Entries;
  TSceneChoice Preset;
};
// The request for a kind that takes an object, over the mesh of the tree's node; none for a
// kind that takes none, or without a mesh.
std::optional<TChooserRequest> ChooserRequestFor(const TCommandDescriptor& kind,
                                                 const TMultiObjData& live,
                                                 const QTreeWidgetItem* node,
                                                 const TSceneChoice& selected);

class TFormChooseObjects : public QDialog {
  Q_OBJECT

 public:
  explicit TFormChooseObjects(QWidget* parent = nullptr);

  // Fills the list for a command kind; `preset` (the scene tree's object, if it is one of the
  // entries) starts chosen. The filter starts empty.
  void Prepare(const QString& kindName, const QString& meshName, std::vector<TChooserEntry> entries,
               const TSceneChoice& preset = {});
  void Prepare(TChooserRequest request) {
    Prepare(request.KindName, request.MeshName, std::move(request.Entries), request.Preset);
  }
  // Prepare and run: the chosen objects in list order on OK, none on Cancel.
  std::vector<TSceneChoice> Ask(TChooserRequest request);
  // The chosen objects in list order, whether shown by the filter or not.
  std::vector<TSceneChoice> Chosen() const;

  QLineEdit* FilterEdit() const { return filter_; }
  QListWidget* List() const { return list_; }
  QLabel* CountLabel() const { return count_; }
  // "Choose all shown" and "Choose none".
  QPushButton* AllButton() const { return all_; }
  QPushButton* NoneButton() const { return none_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The "Error" box (tests script it).
  std::function<void(const QString& text)> ShowError;

 private:
  void FilterChanged(const QString& filter);
  void ShowCount();
  void BtnOkClick();

  std::vector<TChooserEntry> entries_;
  QLabel* caption_;
  QLineEdit* filter_;
  QListWidget* list_;
  QLabel* count_;
  QPushButton* all_;
  QPushButton* none_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tarvel

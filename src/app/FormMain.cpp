/*
 * Builds the main window and routes its menus, tool buttons, scene tree and command list either to
 * its own stack handlers or to the TFileFlows object it owns, and answers the controller's
 * requests through its list, tree, view, prompt and wait methods. The constructor's order matters:
 * the prompts and file flows exist before the actions and menus that call them, the layout and
 * status bar before the progress adaptor and the settings read, and the tree is rebuilt only once
 * stored placement and column widths are known. Every stack change runs inside Guarded on the
 * controller and is followed by UpdateStackActions, so the Stack menu's enabling follows whether a
 * stack exists.
 */
#include "app/FormMain.h"
#include "app/FileFlows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWhatsThisClickedEvent>

#include "app/ColumnWidths.h"
#include "app/CommandList.h"
#include "app/EditMenu.h"
#include "app/HelpWindow.h"
#include "app/Pictures.h"
#include "app/QtParamPanel.h"
#include "app/SceneTree.h"
#include "app/StackDialogs.h"
#include "app/Tutorials.h"
#include "app/UiText.h"
#include "commands/FigureScale.h"
#include "commands/Kinds.h"

namespace tarvel {

namespace {

// The title's prefix; RefreshTitle appends "[name][*]", where "[*]" is Qt's mark that appears only
// while setWindowModified(true) is in force.
constexpr const char* kTitle = "Tarvel V.1.0a  ";
// The question of AskSaveIfModified, asked with Yes, No and Cancel.
constexpr const char* kAskSave = "The project is modified!\r\nDo you want to save now?";
// The dynamic property that CreateHelp sets on widgets and that HelpContextOf reads, walking up
// from a widget through its parents.
constexpr const char* kHelpContextProperty = "HelpContext";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TFormMain::TFormMain(const TFormMainOptions& options, QWidget* parent)
    : QMainWindow(parent), controller_(*this) {
  setObjectName("FormMain");
  // Each empty option falls back to a default: the running program's path, then the INI file and
  // the tutorials folder derived from that path or its folder.
  exePath_ = options.ExePath.isEmpty() ? QCoreApplication::applicationFilePath() : options.ExePath;
  const QString exeFolder = QFileInfo(exePath_).absolutePath();
  iniFile_ = options.IniFile.isEmpty() ? IniFileName(exePath_, ConfigFolder()) : options.IniFile;
  tutorialsFolder_ =
      options.TutorialsFolder.isEmpty() ? TutorialsFolder(exeFolder) : options.TutorialsFolder;
  // A TQtPrompts is always created and owned; when the options bring other prompts, those are
  // used, and the owned object is told which prompts are active.
  ownPrompts_ = std::make_unique<TQtPrompts>(*this);
  prompts_ = options.Prompts ? options.Prompts : ownPrompts_.get();
  ownPrompts_->SetActive(*prompts_);
  // The file flows must exist before CreateActions and CreateMenus, whose lambdas and
  // AddPoserMenus call files_, and before ReadSettings, which fills its recent-file list.
  files_ = std::make_unique<TFileFlows>(*this, controller_, *prompts_);

  // The splash is kept in splash_ and deleted in the destructor only if it still exists then.
  if (options.ShowSplash) {
    auto* splash = new TFormSplash;
    splash->show();
    splash->repaint();
    splash_ = splash;
  }

  setWindowIcon(SvgIcon(":/tarvel.svg"));
  // CreateActions makes views_, which CreateMenus and CreateToolPages use; CreateLayout fills
  // commandButtons_, tree_ and list_, which CreateHelp then walks.
  CreateActions();
  CreateMenus();
  // Without a view factory in the options, CreateViewArea builds the view.
  CreateLayout(options.CreateView ? options.CreateView : TViewFactory(CreateViewArea));
  CreateStatusBar();
  CreateHelp();
  edit_ = new TEditMenu(*this);

  // Without an INI file no placement can be read later, so this full work-area geometry stays for
  // the first start.
  if (!QFileInfo::exists(iniFile_)) {
    // First start: the whole work area of the desktop.
    if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
  }
  // Writing to the system registry happens only when the options ask for it, in the user's scope.
  if (options.WriteRegistry) {
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, "Quillon", "Tarvel");
    WriteRegistryValues(registry, exePath_);
  }

  // The adaptor needs progressBar_, so it comes after CreateStatusBar.
  progress_ = std::make_unique<TBarProgress>(progressBar_);
  hintLabel_->clear();
  // A new command added here starts with distances that fit the figure's size.
  controller_.OnNewCommand = [this](TStackCommand& command) {
    // The figure height is taken from the live state when each command is added, not when the
    // window is built.
    FitStartDistances(command, StartDistanceScale(FigureHeight(controller_.Live())));
  };
  // ReadSettings decides fitColumns_ before RebuildTree below, so on a first start the columns are
  // fitted as the tree is first filled.
  ReadSettings();
  // The stack targets' entries go after the two separators that end the Stack menu.
  BuildTargetItems();

  RebuildTree();
  viewArea_->ApplyViewSettings();
  UpdateViewActions();
  viewArea_->RefreshPointSize();
  // The first tool page is shown, scrolled fully to the left.
  toolPages_->setCurrentIndex(0);
  if (auto* strip = qobject_cast<QScrollArea*>(toolPages_->widget(0)))
    strip->horizontalScrollBar()->setValue(0);
  UpdateCommandButtons();
  UpdateStackActions();
  RefreshTitle();
  BuildTutorialsMenu();
}

TFormMain::~TFormMain() {
  // The widgets that look at the edit state and the stack go before them.
  delete takeCentralWidget();
  // The splash may already be gone, so only one that still exists is deleted.
  if (splash_) delete splash_.data();
}

void TFormMain::CreateActions() {
  ActLoadPrj = NewAction(this, "ActLoadPrj", "Load &project");
  ActSave = NewAction(this, "ActSave", "Save project");
  ActSavePrj = NewAction(this, "ActSavePrj", "Save project As");
  // The project actions only forward to the file flows.
  connect(ActLoadPrj, &QAction::triggered, this, [this] { files_->ActLoadPrjExecute(); });
  connect(ActSave, &QAction::triggered, this, [this] { files_->ActSaveExecute(); });
  connect(ActSavePrj, &QAction::triggered, this, [this] { files_->ActSavePrjExecute(); });

  // The view controls are made here because the Display menu and the General tool page need them.
  views_ = std::make_unique<TViewControls>(*this, controller_);

  // The stack actions appear both in the Stack menu and on the stack toolbar of CreateLayout;
  // UpdateStackActions enables them.
  ActStackAddComm =
      NewAction(this, "ActStackAddComm", "Add command in stack", "Add command in stack");
  ActStackAddComm->setIcon(SvgIcon(":/tools/stack-add.svg"));
  connect(ActStackAddComm, &QAction::triggered, this, [this] { ActStackAddCommExecute(); });
  ActLoadStack = NewAction(this, "ActLoadStack", "Load stack", "Load stack from file");
  ActLoadStack->setIcon(SvgIcon(":/tools/stack-load.svg"));
  connect(ActLoadStack, &QAction::triggered, this, [this] { files_->ActLoadStackExecute(); });
  ActSaveStack = NewAction(this, "ActSaveStack", "Save stack", "Save stack on file");
  ActSaveStack->setIcon(SvgIcon(":/tools/stack-save.svg"));
  connect(ActSaveStack, &QAction::triggered, this, [this] { files_->ActSaveStackExecute(); });
}

void TFormMain::CreateMenus() {
  mnuFile_ = menuBar()->addMenu("&File");
  mnuFile_->setObjectName("MnuFile");
  mnuNewProject_ = mnuFile_->addAction("&New project", this, [this] { files_->NewProject(); });
  mnuNewProject_->setObjectName("MnuNewProject");
  mnuFile_->addAction(ActLoadPrj);
  mnuFile_->addAction(ActSave);
  mnuFile_->addAction(ActSavePrj);
  QMenu* import = mnuFile_->addMenu("&Import");
  import->setObjectName("MnuImport");
  mnuLoadObj_ = import->addAction("Load Poser &Obj", this, [this] { files_->MnuLoadObjClick(); });
  mnuLoadObj_->setObjectName("MnuLoadObj");
  // The Poser entries are appended to the Import submenu after "Load Poser Obj".
  files_->AddPoserMenus(*import);
  mnuFullBody_ = mnuFile_->addAction("Load full-body morph...", this,
                                     [this] { files_->MnuLoadFullBodyClick(); });
  mnuFullBody_->setObjectName("MnuFullBody");
  mnuExportAll_ =
      mnuFile_->addAction("Export all targets...", this, [this] { files_->MnuExportAllClick(); });
  mnuExportAll_->setObjectName("MnuExportAll");
  QMenu* exportMenu = mnuFile_->addMenu("&Export");
  exportMenu->setObjectName("MnuExport");
  files_->AddPoserExportMenus(*exportMenu);
  mnuSnapshot_ = mnuFile_->addAction("Snapshoot", this, [this] { files_->MnuSnapshotClick(); });
  mnuSnapshot_->setObjectName("MnuSnapshot");
  mnuExit_ = mnuFile_->addAction("&Exit", this, &QWidget::close);
  mnuExit_->setObjectName("MnuExit");
  recentSeparator_ = mnuFile_->addSeparator();

  mnuDisplay_ = menuBar()->addMenu("&Display");
  mnuDisplay_->setObjectName("MnuDisplay");
  views_->FillDisplayMenu(*mnuDisplay_);

  mnuStack_ = menuBar()->addMenu("&Stack");
  mnuStack_->setObjectName("MnuStack");
  // Separators must not collapse, so the two adjacent ones added below both stay visible.
  mnuStack_->setSeparatorsCollapsible(false);
  mnuStack_->addAction(ActStackAddComm);
  mnuStack_->addAction(ActLoadStack);
  mnuStack_->addAction(ActSaveStack);
  mnuClearStack_ = mnuStack_->addAction("&Clear stack", this, [this] { MnuClearStackClick(); });
  mnuClearStack_->setObjectName("MnuClearStack");
  // The goal entries are later inserted before "&Clear stack", and BuildTargetItems appends the
  // targets after these separators.
  mnuStack_->addSeparator();
  mnuStack_->addSeparator();
  // The enabling is recomputed each time the menu opens, so it reflects the current stack.
  connect(mnuStack_, &QMenu::aboutToShow, this, [this] { UpdateStackActions(); });

  mnuHelp_ = menuBar()->addMenu("&Help");
  mnuHelp_->setObjectName("MnuHelp");
  // F1 opens the page of the control under the mouse, or the contents.
  mnuContents_ = mnuHelp_->addAction("&Contents", this, [this] {
    // With no widget under the cursor HelpContextOf returns kHelpContents; a property holding 0
    // also falls back to the contents.
    const int context = HelpContextOf(QApplication::widgetAt(QCursor::pos()));
    ShowHelp(context != 0 ? context : kHelpContents);
  });
  mnuContents_->setObjectName("MnuContents");
  // Filled by BuildTutorialsMenu at the end of the constructor.
  mnuTutorials_ = mnuHelp_->addMenu("&Tutorials");
  mnuTutorials_->setObjectName("MnuTutorials");
  mnuHelp_->addSeparator();
  mnuAbout_ = mnuHelp_->addAction("&About...", this, [this] { prompts_->ShowAbout(); });
  mnuAbout_->setObjectName("MnuAbout");
}

void TFormMain::CreateToolPages() {
  toolPages_ = new QTabWidget;
  toolPages_->setObjectName("ToolPages");
  // The fixed height leaves room for one row of buttons and the thin scroll bar.
  toolPages_->setFixedHeight(67);
  toolPages_->setDocumentMode(true);

  // One row of buttons in a strip that scrolls sideways.
  auto newPage = [this](const QString& caption) {
    // Each page is a scroll area holding one row widget; newPage returns that row so buttons are
    // added to its horizontal layout.
    auto* strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->horizontalScrollBar()->setFixedHeight(6);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    strip->setWidget(row);
    // A resizable widget lets the row take the strip's full height, while sideways it still
    // scrolls when the buttons are wider.
    strip->setWidgetResizable(true);
    toolPages_->addTab(strip, caption);
    return row;
  };
  // The gap maker is handed to the view controls so the General page can split its buttons into
  // groups.
  auto gap = [](QWidget* row) {
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(8);
    row->layout()->addWidget(line);
  };
  // The stretch keeps the buttons packed to the left, so it must be added after a page's last
  // button.
  auto end = [](QWidget* row) { static_cast<QHBoxLayout*>(row->layout())->addStretch(); };

  QWidget* general = newPage("&General");
  views_->AddGeneralButtons(general, gap);
  end(general);

  // The command pages: every button adds the command kind of its tag.
  for (const TCommandPage& p : CommandPages()) {
    QWidget* page = newPage(p.Caption);
    // Each button is kept in commandButtons_, which UpdateCommandButtons and CreateHelp walk; its
    // tag is captured by value for the click.
    auto addButton = [&](int tag, const char* picture, const char* hint) {
      QToolButton* b = NewToolButton(page, tag, picture, hint);
      connect(b, &QToolButton::clicked, this, [this, tag] { CommandButtonClick(tag); });
      commandButtons_.push_back(b);
    };
    for (const TKindInfo* kind : PageKinds(p))
      addButton(kind->CommandId, kind->Picture, kind->Hint);
    // The kinds that take an object open the chooser.
    for (const TKindInfo* kind : PageChooserKinds(p))
      addButton(kind->CommandId, kind->Picture, kind->Hint);
    end(page);
  }
}

// Builds three columns in a horizontal splitter: the scene tree, a centre column (stack toolbar
// and command list over the parameter panel) and the view.
void TFormMain::CreateLayout(const TViewFactory& createView) {
  CreateToolPages();

  mainSplitter_ = new QSplitter(Qt::Horizontal);
  mainSplitter_->setObjectName("MainSplitter");
  mainSplitter_->setHandleWidth(3);
  mainSplitter_->setChildrenCollapsible(false);

  auto* panCent = new QWidget;
  panCent->setObjectName("PanCent");
  panel_ = new TQtParamPanel;
  // The tree is given the panel, so panel_ has to be created first.
  tree_ = new TSceneTree(controller_, *panel_);
  tree_->setObjectName("Tree");
  list_ = new TCommandList(controller_);
  list_->setObjectName("TreeComm");

  auto* top = new QWidget;
  top->setObjectName("PanCommands");
  auto* stackBar = new QToolBar(top);
  stackBar->setObjectName("StackToolBar");
  stackBar->setIconSize(QSize(16, 16));
  stackBar->addAction(ActStackAddComm);
  stackBar->addSeparator();
  stackBar->addAction(ActLoadStack);
  stackBar->addAction(ActSaveStack);
  stackBar->addSeparator();
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);
  topLayout->addWidget(stackBar);
  topLayout->addWidget(list_);

  centreSplitter_ = new QSplitter(Qt::Vertical, panCent);
  centreSplitter_->setObjectName("CentreSplitter");
  centreSplitter_->setHandleWidth(3);
  centreSplitter_->setChildrenCollapsible(false);
  centreSplitter_->addWidget(top);
  centreSplitter_->addWidget(panel_);
  // Only the panel grows with the window's height; the command list keeps its 121 pixels.
  centreSplitter_->setStretchFactor(1, 1);
  centreSplitter_->setSizes({121, 400});
  auto* centreLayout = new QVBoxLayout(panCent);
  centreLayout->setContentsMargins(0, 0, 0, 0);
  centreLayout->addWidget(centreSplitter_);

  // The view is built without a parent; the splitter takes it when it is added below.
  const TViewPart view = createView(controller_, nullptr);
  viewWidget_ = view.Widget;
  viewArea_ = view.Area;
  viewArea_->GroupPicked = [this](TGroup& group) { GroupPicked(group); };
  views_->SetView(*viewArea_, *viewWidget_);

  mainSplitter_->addWidget(tree_);
  mainSplitter_->addWidget(panCent);
  mainSplitter_->addWidget(viewWidget_);
  // Only the view column stretches when the window is resized; these starting widths may be
  // replaced by ApplyPlacement.
  mainSplitter_->setStretchFactor(2, 1);
  mainSplitter_->setSizes({142, 121, 800});
  // Widths the user set are kept, also on a first start.
  connect(mainSplitter_, &QSplitter::splitterMoved, this, [this] { fitColumns_ = false; });

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolPages_);
  layout->addWidget(mainSplitter_, 1);
  setCentralWidget(central);

  connect(tree_, &TSceneTree::RedrawNeeded, this, [this] { Redraw(); });
  connect(tree_, &TSceneTree::GroupTargeted, this, [this](TGroup* group) {
    // A null group from the tree is ignored.
    if (group) viewArea_->TargetGroup(*group);
  });
  connect(tree_, &TSceneTree::AddCommandChosen, this,
          [this](const TCommandDescriptor* kind, TSceneChoice object) {
            // The chosen object is recorded even when no command kind came with it.
            popup_ = object;
            if (kind) AddCommand(*kind, object);
          });
  connect(tree_, &TSceneTree::ImportMorphTargetChosen, this, [this](TGroup* group) {
    popup_.Group = group;
    files_->ImportMorphTarget(group);
  });
  connect(tree_, &TSceneTree::ExportMorphTargetChosen, this, [this](TMorphTarget* target) {
    popup_.MorphTarget = target;
    files_->ExportMorphTarget(target);
  });
  connect(tree_, &TSceneTree::ExportAllTargetsChosen, this,
          [this](TObjData* mesh) { ExportAllTargets(mesh); });
  connect(tree_, &TSceneTree::ImportPoserMorphsChosen, this,
          [this](TObjData* mesh) { ImportPoserMorphs(mesh); });
  connect(tree_, &TSceneTree::ExportPoserMorphChosen, this, [this](TMorphTarget* target) {
    // A target without a group passes a null mesh.
    files_->ExportPoserMorph(target->Group ? target->Group->Owner : nullptr, target->Name);
  });
}

void TFormMain::CreateStatusBar() {
  hintLabel_ = new QLabel;
  hintLabel_->setObjectName("HintLabel");
  progressBar_ = new QProgressBar;
  progressBar_->setObjectName("ProgressBar");
  // Readers and writers set their own range through TBarProgress; TLongOperation brings the value
  // back to 0.
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedWidth(190);
  statusBar()->addWidget(hintLabel_, 1);
  statusBar()->addPermanentWidget(progressBar_);
  statusBar()->setFixedHeight(19);
  statusBar()->setSizeGripEnabled(false);
}

void TFormMain::CreateHelp() {
  help_ = new TFormHelp(this);
  tree_->setProperty(kHelpContextProperty, kHelpSceneTree);
  tree_->setWhatsThis(SceneTreeWhatsThis());
  list_->setProperty(kHelpContextProperty, kHelpCommandList);
  list_->setWhatsThis(CommandListWhatsThis());
  // The event filters let What's This link clicks on these widgets reach eventFilter, which opens
  // the link in the help window.
  tree_->installEventFilter(this);
  list_->installEventFilter(this);

  // The command buttons of the kinds that have a text of their own.
  for (QToolButton* b : commandButtons_) {
    // A button whose tag has no kind here, or whose kind has no text of its own, gets neither
    // property nor filter, so F1 over it falls back to a parent's context; for CommandId 5 the
    // context is kHelpKinds + 5.
    const TKindInfo* kind = FindStackTarget(1)->FindKind(b->property(kTagProperty).toInt());
    if (!kind || !kind->WhatsThis) continue;
    b->setProperty(kHelpContextProperty, kHelpKinds + kind->CommandId);
    b->setWhatsThis(KindWhatsThis(kind->WhatsThis, kind->CommandId));
    b->installEventFilter(this);
  }

  // Shift+F1 enters What's This mode; F1 is taken by the Contents entry.
  auto* whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
  connect(whatsThis, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });
}

void TFormMain::ReadSettings() {
  QSettings ini(iniFile_, QSettings::IniFormat);
  const std::optional<TPlacement> placement = ReadPlacement(ini);
  if (placement) ApplyPlacement(*placement);
  // Without stored widths (the first start) the columns fit what they show.
  fitColumns_ = !placement;
  files_->RecentFiles().Read(ini);
  // The recent-file entries are rebuilt once the list has been read.
  files_->BuildRecentItems();
}

void TFormMain::WriteSettings() {
  QSettings ini(iniFile_, QSettings::IniFormat);
  // The placement is written with the screen's logical DPI.
  WritePlacement(ini, Placement(), logicalDpiX());
  files_->RecentFiles().Write(ini);
  // The settings are flushed to the INI file at once.
  ini.sync();
}

TPlacement TFormMain::Placement() const {
  TPlacement p;
  // While maximized or minimized, geometry() is not the restored size, so normalGeometry() is
  // stored and the window comes back at the user's size.
  p.Normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  p.Maximized = isMaximized();
  const QList<int> sizes = mainSplitter_->sizes();
  // value(i, default) keeps the placement's default width when the splitter has fewer columns.
  p.TreeWidth = sizes.value(0, p.TreeWidth);
  p.CentreWidth = sizes.value(1, p.CentreWidth);
  return p;
}

void TFormMain::ApplyPlacement(const TPlacement& placement) {
  // Widths given are kept: the columns no longer fit their texts.
  fitColumns_ = false;
  setGeometry(placement.Normal);
  if (placement.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  QList<int> sizes = mainSplitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
  // The view takes what the two stored widths leave of the current total, at least 100; with sizes
  // 142, 121, 800 and stored widths 200 and 150 it gets 1063 - 350 = 713.
  const int rest = std::max(total - placement.TreeWidth - placement.CentreWidth, 100);
  mainSplitter_->setSizes({placement.TreeWidth, placement.CentreWidth, rest});
}

void TFormMain::BuildTargetItems() {
  // One Stack menu entry per stack target; each lambda keeps the target's address, so it relies on
  // that target staying where ForEach found it.
  StackTargets().ForEach([this](const TStackTarget& target) {
    QAction* item = mnuStack_->addAction(UiText(target.Name));
    const TStackTarget* t = &target;
    connect(item, &QAction::triggered, this, [this, t] { NewStackClick(*t); });
    targetItems_.push_back(item);
  });
}

void TFormMain::BuildTutorialsMenu() {
  // Clearing first lets this menu be rebuilt.
  mnuTutorials_->clear();
  // The guide's tutorials open in the help window; tutorial files in the folder "Tutorials"
  // follow them and open with the desktop's program.
  const std::vector<TGuideTutorial> pages = GuideTutorials();
  for (const TGuideTutorial& t : pages) {
    const QUrl page = t.Page;
    mnuTutorials_->addAction(t.Caption, this, [this, page] { help_->ShowTopic(page); });
  }
  const QStringList files = FindTutorials(tutorialsFolder_);
  // The separator appears only when both guide tutorials and tutorial files exist.
  if (!pages.empty() && !files.isEmpty()) mnuTutorials_->addSeparator();
  for (const QString& file : files) {
    mnuTutorials_->addAction(TutorialCaption(file), this,
                             [this, file] { prompts_->ShellOpen(QUrl::fromLocalFile(file)); });
  }
  // With neither, the whole submenu is hidden.
  mnuTutorials_->menuAction()->setVisible(!pages.empty() || !files.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Title, enabling and view actions

void TFormMain::RefreshTitle() {
  // The name is a core path; it is converted and stripped of folder and extension, so
  // ".../figure.obj" shows as "figure", and an empty name shows "NoName".
  const std::string& name = controller_.Live().Name;
  const QString shown =
      name.empty() ? QString("NoName") : fileflows::BareName(fileflows::FromLocalPath(name));
  setWindowTitle(QString(kTitle) + "[" + shown + "][*]");
  setWindowModified(controller_.Modified());
}

void TFormMain::UpdateViewActions() { views_->Update(); }

void TFormMain::UpdateStackActions() {
  const bool stack = controller_.Stack() != nullptr;
  mnuClearStack_->setEnabled(stack);
  ActStackAddComm->setEnabled(stack);
  ActSaveStack->setEnabled(stack);
  // A new stack can be started only while there is none, so the targets' entries are enabled only
  // without a stack.
  for (QAction* item : targetItems_) item->setEnabled(!stack);
}

void TFormMain::UpdateCommandButtons() {
  const TStackMng* stack = controller_.Stack();
  for (QToolButton* b : commandButtons_) {
    const int tag = b->property(kTagProperty).toInt();
    // Buttons whose tag lies outside 1 to kLastCommandTag are left as they are.
    if (tag < 1 || tag > kLastCommandTag) continue;
    // Without a stack every command button is disabled.
    b->setEnabled(stack && stack->IsCommandAvailable(tag));
  }
}

// Searches every page, the General page included, and may return several buttons for one tag.
std::vector<QToolButton*> TFormMain::ToolButtons(int tag) const {
  std::vector<QToolButton*> out;
  for (int page = 0; page < toolPages_->count(); ++page)
    for (QToolButton* b : toolPages_->widget(page)->findChildren<QToolButton*>())
      if (b->property(kTagProperty).toInt() == tag) out.push_back(b);
  return out;
}

void TFormMain::GroupPicked(TGroup& group) {
  // Only groups that have a tree node select anything.
  if (group.TreeNode) tree_->setCurrentItem(TSceneTree::NodeOf(group.TreeNode));
}

// ---------------------------------------------------------------------------------------------
// Stack

void TFormMain::AddCommand(const TCommandDescriptor& descriptor, const TSceneChoice& choice) {
  // Guarded runs the controller call; the enabling is refreshed afterwards.
  Guarded([&] { controller_.AddCommand(descriptor, choice); });
  UpdateStackActions();
}

void TFormMain::AddChosenKind(const TCommandDescriptor& descriptor) {
  std::optional<TChooserRequest> request = ChooserRequestFor(
      descriptor, controller_.Live(), tree_->currentItem(), tree_->SelectedChoice());
  // A kind without a chooser request is added at once for the tree's selection.
  if (!request) {
    AddCommand(descriptor, tree_->SelectedChoice());
    return;
  }
  const std::vector<TSceneChoice> chosen = prompts_->ChooseObjects(std::move(*request));
  // An empty choice (a cancelled chooser) adds nothing.
  if (chosen.empty()) return;
  Guarded([&] { controller_.AddCommands(descriptor, chosen); });
  UpdateStackActions();
}

void TFormMain::CommandButtonClick(int tag) {
  const TStackMng* stack = controller_.Stack();
  // The click is checked again, as the button's enabling may be out of date.
  if (!stack || !stack->IsCommandAvailable(tag)) return;
  if (const TCommandDescriptor* descriptor = stack->FindDescriptor(tag)) AddChosenKind(*descriptor);
}

void TFormMain::ActStackAddCommExecute() {
  const TStackMng* stack = controller_.Stack();
  if (!stack || !stack->Target) return;
  if (const TCommandDescriptor* descriptor = prompts_->ChooseCommand(*stack->Target))
    AddChosenKind(*descriptor);
}

// Widens the tree and centre columns to fit the mesh and group names and the first stack target's
// description; they only ever grow, since each is the maximum of its current width and the fitted
// one.
void TFormMain::FitColumns() {
  std::vector<std::string> names, groups;
  const TMultiObjData& live = controller_.Live();
  for (std::int32_t m = 0; m < live.MeshCount(); ++m) {
    names.push_back(live.Mesh(m)->Name);
    live.Mesh(m)->Groups.ForEach([&](const TGroup& g) { groups.push_back(g.Name); });
  }
  // Without a stack target the list width needed is 0.
  const TStackTarget* target = StackTargets().Count() > 0 ? StackTargets()[0] : nullptr;
  // A default TPlacement gives the base widths for fitting.
  const TPlacement laidOut;
  QList<int> sizes = mainSplitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
  const int needed = std::max(TreeWidthFor(*tree_, names), TreeWidthFor(*tree_, groups, 2));
  const int tree = std::max(sizes.value(0), FittedColumnWidth(needed, laidOut.TreeWidth, width()));
  const int centre = std::max(
      sizes.value(1), FittedColumnWidth(target ? ListWidthFor(*list_, target->Description) : 0,
                                        laidOut.CentreWidth, width()));
  // When neither width changes, the splitter is left alone.
  if (tree == sizes.value(0) && centre == sizes.value(1)) return;
  // The view keeps the rest, at least 100, as in ApplyPlacement.
  mainSplitter_->setSizes({tree, centre, std::max(total - tree - centre, 100)});
}

void TFormMain::NewStackClick(const TStackTarget& target) {
  Guarded([&] { controller_.NewStack(target); });
  UpdateStackActions();
}

void TFormMain::GoalClick(int index) {
  Guarded([&] { controller_.RunGoal(index); });
  UpdateStackActions();
}

void TFormMain::MnuClearStackClick() {
  Guarded([&] { controller_.ClearStack(); });
  UpdateStackActions();
}

void TFormMain::SetGoalEntries(const std::vector<std::string>& names) {
  // An entry may be the one whose click is running (a goal clears the stack): it goes later.
  for (QAction* item : goalItems_) {
    mnuStack_->removeAction(item);
    item->deleteLater();
  }
  goalItems_.clear();
  // The goals come after the first three entries, before "&Clear stack".
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* item = new QAction(UiText(names[i]), this);
    const int index = static_cast<int>(i);
    // The goal is identified by its position in names when its entry is clicked.
    connect(item, &QAction::triggered, this, [this, index] { GoalClick(index); });
    mnuStack_->insertAction(mnuClearStack_, item);
    goalItems_.push_back(item);
  }
}

// True when the caller may go on: nothing was modified, the user said No, or Yes saved the
// project; Cancel gives false.
bool TFormMain::AskSaveIfModified() {
  if (!controller_.Modified()) return true;
  switch (AskYesNoCancel(kAskSave)) {
    case TAnswer::Yes:
      // The work is given up only once it is safely saved.
      files_->ActSaveExecute();
      // A cancelled or failed save leaves the project modified, so the caller stops.
      return !controller_.Modified();
    case TAnswer::No:
      return true;
    case TAnswer::Cancel:
      break;
  }
  return false;
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (!AskSaveIfModified()) {
    event->ignore();
    return;
  }
  // The settings are written only once the close is accepted.
  WriteSettings();
  if (help_) help_->close();
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// Help and hints

int TFormMain::HelpContextOf(const QWidget* widget) {
  // The nearest widget with the property wins; none up to the top gives the contents.
  for (; widget; widget = widget->parentWidget()) {
    const QVariant context = widget->property(kHelpContextProperty);
    if (context.isValid()) return context.toInt();
  }
  return kHelpContents;
}

void TFormMain::ShowHelp(int context) { help_->ShowTopic(HelpTopic(context)); }

bool TFormMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Status tips go to the hint label instead of the status bar's own message, and the event is
    // consumed.
    hintLabel_->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WhatsThisClicked) {
    // The href of a clicked What's This link opens in the help window.
    help_->ShowTopic(QUrl(static_cast<QWhatsThisClickedEvent*>(event)->href()));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// What the controller asks of the window

bool TFormMain::AskWarning(std::string_view text) {
  // Any answer but Yes, closing the box included, gives false.
  return prompts_->Message("Warning", UiText(text), QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

TAnswer TFormMain::AskYesNoCancel(std::string_view text) {
  switch (prompts_->Message("Warning", UiText(text), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    // Cancel and a box closed without an answer both count as Cancel.
    default:
      return TAnswer::Cancel;
  }
}

void TFormMain::ShowError(std::string_view text) { ShowErrorBox(*prompts_, UiText(text)); }

void TFormMain::ShowWarning(std::string_view text) {
  prompts_->Message("Warning", UiText(text), QMessageBox::Warning, QMessageBox::Ok);
}

TAddMode TFormMain::AskAddMode() { return prompts_->AskAddMode(); }

std::optional<std::string> TFormMain::AskMorphName(const TMorphNameRequest& request) {
  return prompts_->AskMorphName(request);
}

std::optional<std::vector<std::optional<std::string>>> TFormMain::AskMorphNames(
    const TMorphGoalRequest& request) {
  return prompts_->AskMorphNames(request, *this);
}

void TFormMain::ListSetToolTip(int index, std::string_view text) {
  // An index with no item changes nothing.
  if (QListWidgetItem* item = list_->item(index)) item->setToolTip(FromLatin1(text));
}

void TFormMain::ViewRestored() { viewArea_->FrameIfOutOfView(); }

void TFormMain::ListClear() { list_->ListClear(); }
void TFormMain::ListInsert(int index, std::string_view text) { list_->ListInsert(index, text); }
void TFormMain::ListRemove(int index) { list_->ListRemove(index); }
void TFormMain::ListSetText(int index, std::string_view text) { list_->ListSetText(index, text); }
void TFormMain::ListSelect(int index) { list_->ListSelect(index); }
IParamPanel& TFormMain::Panel() { return *panel_; }
void TFormMain::ClearParameterPanel() { panel_->Clear(); }
void TFormMain::RebuildTree() {
  // The objects of the last pop-up may be gone with the edit state they belonged to.
  popup_ = {};
  tree_->RebuildTree();
  // The columns are refitted only until the user moves the splitter or a stored placement is
  // applied.
  if (fitColumns_) FitColumns();
}
void TFormMain::FillCommandList() { list_->FillCommandList(); }

void TFormMain::ViewSettingsChanged() {
  UpdateViewActions();
  viewArea_->ApplyViewSettings();
}

void TFormMain::Redraw() { viewArea_->Redraw(); }
// Override cursors nest, so every BeginWait needs its EndWait; TLongOperation pairs them.
void TFormMain::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void TFormMain::EndWait() { QApplication::restoreOverrideCursor(); }
IProgress& TFormMain::Progress() { return *progress_; }

}  // namespace tarvel

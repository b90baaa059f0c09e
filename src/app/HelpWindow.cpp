/*
 * Maps help contexts to pages of the guide kept in Qt resources, shows them in a non-modal browser
 * window, and builds "What's this" texts that link into the same pages. HelpTopic is the one place
 * context numbers become URLs, so the Contents button and every link agree.
 */
#include "app/HelpWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "commands/Kinds.h"

namespace tarvel {

QUrl HelpTopic(int context) {
  switch (context) {
    case kHelpSceneTree:
      return QUrl("qrc:/guide/tree.html");
    case kHelpCommandList:
      return QUrl("qrc:/guide/stack.html#command-list");
    default:
      // For a kind context such as kHelpInflate, 21501, command id 1501 is looked up and its
      // GuidePage appended to "qrc:/guide/"; 20000 itself, unknown ids and kinds without a page
      // fall back to the contents page.
      if (const TKindInfo* kind = FindStackTarget(1)->FindKind(context - kHelpKinds);
          context > kHelpKinds && kind && kind->GuidePage)
        return QUrl(QString("qrc:/guide/") + kind->GuidePage);
      return QUrl("qrc:/guide/index.html");
  }
}

TFormHelp::TFormHelp(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  setObjectName("FormHelp");
  setWindowTitle("Tarvel Guide");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  // Non-modal so the guide can stay open beside the main window.
  setModal(false);
  resize(760, 620);

  // Links with external schemes open in the desktop's browser; relative links resolve inside the
  // guide's resources through the search path.
  browser_->setOpenExternalLinks(true);
  browser_->setSearchPaths({":/guide"});

  auto* contents = new QPushButton("&Contents", this);
  auto* back = new QPushButton("&Back", this);
  auto* forward = new QPushButton("&Forward", this);
  auto* close = new QPushButton("C&lose", this);
  // Both start off and then follow the browser's history signals below.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(contents, &QPushButton::clicked, this,
          [this] { browser_->setSource(HelpTopic(kHelpContents)); });
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    // A page titled "Stack" gives "Tarvel Guide - Stack"; a page without a title gives the bare
    // name.
    setWindowTitle(title.isEmpty() ? QString("Tarvel Guide") : "Tarvel Guide - " + title);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addWidget(forward);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
}

void TFormHelp::ShowTopic(const QUrl& topic) {
  // Showing, raising and activating bring back a window that was hidden or behind the main window.
  show();
  raise();
  activateWindow();
  browser_->setSource(topic);
  // The page is laid out only now that the window shows; the section goes to the top.
  if (topic.hasFragment()) {
    const QString anchor = topic.fragment();
    // A zero timer runs the scroll after pending events, once the page has its layout.
    QTimer::singleShot(0, browser_, [this, anchor] { browser_->scrollToAnchor(anchor); });
  }
}

QString SceneTreeWhatsThis() {
  return "<b>Scene tree</b><br>Every loaded mesh with its groups, materials and morph targets. "
         "Check boxes show and hide parts, the colour squares change display colours, and the "
         "right mouse button offers the commands that work on the clicked object.<br>"
         "<a href=\"" +
         HelpTopic(kHelpSceneTree).toString() + "\">More in the guide</a>";
}

QString CommandListWhatsThis() {
  return "<b>Command list</b><br>The stack, one line per command. Click a line to see the mesh "
         "as it is after that command and to edit its parameters below; the right mouse button "
         "deletes a command.<br><a href=\"" +
         HelpTopic(kHelpCommandList).toString() + "\">More in the guide</a>";
}

QString KindWhatsThis(const char* text, int commandId) {
  return QString(text) + "<br><a href=\"" + HelpTopic(kHelpKinds + commandId).toString() +
         "\">More in the guide</a>";
}

}  // namespace tarvel

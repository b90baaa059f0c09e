// The help window: the program's own guide, shown inside the program. Controls with a help
// context lead to the guide's section about them.
#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace tarvel {

inline constexpr int kHelpContents = 0;
inline constexpr int kHelpSceneTree = 10000;
inline constexpr int kHelpCommandList = 10010;
// A command kind's context: this plus its command id.
inline constexpr int kHelpKinds = 20000;
inline constexpr int kHelpInflate = kHelpKinds + 1501;
inline constexpr int kHelpSmooth = kHelpKinds + 1502;

// The guide's page for a help context; the table of contents for 0 and for unknown contexts.
QUrl HelpTopic(int context);

// The "What's this" texts of the scene tree and of the command list, with their guide links.
QString SceneTreeWhatsThis();
QString CommandListWhatsThis();
// The "What's this" text of a command kind's button, with the link to its page of the guide.
QString KindWhatsThis(const char* text, int commandId);

class TFormHelp : public QDialog {
  Q_OBJECT

 public:
  explicit TFormHelp(QWidget* parent = nullptr);
  // Shows the page and brings the window to the front.
  void ShowTopic(const QUrl& topic);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace tarvel

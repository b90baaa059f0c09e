// The tutorials of the Help menu: the guide's tutorial pages, shown in the help window.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace tarvel {

struct TGuideTutorial {
  QString Caption;  // the page's title without "Tutorial: "
  QUrl Page;
};

// The tutorial pages of the guide in `folder` (files "tutorial-*.html"), in the order of their
// file names.
std::vector<TGuideTutorial> GuideTutorials(const QString& folder = QStringLiteral(":/guide"));

}  // namespace tarvel

/*
 * Lists the guide's tutorial pages as caption and URL pairs, taking each caption from the page's
 * HTML title.
 */
#include "app/Tutorials.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tarvel {

namespace {

// The text between <title> and </title>, or the file name when the page has no title.
QString PageTitle(const QString& file) {
  QFile f(file);
  if (f.open(QIODevice::ReadOnly)) {
    static const QRegularExpression title(
        QStringLiteral("<title>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Only the first 4096 bytes are searched; a title starting later, or an unreadable file, falls
    // back to the base name, so tutorial-01.html gives tutorial-01.
    const QRegularExpressionMatch m = title.match(QString::fromUtf8(f.read(4096)));
    if (m.hasMatch()) return m.captured(1).simplified();
  }
  return QFileInfo(file).completeBaseName();
}

}  // namespace

std::vector<TGuideTutorial> GuideTutorials(const QString& folder) {
  std::vector<TGuideTutorial> out;
  const QDir dir(folder);
  for (const QFileInfo& f :
       dir.entryInfoList({QStringLiteral("tutorial-*.html")}, QDir::Files, QDir::Name)) {
    QString caption = PageTitle(f.filePath());
    const QString prefix = QStringLiteral("Tutorial: ");
    if (caption.startsWith(prefix)) caption = caption.mid(prefix.size());
    const QString path = f.filePath();
    // Resource paths get the qrc scheme, so :/guide/a.html becomes qrc:/guide/a.html; other paths
    // become file URLs.
    out.push_back({caption, path.startsWith(':') ? QUrl("qrc" + path) : QUrl::fromLocalFile(path)});
  }
  return out;
}

}  // namespace tarvel

// What the picture programs share: letting the window settle, and saving a widget's picture
// as OUTDIR/NAME.png, counting the pictures that could not be written.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace tarvel::shots {

struct TPictureFolder {
  const char* Program;  // for the error messages
  QString Folder;
  int Failures = 0;

  // Also frees what waits for deletion (the controls of the command made current before).
  static void Settle() {
    for (int i = 0; i < 8; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void Save(QWidget* widget, const QString& name) {
    Settle();
    const QString file = QDir(Folder).filePath(name + ".png");
    if (widget->grab().save(file)) {
      std::printf("%s\n", qPrintable(file));
    } else {
      std::fprintf(stderr, "%s: %s could not be written\n", Program, qPrintable(file));
      ++Failures;
    }
  }
  // Shows a dialog without its modal loop, saves its picture and hides it again.
  void SaveDialog(QDialog* dialog, const QString& name) {
    dialog->show();
    dialog->raise();
    Save(dialog, name);
    dialog->hide();
  }
};

}  // namespace tarvel::shots

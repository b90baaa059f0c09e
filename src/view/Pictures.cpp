/*
 * Produces the viewport's images that need no OpenGL: a generated ground texture, two cursors
 * painted with QPainter, camera-slot thumbnails and encoded snapshot files. Every encoded picture
 * first passes through AtSnapshotResolution, so it is 24-bit RGB at 96 dots per inch. EncodedBytes
 * then writes it into memory with QImageWriter, and WriteWhole hands the bytes to TSafeFileWriter,
 * committing only after the whole write.
 */
#include "view/Pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cctype>
#include <cmath>

#include "mesh/SafeFile.h"
#include "view/Camera.h"

namespace tarvel::view {

namespace {

// 96 dots per inch in dots per metre, as BMP headers keep it.
int DotsPerMetre() { return static_cast<int>(std::lround(kSnapshotDpi / 0.0254)); }

}  // namespace

QImage GroundPicture() {
  // Joints are the first row and column of each 16-pixel tile. Pixel (16,5) is a joint and gets
  // value 120, colour (120,124,114). Pixel (20,20) lies in tile (1,1), an even sum, so it gets
  // 196. Pixel (20,5) lies in tile (1,0) and gets 178.
  constexpr int kSize = 128;
  constexpr int kTile = 16;
  QImage image(kSize, kSize, QImage::Format_RGB32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool joint = x % kTile == 0 || y % kTile == 0;
      const bool dark = ((x / kTile) + (y / kTile)) % 2 == 1;
      const int v = joint ? 120 : dark ? 178 : 196;
      image.setPixel(x, y, qRgb(v, v + 4, v - 6));
    }
  }
  return image;
}

QCursor PanningCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The wide white stroke drawn first, with the narrow black one over the same path, leaves black
  // arrows edged in white, visible on light and dark backgrounds alike.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  QPainterPath arrows;
  // Four arrows from the centre: the view follows the hand in every direction.
  for (int i = 0; i < 4; ++i) {
    QTransform t;
    t.translate(16, 16);
    t.rotate(90 * i);
    // Each shaft runs 13 pixels up from the centre and ends in a head, turned by 90 degrees per
    // pass about (16,16).
    arrows.addPolygon(t.map(QPolygonF({{0, 0}, {0, -13}})));
    arrows.addPolygon(t.map(QPolygonF({{-4, -9}, {0, -13}, {4, -9}})));
  }
  p.drawPath(arrows);
  p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(arrows);
  p.end();
  // The hot spot is the centre, where the four arrows meet.
  return QCursor(pixmap, 16, 16);
}

QCursor ZoomCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A magnifying glass whose lens is the hot spot.
  p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
  // The handle is drawn first, so the lens, with its translucent fill, covers the handle's inner
  // end.
  p.drawLine(QPointF(19, 19), QPointF(29, 29));
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(QColor(210, 235, 255, 220));
  p.drawEllipse(QPointF(12, 12), 9, 9);
  p.drawLine(QPointF(8, 12), QPointF(16, 12));
  p.drawLine(QPointF(12, 8), QPointF(12, 16));
  p.end();
  return QCursor(pixmap, 12, 12);
}

QImage AtSnapshotResolution(const QImage& picture) {
  // Converting to RGB888 drops any alpha channel.
  QImage out = picture.convertToFormat(QImage::Format_RGB888);
  out.setDotsPerMeterX(DotsPerMetre());
  out.setDotsPerMeterY(DotsPerMetre());
  return out;
}

QImage Thumbnail(const QImage& picture, const QColor& background) {
  const double scale = FitScale(picture.width(), picture.height(), kThumbnailSize);
  // A scale that is not positive yields a null image.
  if (scale <= 0) return {};
  // Each side is at least one pixel. If FitScale gave 0.1 for a 280 x 140 picture, the thumbnail
  // would be 28 x 14.
  const int w = std::max(1, static_cast<int>(std::lround(picture.width() * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(picture.height() * scale)));
  QImage out = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB888);
  out.setPixelColor(0, h - 1, background);
  return out;
}

namespace {

QByteArray EncodedBytes(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A failed encode throws with the writer's error text, before any file is touched.
  if (!writer.write(AtSnapshotResolution(picture)))
    throw EFileWrite("The picture could not be encoded: " + writer.errorString().toStdString());
  return bytes;
}

void WriteWhole(const QByteArray& bytes, const std::string& fileName) {
  TSafeFileWriter file(fileName);
  file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Commit comes only after the whole Write, so an exception from Write skips it.
  file.Commit();
}

bool EndsInPng(const std::string& fileName) {
  // Names shorter than four characters cannot end in ".png". The lowercasing makes "SHOT.PNG"
  // match.
  if (fileName.size() < 4) return false;
  std::string end = fileName.substr(fileName.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

}  // namespace

QByteArray BmpBytes(const QImage& picture) { return EncodedBytes(picture, "bmp"); }
QByteArray PngBytes(const QImage& picture) { return EncodedBytes(picture, "png"); }

void SaveBmp(const QImage& picture, const std::string& fileName) {
  WriteWhole(BmpBytes(picture), fileName);
}

void SaveSnapshotFile(const QImage& picture, const std::string& fileName) {
  // The bytes are encoded before the file writer opens, so an encoding failure leaves the existing
  // file alone.
  WriteWhole(EndsInPng(fileName) ? PngBytes(picture) : BmpBytes(picture), fileName);
}

}  // namespace tarvel::view

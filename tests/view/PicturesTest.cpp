/*
 * Checks the picture helpers against fixed expectations. BmpBytes must give an exact byte layout,
 * SaveBmp and SaveSnapshotFile must write files that read back the same or throw EFileWrite, and
 * Thumbnail must fit a 28-pixel slot. TwoByTwo gives each pixel its own colour, so row order and
 * channel order show in the bytes.
 */
#include "view/Pictures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <vector>

#include "TestSupport.h"
#include "mesh/SafeFile.h"

namespace tarvel::view {
namespace {

using test::Hex;
using test::ToHex;
using test::TTempDir;

// Copies the Qt byte array into a std::vector so it compares with the Hex table and prints through
// ToHex on failure.
std::vector<std::uint8_t> ToBytes(const QByteArray& a) { return {a.begin(), a.end()}; }

QImage TwoByTwo() {
  QImage image(2, 2, QImage::Format_RGB32);
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(1, 0, Qt::green);
  image.setPixelColor(0, 1, Qt::blue);
  image.setPixelColor(1, 1, Qt::white);
  return image;
}

TEST(PicturesTest, BmpIs24BitAt96Dpi) {
  const std::vector<std::uint8_t> expected =
      Hex("42 4d 46 00 00 00 00 00 00 00 36 00 00 00"        // file header, 70 bytes
          "28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00"  // 2 x 2, 24 bits
          "00 00 00 00 10 00 00 00 c4 0e 00 00 c4 0e 00 00"  // 3780 dots per metre
          "00 00 00 00 00 00 00 00"
          "ff 00 00 ff ff ff 00 00"    // bottom row: blue, white
          "00 00 ff 00 ff 00 00 00");  // top row: red, green
  const std::vector<std::uint8_t> bytes = ToBytes(BmpBytes(TwoByTwo()));
  EXPECT_EQ(bytes, expected) << ToHex(bytes);
}

TEST(PicturesTest, SaveBmpWritesTheFileOrRaises) {
  TTempDir dir;
  const std::string file = (dir.Path() / "shot.bmp").string();
  SaveBmp(TwoByTwo(), file);
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), BmpBytes(TwoByTwo()));
  // The directory "no" does not exist, so the write fails and must surface as EFileWrite.
  EXPECT_THROW(SaveBmp(TwoByTwo(), (dir.Path() / "no" / "shot.bmp").string()), EFileWrite);
}

// The snapshot's format follows the name: a PNG reads back as the same pixels at 96 dpi, any
// other name is a BMP.
TEST(PicturesTest, SnapshotFileIsPngOrBmpByItsExtension) {
  TTempDir dir;
  // Only the final extension counts, and its case is ignored: "shot.png.bmp" and the bare "shot"
  // are BMPs.
  const struct {
    const char* Name;
    const char* Format;
  } cases[] = {{"shot.png", "png"},
               {"SHOT.PNG", "png"},
               {"shot.bmp", "bmp"},
               {"shot.png.bmp", "bmp"},
               {"shot", "bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = QString::fromStdString((dir.Path() / c.Name).string());
    SaveSnapshotFile(TwoByTwo(), file.toStdString());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray magic = f.read(2);
    f.close();
    // Checks the file's first two signature bytes rather than trusting the name.
    EXPECT_EQ(magic, std::string(c.Format) == "png" ? QByteArray("\x89P") : QByteArray("BM"));
    QImageReader reader(file);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    // Converting to RGB32 first lets a reader that returns another pixel format still compare
    // equal.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), TwoByTwo());
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back.dotsPerMeterY(), 3780);
    // Removing each file keeps "SHOT.PNG" from reading back an earlier case's file on a file
    // system that ignores case.
    QFile::remove(file);
  }
  EXPECT_THROW(SaveSnapshotFile(TwoByTwo(), (dir.Path() / "no" / "shot.png").string()), EFileWrite);
}

TEST(PicturesTest, ThumbnailFitsTheSlotAndMarksTheTransparentColour) {
  struct TCase {
    int W, H;
    QSize Size;
  };
  const QColor teal(0, 128, 128);
  // The longer side becomes 28 and the other scales with it: 480·28/640 = 21, 100·28/400 = 7, and
  // 10·28/1000 = 0.28 still gives one row.
  for (const TCase& c : {TCase{640, 480, {28, 21}}, TCase{100, 400, {7, 28}},
                         TCase{28, 28, {28, 28}}, TCase{1000, 10, {28, 1}}}) {
    QImage picture(c.W, c.H, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QImage thumb = Thumbnail(picture, teal);
    EXPECT_EQ(thumb.size(), c.Size) << c.W << "x" << c.H;
    // The bottom-left pixel carries the given colour, while the top-right pixel still shows the
    // picture.
    EXPECT_EQ(thumb.pixelColor(0, thumb.height() - 1), teal);
    EXPECT_EQ(thumb.pixelColor(thumb.width() - 1, 0), QColor(Qt::yellow));
  }
  // An empty picture gives a null thumbnail.
  EXPECT_TRUE(Thumbnail(QImage(), teal).isNull());
}

}  // namespace
}  // namespace tarvel::view

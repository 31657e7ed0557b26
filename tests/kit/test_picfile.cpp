// Picture files named by layouts and menus: only regular files within the
// size limit are read, and nothing waits on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "kit/picfile.h"
#include "testutil.h"

TEST(PictureFiles, OnlyRegularFilesWithinTheLimit) {
  testutil::TempDir dir;
  const auto png = dir / "logo.png";
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_EQ(kit::loadPicture(QString::fromStdString(png.string())).size(), QSize(4, 3));

  // A sparse file past the limit costs nothing: it is never read.
  const auto big = dir / "big.wmf";
  { std::ofstream(big).put('x'); }
  std::filesystem::resize_file(big, 2ull << 30);
  ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
  ::alarm(20);  // a FIFO used to block the open for good
  for (const std::string p : {big.string(), (dir / "pipe.bmp").string(), std::string("/dev/zero"),
                              dir.str(), (dir / "missing.png").string()}) {
    EXPECT_FALSE(kit::readPictureFile(QString::fromStdString(p))) << p;
    EXPECT_TRUE(kit::loadPicture(QString::fromStdString(p)).isNull()) << p;
  }
  ::alarm(0);
}

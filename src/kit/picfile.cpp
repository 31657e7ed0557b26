/*
 * Reads picture files through raw POSIX calls, so that only a regular file within kMaxPictureBytes
 * is ever read, then decodes the bytes with Qt. loadPixmap builds on loadPicture, which builds on
 * readPictureFile; a failure at any step ends as a null image or pixmap.
 */
#include "kit/picfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>

namespace kit {

std::optional<QByteArray> readPictureFile(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QByteArray name = path.toLocal8Bit();
  // O_NONBLOCK: a FIFO would otherwise hold the open until a writer comes.
  int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPictureBytes) {
    ::close(fd);
    return std::nullopt;
  }
  // Sized from fstat; the loop reads until that size is filled or read returns zero or an error,
  // and truncate keeps only the bytes actually read.
  QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank meanwhile: what was read
    got += n;
  }
  ::close(fd);
  data.truncate(got);
  return data;
}

QImage loadPicture(const QString& path) {
  if (path.startsWith(QLatin1String(":/"))) return QImage(path);
  auto data = readPictureFile(path);
  if (!data) return {};
  QImage img;
  img.loadFromData(*data);
  return img;
}

QPixmap loadPixmap(const QString& path) {
  QImage img = loadPicture(path);
  return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

}  // namespace kit

#pragma once
// Pictures named by layouts, settings and menus are files that sites edit and
// copy by hand: a path may name a device, a FIFO or a huge sparse file. They
// are read only from regular files of a bounded size, without waiting on open.
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

namespace kit {

// The largest picture file read (a logo or a background is far smaller).
inline constexpr qint64 kMaxPictureBytes = 32 << 20;

// The bytes of a regular file of at most kMaxPictureBytes; nothing for
// anything else (missing, a folder, a device, a FIFO, too large).
std::optional<QByteArray> readPictureFile(const QString& path);
// The picture in such a file; a null image when there is none. Names
// beginning with ":/" are the program's own pictures.
QImage loadPicture(const QString& path);
QPixmap loadPixmap(const QString& path);

}  // namespace kit

#pragma once
// Text at the screen edge: the core holds cp874 bytes, Qt holds QString.
// Every widget of the kit converts here and nowhere else.
#include <QString>

#include <string>
#include <string_view>

#include "xbase/text.h"

namespace kit {

// cp874 bytes -> QString.
inline QString qs(std::string_view cp874) {
  QString s(qsizetype(cp874.size()), Qt::Uninitialized);
  xb::toUtf16(cp874, reinterpret_cast<char16_t*>(s.data()));
  return s;
}
// QString -> cp874 bytes (characters without a cp874 form become '?').
inline xb::Bytes bytes(const QString& s) { return xb::fromUtf8(s.toStdString()); }
// UTF-8 (the texts of messages and captions in code) -> QString.
inline QString qu(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace kit

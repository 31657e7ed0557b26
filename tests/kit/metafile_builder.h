#pragma once
// Small Windows metafiles built in memory for the tests: a placeable WMF and
// an EMF, record by record.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace mftest {

inline void put16(QByteArray& b, int v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, uint32_t v) {
  put16(b, int(v & 0xFFFF));
  put16(b, int(v >> 16));
}

class Wmf {
 public:
  explicit Wmf(int objects = 4) : objects_(objects) {}
  // A record of 16-bit parameters.
  Wmf& rec(int fn, const std::vector<int>& words) {
    put32(recs_, uint32_t(3 + words.size()));
    put16(recs_, fn);
    for (int w : words) put16(recs_, w);
    return *this;
  }
  // A record whose parameters are raw bytes (padded to whole words).
  Wmf& raw(int fn, QByteArray params) {
    if (params.size() % 2) params.append('\0');
    put32(recs_, uint32_t(3 + params.size() / 2));
    put16(recs_, fn);
    recs_ += params;
    return *this;
  }
  static std::vector<int> color(int r, int g, int b) { return {r | (g << 8), b}; }
  QByteArray bytes() const {
    QByteArray out;
    put32(out, 0x9AC6CDD7);
    put16(out, 0);
    for (int v : {0, 0, 1000, 1000}) put16(out, v);
    put16(out, 1440);
    put32(out, 0);
    put16(out, 0);
    QByteArray body = recs_;
    put32(body, 3);  // EOF
    put16(body, 0);
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, uint32_t((18 + body.size()) / 2));
    put16(out, objects_);
    put32(out, 16);
    put16(out, 0);
    return out + body;
  }

 private:
  int objects_;
  QByteArray recs_;
};

class Emf {
 public:
  // A record of 32-bit values.
  Emf& rec(uint32_t type, const std::vector<int32_t>& values) {
    QByteArray data;
    for (int32_t v : values) put32(data, uint32_t(v));
    return raw(type, data);
  }
  Emf& raw(uint32_t type, QByteArray data) {
    while (data.size() % 4) data.append('\0');
    put32(recs_, type);
    put32(recs_, uint32_t(8 + data.size()));
    recs_ += data;
    ++count_;
    return *this;
  }
  // EXTTEXTOUTW of a text at a reference point.
  Emf& text(int x, int y, const QString& s) {
    QByteArray d;
    for (int v : {0, 0, 0, 0, 1, 0, 0}) put32(d, uint32_t(v));  // bounds, mode, scales
    put32(d, uint32_t(x));
    put32(d, uint32_t(y));
    put32(d, uint32_t(s.size()));
    put32(d, 8 + 28 + 40);  // the string follows the EMRTEXT
    put32(d, 0);
    for (int v : {0, 0, 0, 0}) put32(d, uint32_t(v));
    put32(d, 0);
    for (QChar c : s) put16(d, c.unicode());
    return raw(84, d);
  }
  QByteArray bytes() const {
    QByteArray head;
    for (int v : {0, 0, 1000, 1000, 0, 0, 1000, 1000}) put32(head, uint32_t(v));
    put32(head, 0x464D4520);
    put32(head, 0x10000);
    QByteArray body = recs_;
    put32(body, 14);  // EOF
    put32(body, 20);
    put32(body, 0);
    put32(body, 16);
    put32(body, 20);
    put32(head, uint32_t(88 + body.size()));
    put32(head, uint32_t(count_ + 2));
    put16(head, 8);  // handles
    put16(head, 0);
    for (int v : {0, 0, 0, 1024, 768, 320, 240}) put32(head, uint32_t(v));
    QByteArray out;
    put32(out, 1);
    put32(out, uint32_t(8 + head.size()));
    return out + head + body;
  }

 private:
  QByteArray recs_;
  int count_ = 0;
};

}  // namespace mftest

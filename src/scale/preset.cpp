#include "scale/preset.h"

#include "scale/indicator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace scale {

namespace {

constexpr char STX = '\x02';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "+0012.50", "-12", "0012340": an optional sign, digits with at most one
// point; anything else is no number.
std::optional<double> strictNumber(std::string_view s, int* decimals = nullptr) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  size_t digits = 0, point = std::string_view::npos;
  double v = 0;
  int dec = 0;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      v = v * 10 + (s[i] - '0');
      ++digits;
      if (point != std::string_view::npos) ++dec;
    } else if (s[i] == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  if (decimals) *decimals = dec;
  v /= std::pow(10.0, dec);
  return neg ? -v : v;
}

// The frame of the port settings string, without any flag.
class SettingsDecoder : public FrameDecoder {
 public:
  explicit SettingsDecoder(const PortSettings& ps) : frame_(ps), width_(size_t(std::max(0, ps.weight))) {}
  std::optional<Reading> feed(std::string_view bytes) override {
    if (done_) frame_.clear();  // the next frame starts after a taken one
    auto w = frame_.feed(bytes);
    done_ = w.has_value();
    if (!w) return std::nullopt;
    Reading r;
    r.weight = *w;
    std::string_view t(frame_.text());
    r.division = divisionOf(decimalsIn(t.substr(t.size() - std::min(width_, t.size()))));
    return r;
  }
  void clear() override {
    frame_.clear();
    done_ = false;
  }
  const std::string& text() const override { return frame_.text(); }

 private:
  FrameAssembler frame_;
  size_t width_;
  bool done_ = false;
};

// STX, SWA, SWB, SWC, six weight digits, six tare digits, CR [checksum].
// SWA bits 0-2 place the decimal point, bits 3-4 the count-by (1, 2, 5);
// SWB bit 1 the sign, bit 2 out of range, bit 3 motion; bit 5 is always set
// and bit 6 always clear in both, which tells a status byte from noise.
class ToledoDecoder : public FrameDecoder {
 public:
  explicit ToledoDecoder(bool checksum) : checksum_(checksum) {}
  std::optional<Reading> feed(std::string_view bytes) override {
    const size_t need = checksum_ ? 18 : 17;
    for (char c : bytes) {
      // The checksum byte can be any value, STX included (7,990 kg over a
      // tare of 19,990 sums to it): there a frame that checks out is read,
      // and one that does not was cut short, so the STX starts the next.
      if (c == STX && checksum_ && text_.size() == need - 1) {
        text_ += c;
        if (auto r = decode()) return r;
        text_.assign(1, c);
        continue;
      }
      if (c == STX) {  // no other byte of a frame is STX: a new start cuts the one before
        text_.assign(1, c);
        continue;
      }
      if (text_.empty()) continue;
      if (text_.size() >= need) text_.clear();  // a frame already taken
      if (text_.empty()) continue;
      text_ += c;
      if (text_.size() == need) {
        if (auto r = decode()) return r;
        text_.clear();
      }
    }
    return std::nullopt;
  }
  void clear() override { text_.clear(); }
  const std::string& text() const override { return text_; }

 private:
  std::optional<Reading> decode() const {
    auto status = [](unsigned char b) { return (b & 0x60) == 0x20; };
    const auto a = static_cast<unsigned char>(text_[1]);
    const auto b = static_cast<unsigned char>(text_[2]);
    if (!status(a) || !status(b) || !status(static_cast<unsigned char>(text_[3]))) return std::nullopt;
    if (text_[16] != '\r') return std::nullopt;
    if (checksum_) {
      unsigned sum = 0;
      for (size_t i = 0; i < 17; ++i) sum += static_cast<unsigned char>(text_[i]);
      if (((0x80 - (sum & 0x7F)) & 0x7F) != (static_cast<unsigned char>(text_[17]) & 0x7F))
        return std::nullopt;
    }
    double digits = 0;
    for (size_t i = 4; i < 10; ++i) {
      char c = text_[i];
      if (c == ' ') c = '0';  // blanked leading zeros
      if (!isDigit(c)) return std::nullopt;
      digits = digits * 10 + (c - '0');
    }
    const int decimals = int(a & 7) - 2;  // 0: x100, 1: x10, 2: x1, 3: 0.1 ...
    const int countBy[] = {1, 1, 2, 5};
    Reading r;
    r.weight = digits * std::pow(10.0, -decimals);
    if (b & 0x02) r.weight = -r.weight;
    r.overRange = b & 0x04;
    r.motion = (b & 0x08) ? Motion::Moving : Motion::Stable;
    r.division = countBy[(a >> 3) & 3] * std::pow(10.0, -decimals);
    return r;
  }
  bool checksum_;
  std::string text_;
};

// "ST,GS,+0012340kg" CR LF: ST stable, US unstable, OL over range; GS, NT or
// TR; a signed number; a unit. Lines of any other shape are skipped.
class AnDDecoder : public FrameDecoder {
 public:
  std::optional<Reading> feed(std::string_view bytes) override {
    for (char c : bytes) {
      if (done_) {
        text_.clear();
        done_ = false;
      }
      if (c == '\n') {
        done_ = true;
        if (auto r = decode()) return r;
        continue;
      }
      text_ += c;
      if (text_.size() > 64) text_.clear();  // no line end in sight: noise
    }
    return std::nullopt;
  }
  void clear() override {
    text_.clear();
    done_ = false;
  }
  const std::string& text() const override { return text_; }

 private:
  std::optional<Reading> decode() const {
    std::string_view s(text_);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    if (s.size() < 7 || s[2] != ',' || s[5] != ',') return std::nullopt;
    const std::string_view head = s.substr(0, 2), kind = s.substr(3, 2);
    if (kind != "GS" && kind != "NT" && kind != "TR") return std::nullopt;
    std::string_view data = s.substr(6);
    // The unit: trailing letters (and the blank before a one-letter unit).
    size_t end = data.size();
    while (end > 0 && std::isalpha(static_cast<unsigned char>(data[end - 1]))) --end;
    std::string_view number = data.substr(0, end);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    Reading r;
    if (head == "OL") {
      r.overRange = true;
      r.weight = strictNumber(number).value_or(0);
      return r;
    }
    if (head != "ST" && head != "US") return std::nullopt;
    int decimals = 0;
    auto w = strictNumber(number, &decimals);
    if (!w || (number[0] != '+' && number[0] != '-')) return std::nullopt;
    r.weight = *w;
    r.motion = head == "ST" ? Motion::Stable : Motion::Moving;
    r.division = divisionOf(decimals);
    return r;
  }
  std::string text_;
  bool done_ = false;
};

// "=" then the seven characters of the display (point included) from the
// lowest digit up, then "0" or "-" for the sign: 3.000 is "=000.3000".
class XK3190Decoder : public FrameDecoder {
 public:
  std::optional<Reading> feed(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '=') {  // a new start cuts a frame still being collected
        text_.assign(1, c);
        continue;
      }
      if (text_.empty() || text_.size() >= 9) {
        text_.clear();
        continue;
      }
      text_ += c;
      if (text_.size() == 9) {
        if (auto r = decode()) return r;
        text_.clear();
      }
    }
    return std::nullopt;
  }
  void clear() override { text_.clear(); }
  const std::string& text() const override { return text_; }

 private:
  std::optional<Reading> decode() const {
    const char sign = text_[8];
    if (sign != '0' && sign != '-') return std::nullopt;
    std::string digits(text_.rbegin() + 1, text_.rend() - 1);  // highest first
    int decimals = 0;
    auto w = strictNumber(digits, &decimals);
    if (!w || digits.find_first_of("+-") != std::string::npos) return std::nullopt;
    Reading r;
    r.weight = sign == '-' ? -*w : *w;
    r.division = divisionOf(decimals);
    return r;
  }
  std::string text_;
};

}  // namespace

std::optional<Preset> presetByName(std::string_view name) {
  std::string n;
  for (char c : name)
    if (c != ' ') n += char(std::toupper(static_cast<unsigned char>(c)));
  if (n.empty()) return Preset::Settings;
  for (Preset p : kAllPresets)
    if (p != Preset::Settings && n == presetName(p)) return p;
  return std::nullopt;
}

const char* presetName(Preset p) {
  switch (p) {
    case Preset::Settings: return "";
    case Preset::Toledo: return "TOLEDO";
    case Preset::ToledoChecksum: return "TOLEDOCS";
    case Preset::AnD: return "AND";
    case Preset::XK3190: return "XK3190";
  }
  return "";
}

std::unique_ptr<FrameDecoder> makeDecoder(Preset p, const PortSettings& ps) {
  switch (p) {
    case Preset::Toledo: return std::make_unique<ToledoDecoder>(false);
    case Preset::ToledoChecksum: return std::make_unique<ToledoDecoder>(true);
    case Preset::AnD: return std::make_unique<AnDDecoder>();
    case Preset::XK3190: return std::make_unique<XK3190Decoder>();
    case Preset::Settings: break;
  }
  return std::make_unique<SettingsDecoder>(ps);
}

double divisionOf(int decimals) { return std::pow(10.0, -std::clamp(decimals, 0, 6)); }

int decimalsIn(std::string_view field) {
  size_t p = field.find('.');
  if (p == std::string_view::npos) return 0;
  int n = 0;
  for (size_t i = p + 1; i < field.size() && isDigit(field[i]); ++i) ++n;
  return n;
}

std::optional<std::string> encodeFrame(Preset p, const PortSettings& ps, double weight,
                                       int decimals, Motion motion, bool overRange) {
  decimals = std::clamp(decimals, 0, 5);
  const bool moving = motion == Motion::Moving;
  char buf[64];
  switch (p) {
    case Preset::Settings: {
      auto field = weightField(weight, decimals, std::max(ps.weight, 0));
      if (!field) return std::nullopt;
      return makeFrame(ps, *field);
    }
    case Preset::Toledo:
    case Preset::ToledoChecksum: {
      const double digits = std::round(std::fabs(weight) * std::pow(10.0, decimals));
      if (digits > 999999) return std::nullopt;
      std::string f(1, STX);
      f += char(0x20 | (1 << 3) | (decimals + 2));
      f += char(0x20 | 0x10 | (weight < 0 ? 0x02 : 0) | (overRange ? 0x04 : 0) | (moving ? 0x08 : 0));
      f += char(0x20);
      std::snprintf(buf, sizeof buf, "%06.0f000000\r", digits);
      f += buf;
      if (p == Preset::ToledoChecksum) {
        unsigned sum = 0;
        for (char c : f) sum += static_cast<unsigned char>(c);
        f += char((0x80 - (sum & 0x7F)) & 0x7F);
      }
      return f;
    }
    case Preset::AnD: {
      // Eight characters: the sign and seven digits, a point among them.
      auto field = weightField(std::fabs(weight), decimals, 7);
      if (!field) return std::nullopt;
      const char* head = overRange ? "OL" : moving ? "US" : "ST";
      return std::string(head) + ",GS," + (weight < 0 ? "-" : "+") + *field + "kg\r\n";
    }
    case Preset::XK3190: {
      auto field = weightField(std::fabs(weight), decimals, 7);
      if (!field) return std::nullopt;
      std::string f = "=";
      f.append(field->rbegin(), field->rend());
      f += weight < 0 ? '-' : '0';
      return f;
    }
  }
  return std::nullopt;
}

}  // namespace scale

#include "sound/sound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace sound {

namespace {

constexpr double kTickSeconds = 1.0 / 18.2;
constexpr int kToneRate = 22050;
// A device may start a new stream only after its own latency (a sound server's
// null sink: up to two seconds), so a sound is given this long beyond its
// length before it is stopped as one whose device never plays it to the end.
constexpr qint64 kGraceMs = 3000;
// How often the device's buffer is topped up and checked for the end.
constexpr int kFeedMs = 10;
// How long a stopped output is kept before it is destroyed (see stop()).
constexpr qint64 kRetireMs = 5000;
// Sound cues are short; a file beyond this is not a cue and is not loaded.
constexpr qint64 kMaxWavBytes = 32 * 1024 * 1024;

uint32_t le32(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t le16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return uint16_t(b[0] | b[1] << 8);
}

// Plays on the default output through Qt Multimedia. Silent without an
// application object, an output device, or a format the device takes.
//
// The samples are written into the device's buffer as it makes room, and the
// sound has ended when all of them are written and the buffer has run empty.
// A sound server starts a stream only once its buffer is full, so a cue
// shorter than the buffer is followed by silence up to the buffer's size.
class QtSoundOutput : public SoundOutput {
 public:
  QtSoundOutput() {
    feed_.setInterval(kFeedMs);
    QObject::connect(&feed_, &QTimer::timeout, [this] { feed(); });
  }

  void play(const Pcm& pcm, bool wait) override {
    if (!QCoreApplication::instance()) return;
    stop();  // one sound at a time: a new one cuts the earlier one off
    const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
    if (dev.isNull() || !dev.isFormatSupported(pcm.format) || pcm.samples.isEmpty()) return;
    sink_ = std::make_unique<QAudioSink>(dev, pcm.format);
    io_ = sink_->start();
    if (!io_ || sink_->state() == QAudio::StoppedState) {
      stop();
      return;
    }
    data_ = pcm.samples;
    const qsizetype room = sink_->bufferSize();
    if (data_.size() < room) {
      const char silence = pcm.format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : 0;
      data_.append(QByteArray(room - data_.size(), silence));
    }
    written_ = 0;
    clock_.start();
    limitMs_ = pcm.format.durationForBytes(int(data_.size())) / 1000 + kGraceMs;
    feed();
    if (!sink_) return;
    feed_.start();
    if (!wait) return;
    QEventLoop loop;
    loop_ = &loop;
    // The window does not take clicks or keys while a waiting sound plays.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (loop_ == &loop) loop_ = nullptr;
  }

 private:
  void feed() {
    if (!sink_) return;
    if (sink_->state() == QAudio::StoppedState || clock_.elapsed() > limitMs_) return stop();
    const qint64 n = std::min<qint64>(sink_->bytesFree(), data_.size() - written_);
    if (n > 0) {
      const qint64 w = io_->write(data_.constData() + written_, n);
      if (w > 0) written_ += w;
    }
    if (written_ == data_.size() && sink_->bytesFree() >= sink_->bufferSize()) stop();  // played out
  }
  // Also ends a waiting play, whether its sound ended or a new one cut it off.
  //
  // The stopped output is not destroyed at once: the sound server's thread
  // may still be delivering its last event (the buffer having run empty,
  // which is when a sound ends) to it, and an output destroyed under that
  // event crashes the program. It goes a few seconds later.
  void stop() {
    feed_.stop();
    if (sink_) {
      sink_->stop();
      retired_.push_back({std::move(sink_), QElapsedTimer()});
      retired_.back().since.start();
    }
    std::erase_if(retired_, [](const Retired& r) { return r.since.elapsed() > kRetireMs; });
    io_ = nullptr;
    if (loop_) loop_->quit();
    loop_ = nullptr;
  }

  QByteArray data_;  // the samples, and silence after a short cue
  qint64 written_ = 0;  // bytes of data_ handed to the device
  QElapsedTimer clock_;  // since the play began
  qint64 limitMs_ = 0;  // when to give up on a device that never plays to the end
  QTimer feed_;
  std::unique_ptr<QAudioSink> sink_;
  struct Retired {
    std::unique_ptr<QAudioSink> sink;
    QElapsedTimer since;
  };
  std::vector<Retired> retired_;  // stopped outputs, until kRetireMs has passed
  QIODevice* io_ = nullptr;  // the sink's buffer, owned by the sink
  QEventLoop* loop_ = nullptr;  // a waiting play's loop
};

SoundOutput* gInstalled = nullptr;

SoundOutput& defaultOutput() {
  // Never destroyed: the audio objects must not outlive the application
  // object in a static destructor; the process ends right after.
  static auto* out = new QtSoundOutput;
  return *out;
}

}  // namespace

double Pcm::seconds() const {
  const int bpf = format.bytesPerFrame();
  if (bpf <= 0 || format.sampleRate() <= 0) return 0;
  return double(samples.size() / bpf) / format.sampleRate();
}

std::optional<Pcm> readWav(const QByteArray& file) {
  const char* p = file.constData();
  const qsizetype n = file.size();
  if (n < 12 || std::string_view(p, 4) != "RIFF" || std::string_view(p + 8, 4) != "WAVE")
    return std::nullopt;
  bool haveFmt = false;
  Pcm pcm;
  qsizetype pos = 12;
  while (pos + 8 <= n) {
    const std::string_view id(p + pos, 4);
    const qsizetype size = le32(p + pos + 4);
    const qsizetype body = pos + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > n) return std::nullopt;
      uint16_t tag = le16(p + body);
      const int channels = le16(p + body + 2);
      const int rate = int(le32(p + body + 4));
      const int bits = le16(p + body + 14);
      // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format GUID.
      if (tag == 0xFFFE && size >= 40 && body + 26 <= n) tag = le16(p + body + 24);
      QAudioFormat::SampleFormat sf = QAudioFormat::Unknown;
      if (tag == 1 && bits == 8) sf = QAudioFormat::UInt8;
      else if (tag == 1 && bits == 16) sf = QAudioFormat::Int16;
      else if (tag == 1 && bits == 32) sf = QAudioFormat::Int32;
      else if (tag == 3 && bits == 32) sf = QAudioFormat::Float;
      if (sf == QAudioFormat::Unknown || channels < 1 || channels > 8 || rate < 1000 ||
          rate > 384000)
        return std::nullopt;
      pcm.format.setSampleFormat(sf);
      pcm.format.setChannelCount(channels);
      pcm.format.setSampleRate(rate);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) return std::nullopt;
      const qsizetype avail = std::min(size, n - body);
      const int bpf = pcm.format.bytesPerFrame();
      pcm.samples = file.mid(body, avail - avail % bpf);
      return pcm;
    }
    pos = body + size + (size & 1);  // chunks are padded to an even length
  }
  return std::nullopt;
}

Pcm tonePcm(double hz, double seconds) {
  Pcm pcm;
  pcm.format.setSampleFormat(QAudioFormat::Int16);
  pcm.format.setChannelCount(1);
  pcm.format.setSampleRate(kToneRate);
  const int frames = std::max(0, int(std::lround(seconds * kToneRate)));
  const int ramp = std::min(frames / 2, kToneRate / 200);  // 5 ms
  pcm.samples.resize(frames * 2);
  auto* out = reinterpret_cast<int16_t*>(pcm.samples.data());
  for (int i = 0; i < frames; ++i) {
    double gain = 0.5;
    if (ramp > 0 && i < ramp) gain *= double(i) / ramp;
    if (ramp > 0 && frames - 1 - i < ramp) gain *= double(frames - 1 - i) / ramp;
    out[i] = int16_t(std::lround(32767 * gain * std::sin(2 * M_PI * hz * i / kToneRate)));
  }
  return pcm;
}

SoundOutput& soundOutput() { return gInstalled ? *gInstalled : defaultOutput(); }

SoundOutput* setSoundOutput(SoundOutput* out) {
  SoundOutput* previous = gInstalled;
  gInstalled = out;
  return previous;
}

std::string soundFile(int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", number);
  // The settings dialog holds the folder blank-filled while it is open.
  return xb::toUtf8(xb::alltrim(xb::publics().text("cDrv1"))) + "sounds\\TSound" + digits +
         ".wav";
}

bool TSOUND(int number, std::optional<int> mode) {
  if (!xb::publics().text("cSound").starts_with('Y')) return true;
  const std::string name = xb::resolvePath(soundFile(number));
  if (!xb::fileExists(name)) return true;
  QFile f(QString::fromStdString(name));
  if (f.size() > kMaxWavBytes || !f.open(QIODevice::ReadOnly)) return true;
  const std::optional<Pcm> pcm = readWav(f.readAll());
  if (!pcm) return true;
  const bool wait = mode && (*mode & 1) == 0;  // bit 0: asynchronous
  soundOutput().play(*pcm, wait);
  return true;
}

void TONE(double hz, double ticks) {
  if (hz <= 0 || ticks <= 0) return;
  soundOutput().play(tonePcm(hz, ticks * kTickSeconds), /*wait=*/true);
}

}  // namespace sound

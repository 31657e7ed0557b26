#include "app/sound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace app {

namespace {

constexpr double kTickSeconds = 1.0 / 18.2;
constexpr int kToneRate = 22050;
// A waiting play gives the device this long beyond the sound's own length
// before it stops waiting, so a device that never reports the end cannot hang.
constexpr int kGraceMs = 500;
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
class QtSoundOutput : public SoundOutput {
 public:
  void play(const Pcm& pcm, bool wait) override {
    if (!QCoreApplication::instance()) return;
    stop();  // one sound at a time: a new one cuts the earlier one off
    const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
    if (dev.isNull() || !dev.isFormatSupported(pcm.format) || pcm.samples.isEmpty()) return;
    data_ = pcm.samples;
    buffer_ = std::make_unique<QBuffer>(&data_);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(dev, pcm.format);
    QAudioSink* sink = sink_.get();
    // Idle means the buffer has run dry: the sound has finished.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State s) {
      if (s == QAudio::IdleState) sink->stop();
    });
    sink->start(buffer_.get());
    if (!wait || sink->state() == QAudio::StoppedState) return;
    QEventLoop loop;
    QObject::connect(sink, &QAudioSink::stateChanged, &loop, [&loop](QAudio::State s) {
      if (s == QAudio::StoppedState || s == QAudio::IdleState) loop.quit();
    });
    QTimer::singleShot(int(pcm.seconds() * 1000) + kGraceMs, &loop, &QEventLoop::quit);
    // The window does not take clicks or keys while a waiting sound plays.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    stop();
  }

 private:
  void stop() {
    if (sink_) sink_->stop();
    sink_.reset();
    buffer_.reset();
  }

  QByteArray data_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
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

}  // namespace app

// Sound cues: the file-name rule, the cSound switch, asynchronous and
// waiting play, wave decoding, tones, and silence without a sound device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>

#include "sound/sound.h"
#include "testutil.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace {

// A RIFF/WAVE file; `extra` is a chunk placed between "fmt " and "data".
QByteArray wav(uint16_t tag, int channels, int rate, int bits, const QByteArray& data,
               const QByteArray& extra = {}, qint64 claimedDataSize = -1) {
  auto le = [](QByteArray& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xFF));
  };
  QByteArray body = "WAVEfmt ";
  le(body, 16, 4);
  le(body, tag, 2);
  le(body, channels, 2);
  le(body, rate, 4);
  le(body, rate * channels * bits / 8, 4);
  le(body, channels * bits / 8, 2);
  le(body, bits, 2);
  body += extra;
  body += "data";
  le(body, uint32_t(claimedDataSize < 0 ? data.size() : claimedDataSize), 4);
  body += data;
  QByteArray out = "RIFF";
  le(out, body.size(), 4);
  return out + body;
}

QByteArray samples(int bytes) { return QByteArray(bytes, '\x10'); }

struct Played {
  double seconds;
  bool wait;
  sound::Pcm pcm;
};

class RecordingOutput : public sound::SoundOutput {
 public:
  RecordingOutput() { previous_ = sound::setSoundOutput(this); }
  ~RecordingOutput() override { sound::setSoundOutput(previous_); }
  void play(const sound::Pcm& pcm, bool wait) override { played.push_back({pcm.seconds(), wait, pcm}); }
  std::vector<Played> played;

 private:
  sound::SoundOutput* previous_ = nullptr;
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "Sounds");
    // 0.25 s of 16-bit mono at 8000 Hz, stored in other letter case than the
    // system writes the name: the name is matched regardless of case.
    QFile f(QString::fromStdString((dir / "Sounds" / "TSOUND07.WAV").string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav(1, 1, 8000, 16, samples(4000)));
    f.close();
    // The settings dialog holds the folder blank-filled to 60 characters.
    xb::publics().setText("cDrv1", xb::padRight(dir.str() + "/", 60));
    xb::publics().setText("cSound", "Y");
  }
  testutil::TempDir dir;
};

}  // namespace

TEST(SoundFile, FolderTrimmedThenSoundsAndTwoDigits) {
  xb::publics().setText("cDrv1", "  C:\\KALMO\\   ");
  EXPECT_EQ(sound::soundFile(2), "C:\\KALMO\\sounds\\TSound02.wav");
  EXPECT_EQ(sound::soundFile(12), "C:\\KALMO\\sounds\\TSound12.wav");
}

TEST_F(SoundTest, PlaysOnlyWhenSwitchedOnAndTheFileExists) {
  struct Case {
    const char* sound;
    int number;
    std::optional<int> mode;
    bool played;
    bool wait;
  };
  const Case cases[] = {
      {"Y", 7, std::nullopt, true, false},  // no mode: returns at once
      {"Y", 7, 0, true, true},              // mode 0: returns when finished
      {"Y", 7, 1, true, false},             // the asynchronous flag passed on
      {"Yes", 7, std::nullopt, true, false},
      {"N", 7, 0, false, false},
      {"y", 7, 0, false, false},  // lower case does not switch on
      {"", 7, 0, false, false},
      {"Y", 5, 0, false, false},  // no file: silent, nothing reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sound) + " " + std::to_string(c.number));
    RecordingOutput out;
    xb::publics().setText("cSound", c.sound);
    EXPECT_TRUE(sound::TSOUND(c.number, c.mode));
    ASSERT_EQ(out.played.size(), c.played ? 1u : 0u);
    if (c.played) {
      EXPECT_EQ(out.played[0].wait, c.wait);
      EXPECT_DOUBLE_EQ(out.played[0].seconds, 0.25);
    }
  }
}

TEST_F(SoundTest, AFileThatIsNotAPlayableWaveIsSilent) {
  QFile f(QString::fromStdString((dir / "Sounds" / "TSound08.wav").string()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a wave file at all");
  f.close();
  RecordingOutput out;
  EXPECT_TRUE(sound::TSOUND(8, 0));
  EXPECT_TRUE(out.played.empty());
}

TEST(ReadWav, DecodesPcmAndRefusesTheRest) {
  const QByteArray list = QByteArray("LIST") + QByteArray("\x03\0\0\0abc\0", 8);  // odd size, padded
  struct Case {
    const char* name;
    QByteArray file;
    bool ok;
    QAudioFormat::SampleFormat format;
    int channels;
    qsizetype bytes;
  };
  const Case cases[] = {
      {"16-bit mono", wav(1, 1, 8000, 16, samples(800)), true, QAudioFormat::Int16, 1, 800},
      {"8-bit stereo after another chunk", wav(1, 2, 11025, 8, samples(400), list), true,
       QAudioFormat::UInt8, 2, 400},
      {"float", wav(3, 1, 44100, 32, samples(64)), true, QAudioFormat::Float, 1, 64},
      {"data longer than the file is cut", wav(1, 1, 8000, 16, samples(100), {}, 5000), true,
       QAudioFormat::Int16, 1, 100},
      {"partial frame dropped", wav(1, 2, 8000, 16, samples(10)), true, QAudioFormat::Int16, 2, 8},
      {"compressed", wav(2, 1, 8000, 4, samples(100)), false, {}, 0, 0},
      {"not RIFF", QByteArray("RIFX....WAVEfmt "), false, {}, 0, 0},
      {"truncated header", wav(1, 1, 8000, 16, samples(10)).left(30), false, {}, 0, 0},
      {"empty", QByteArray(), false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pcm = sound::readWav(c.file);
    ASSERT_EQ(pcm.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(pcm->format.sampleFormat(), c.format);
    EXPECT_EQ(pcm->format.channelCount(), c.channels);
    EXPECT_EQ(pcm->samples.size(), c.bytes);
  }
}

TEST(Tone, PlaysTheFrequencyForTheTicksAndWaits) {
  RecordingOutput out;
  sound::TONE(900, 1);
  sound::TONE(200, 3);
  ASSERT_EQ(out.played.size(), 2u);
  EXPECT_TRUE(out.played[0].wait);  // successive tones follow one another
  EXPECT_NEAR(out.played[0].seconds, 1 / 18.2, 0.001);
  EXPECT_NEAR(out.played[1].seconds, 3 / 18.2, 0.001);
  // The pitch: a sine crosses zero upward once per period.
  for (const auto& [p, hz] : {std::pair{out.played[0], 900.0}, std::pair{out.played[1], 200.0}}) {
    const auto* s = reinterpret_cast<const int16_t*>(p.pcm.samples.constData());
    const int n = int(p.pcm.samples.size() / 2);
    int rising = 0;
    for (int i = 1; i < n; ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(rising, hz * p.seconds, 2);
    EXPECT_EQ(s[0], 0);  // ramps in: no click
  }
}

// No sound device (the tests run without a sound server): the real output
// returns at once from asynchronous, waiting and tone plays, and does not crash.
TEST_F(SoundTest, RealOutputWithoutADeviceNeitherHangsNorCrashes) {
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this run has a sound device";
  QFile f(QString::fromStdString((dir / "Sounds" / "TSound09.wav").string()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(wav(1, 1, 8000, 16, samples(16000)));  // one second
  f.close();
  const auto t = std::chrono::steady_clock::now();
  EXPECT_TRUE(sound::TSOUND(9));
  EXPECT_TRUE(sound::TSOUND(9, 0));
  EXPECT_TRUE(sound::TSOUND(9));
  sound::TONE(900, 18.2);  // one second
  // Nothing waited for a sound that cannot play: well under one of them.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 0.5);
}

// With a sound device: a PulseAudio daemon with a null sink, private to the
// test. Qt keeps the audio service it met first, so the plays run in a second
// run of this program that sees only that daemon.
namespace {
constexpr const char* kDeviceRun = "KALMO_SOUND_DEVICE_RUN";

double secondsOf(const std::function<void()>& fn) {
  const auto t = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}


// The streams the sound server is playing, less the parent's keep-alive,
// once they number `expected` or 200 ms have passed.
int cueStreams(int expected) {
  int n = -1;
  for (int i = 0; i < 20 && n != expected; ++i) {
    if (i) QThread::msleep(10);
    QProcess p;
    p.start("pactl", {"list", "short", "sink-inputs"});
    if (!p.waitForFinished(5000)) return -1;
    n = int(p.readAllStandardOutput().count('\n')) - 1;
  }
  return n;
}
}  // namespace

TEST_F(SoundTest, OnADevice) {
  if (!std::getenv(kDeviceRun)) GTEST_SKIP() << "runs inside SoundWithDevice";
  ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());
  QFile f(QString::fromStdString((dir / "Sounds" / "TSound09.wav").string()));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(wav(1, 1, 8000, 16, samples(16000)));  // one second
  f.close();
  // Without a mode, and with the asynchronous flag, the call returns at once.
  EXPECT_LT(secondsOf([] { sound::TSOUND(9); }), 0.5);
  EXPECT_EQ(cueStreams(1), 1);
  // A new cue cuts the one before off: still one stream on the device.
  EXPECT_LT(secondsOf([] { sound::TSOUND(9, 1); }), 0.5);
  EXPECT_EQ(cueStreams(1), 1);
  // A waiting play returns when the sound has been played: not before its
  // length, and well before the limit for a device that never ends it (4 s).
  const double cue = secondsOf([] { sound::TSOUND(9, 0); });
  EXPECT_GE(cue, 0.95);
  EXPECT_LT(cue, 2.5);
  EXPECT_EQ(cueStreams(0), 0);  // and its stream is gone
  const double tone = secondsOf([] { sound::TONE(400, 9.1); });  // half a second
  EXPECT_GE(tone, 0.45);
  EXPECT_LT(tone, 2.0);
  // A cue shorter than the device's buffer is played too, and ends.
  const double beep = secondsOf([] { sound::TONE(400, 1); });  // 55 ms
  EXPECT_GE(beep, 0.05);
  EXPECT_LT(beep, 2.0);
}

TEST(SoundWithDevice, PlaysAndWaitsOnANullSink) {
  if (std::getenv(kDeviceRun)) GTEST_SKIP();
  const QString daemon = QStandardPaths::findExecutable("pulseaudio");
  if (daemon.isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_FALSE(QStandardPaths::findExecutable("pacat").isEmpty()) << "pulseaudio-utils is not installed";
  testutil::TempDir runtime;
  const QString dir = QString::fromStdString(runtime.str());
  const QString socket = dir + "/native";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", dir);
  env.insert("HOME", dir);
  QProcess pa;
  pa.setProcessEnvironment(env);
  pa.start(daemon, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
  ASSERT_TRUE(pa.waitForStarted(2000));
  for (int i = 0; i < 200 && !QFile::exists(socket); ++i) QThread::msleep(10);
  ASSERT_TRUE(QFile::exists(socket)) << pa.readAllStandardError().toStdString();
  env.insert("PULSE_SERVER", "unix:" + socket);

  // A null sink renders in blocks as long as its latency (two seconds) unless
  // a stream asks for less, and then starts a new stream only at its next
  // block. A silent stream held open at a short latency keeps it to real
  // time, as a sound card is.
  QProcess keepAlive;
  keepAlive.setProcessEnvironment(env);
  keepAlive.setStandardInputFile("/dev/zero");
  keepAlive.start("pacat", {"--raw", "--latency-msec=20"});
  ASSERT_TRUE(keepAlive.waitForStarted(2000));
  QThread::msleep(500);

  QProcess run;
  env.insert(kDeviceRun, "1");
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SoundTest.OnADevice"});
  EXPECT_TRUE(run.waitForFinished(30000));
  const std::string output = run.readAll().toStdString();
  EXPECT_EQ(run.exitCode(), 0) << output;
  EXPECT_NE(output.find("[       OK ] SoundTest.OnADevice"), std::string::npos) << output;
  for (QProcess* p : {&keepAlive, &pa}) {
    p->terminate();
    if (!p->waitForFinished(2000)) p->kill();
  }
}

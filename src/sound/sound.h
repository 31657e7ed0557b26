#pragma once
// Sound cues: the numbered wave files of the installation played by TSOUND,
// and generated tones for beeps. Nothing here reports a failure or waits on a
// device: without a sound device, a file or a playable format, the call is
// silent and the program goes on.
#include <QAudioFormat>
#include <QByteArray>

#include <optional>
#include <string>

namespace sound {

// Decoded PCM samples ready for an audio device.
struct Pcm {
  QAudioFormat format;
  QByteArray samples;
  double seconds() const;  // playing time
};

// Reads a RIFF/WAVE file of uncompressed PCM (8, 16 or 32-bit integer, or
// 32-bit float). nullopt for anything else, a truncated header included; a
// data chunk longer than the file is cut to what is there.
std::optional<Pcm> readWav(const QByteArray& file);

// A sine tone, 16-bit mono, with short ramps at both ends so it does not click.
Pcm tonePcm(double hz, double seconds);

// Where sounds go. The default plays through Qt Multimedia on the default
// output; tests install a recording one. A new sound cuts off one still playing.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // wait: return only when the sound has finished (or could not be played).
  virtual void play(const Pcm& pcm, bool wait) = 0;
};
SoundOutput& soundOutput();
// Installs `out` (not owned); nullptr restores the default. Returns the previous one.
SoundOutput* setSoundOutput(SoundOutput* out);

// The wave file of sound `number`: the table folder `cDrv1` with blanks
// trimmed from both ends, then "sounds\TSound", the number in two digits and
// ".wav" (sound 2 is ...sounds\TSound02.wav).
std::string soundFile(int number);

// Plays sound `number` when `cSound` begins with "Y" and its file exists.
// Without `mode` the call returns at once and the sound plays on; a mode is
// passed on as the platform's play flags, in which bit 0 asks for
// asynchronous play, so mode 0 returns when the sound has finished.
// Always true.
bool TSOUND(int number, std::optional<int> mode = std::nullopt);

// A beep: `hz` for `ticks` clock ticks of 1/18.2 second, returning when it
// has sounded, so successive tones play one after another.
void TONE(double hz, double ticks);

}  // namespace sound

#pragma once
// A sound output that counts the cues played instead of playing them; it
// stands in for the program's output while it lives.
#include "sound/sound.h"

namespace testutil {

class CountingSound : public sound::SoundOutput {
 public:
  CountingSound() { prev_ = sound::setSoundOutput(this); }
  ~CountingSound() override { sound::setSoundOutput(prev_); }
  void play(const sound::Pcm&, bool) override { ++plays; }
  int plays = 0;

 private:
  sound::SoundOutput* prev_ = nullptr;
};

}  // namespace testutil

#pragma once
// A sound output that counts the cues played instead of playing them; it
// stands in for the program's output while it lives.
#include "app/sound.h"

namespace testutil {

class CountingSound : public app::SoundOutput {
 public:
  CountingSound() { prev_ = app::setSoundOutput(this); }
  ~CountingSound() override { app::setSoundOutput(prev_); }
  void play(const app::Pcm&, bool) override { ++plays; }
  int plays = 0;

 private:
  app::SoundOutput* prev_ = nullptr;
};

}  // namespace testutil

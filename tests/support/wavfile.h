#pragma once
// A wave file of n silent 16-bit mono samples (8 kHz), so a cue played from it
// is recognised by its length.
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace testutil {

inline void writeWav(const std::filesystem::path& p, int n) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + 2 * n);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(2 * n);
  for (int i = 0; i < n; ++i) u16(0);
}

}  // namespace testutil

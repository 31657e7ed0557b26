/*
 * Shifts each byte forward (Encrypt) or back (Decrypt) by an amount from the key, its length and
 * the byte's position, so Decrypt with the same key restores Encrypt's text.
 */
#include "kit/encrypt.h"

namespace kit {

// Wraps mod 256 through the cast; with key "A" (65) at i = 2 the shift is 65 + 14 + 1 = 80.
static unsigned char shift(std::string_view key, size_t i) {
  return static_cast<unsigned char>(static_cast<unsigned char>(key[i % key.size()]) + 7 * i +
                                    key.size());
}

std::string Encrypt(std::string_view text, std::string_view key) {
  std::string out(text);
  // Returning here also keeps shift() from taking i modulo a zero size.
  if (key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + shift(key, i));
  return out;
}

std::string Decrypt(std::string_view text, std::string_view key) {
  std::string out(text);
  if (key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) - shift(key, i));
  return out;
}

}  // namespace kit

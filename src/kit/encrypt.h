#pragma once
// The reversible, length-preserving transform under a key with which passwords
// of older user tables were stored (the "legacy form"). It is only used to
// verify such entries at login; new passwords are always stored hashed.
//
// Each byte i of the text is shifted by a key-dependent amount:
//   out[i] = in[i] + key[i mod len(key)] + 7*i + len(key)   (mod 256)
// so equal characters at different places give different bytes, and the
// result has exactly as many bytes as the input. Decrypt undoes it.
// With an empty key both functions return the text unchanged; callers treat a
// missing key as "legacy entries cannot be verified".
#include <string>
#include <string_view>

namespace kit {

std::string Encrypt(std::string_view text, std::string_view key);
std::string Decrypt(std::string_view text, std::string_view key);

}  // namespace kit

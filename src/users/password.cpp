/*
 * Hashes and verifies stored passwords. Both hashing and verifying first pass what was typed
 * through normalizePassword, so "abc" and "ABC   " are the same six characters. A stored entry
 * beginning with the Argon2 marker is checked by libsodium. Any other entry is compared with
 * kit::Encrypt under the legacy key, which comes from the [Security] section of the settings file.
 */
#include "users/password.h"

#include <sodium.h>

#include <fstream>
#include <stdexcept>

#include "kit/encrypt.h"
#include "xbase/os.h"
#include "xbase/text.h"

namespace users {

namespace {

constexpr std::string_view kHashMarker = "$argon2";

void ensureSodium() {
  // The static runs sodium_init once per process; a negative result is kept, so every later call
  // throws again.
  static const int rc = sodium_init();  // 0 first time, 1 when already done
  if (rc < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

std::string normalizePassword(std::string_view typed) {
  return xb::padRight(xb::upper(typed), kPasswordLength);
}

bool isHashedForm(std::string_view stored) {
  // Leading blanks are skipped, so a hash stored after blanks still counts as hashed.
  return xb::ltrim(stored).rfind(kHashMarker, 0) == 0;
}

std::string hashPassword(std::string_view typed) {
  ensureSodium();
  const std::string pw = normalizePassword(typed);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing failed (out of memory)");
  return out;
}

bool verifyPassword(std::string_view stored, std::string_view typed, std::string_view legacyKey) {
  const std::string entry = xb::rtrim(stored);
  if (xb::alltrim(entry).empty()) return false;
  // No password is blank: an empty entry must not open a stored hash of
  // blanks (an older build could store one).
  if (xb::alltrim(typed).empty()) return false;
  const std::string pw = normalizePassword(typed);
  if (isHashedForm(entry)) {
    ensureSodium();
    const std::string hash = xb::alltrim(entry);  // NUL-terminated copy for libsodium
    return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
  }
  // A legacy entry is never longer than the 6 characters of the transform.
  if (legacyKey.empty() || entry.size() > kPasswordLength) return false;
  // The entry lost its trailing blanks above, so it is padded back to six before it is compared
  // with the six-byte transform.
  return xb::padRight(entry, kPasswordLength) == kit::Encrypt(pw, legacyKey);
}

std::string readLegacyKey(const std::string& settingsFile) {
  std::ifstream in(xb::resolvePath(settingsFile), std::ios::binary);
  if (!in) return {};
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    // Drops a trailing carriage return so files with CRLF line ends parse the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = xb::alltrim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[') {
      const auto close = t.find(']');
      inSection = close != std::string::npos &&
                  xb::iequals(xb::alltrim(t.substr(1, close - 1)), "Security");
      continue;
    }
    if (!inSection) continue;
    const auto eq = t.find('=');
    if (eq != std::string::npos && xb::iequals(xb::alltrim(t.substr(0, eq)), "LegacyKey"))
      return xb::alltrim(t.substr(eq + 1));
  }
  return {};
}

}  // namespace users

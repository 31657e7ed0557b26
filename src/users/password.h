#pragma once
// Stored passwords. A password is what the user types, Latin letters turned to
// upper case, cut or blank-filled to exactly 6 characters. USERLIST->PASS_W
// holds it in one of two forms:
//  - hashed: an Argon2id string from libsodium ("$argon2id$v=19$m=...$salt$hash"),
//    with its own random salt; every password this system sets is stored so;
//  - legacy: any other non-blank entry, the 6-byte result of kit::Encrypt of
//    the password under the installation's legacy key (older user tables).
// A blank entry never verifies, and neither does a blank typed password.
#include <string>
#include <string_view>

namespace users {

constexpr size_t kPasswordLength = 6;

// The 6-character form of what was typed (cp874 bytes).
std::string normalizePassword(std::string_view typed);

// Whether a stored entry is in the hashed form (recognised by its marker).
bool isHashedForm(std::string_view stored);

// The hashed form of a typed password, with a fresh salt. Throws
// std::runtime_error when libsodium cannot hash (out of memory).
std::string hashPassword(std::string_view typed);

// Verifies a typed password against a stored entry (trailing blanks of the
// field are ignored). The legacy form needs the legacy key; with an empty key
// no legacy entry verifies.
bool verifyPassword(std::string_view stored, std::string_view typed, std::string_view legacyKey);

// The legacy key of the installation: [Security] "LegacyKey" of the settings
// file (cp874 bytes, blanks around it dropped). Read only; never written back,
// so a missing key stays missing. "" when the file or key is missing.
std::string readLegacyKey(const std::string& settingsFile);

}  // namespace users

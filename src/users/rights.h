#pragma once
// The rights string cTrustee: 20 positions, a position is granted when it
// holds the character with code 2. Positions 1 to 9 carry rights:
//   1 weighing            4 file maintenance     7 editing weighings / reprint
//   2 reports             5 system date/time     8 editing weights / delete
//   3 code tables         6 system settings      9 user rights and audit
// Two kinds of guard use them: a control enabled only with its right
// (granted()), and a control that stays enabled but refuses on use
// (refuseUnless(), which shows the refusal message).
#include <string>
#include <string_view>

namespace users {

constexpr int kRightPositions = 20;
constexpr char kGranted = '\x02';

// The information message of a refusal on use (UTF-8), shown under the kit's
// default caption.
inline constexpr const char* kNoRightMessage = "คุณไม่มีอำนาจในหัวข้อนี้";

// Whether position pos (1-based) of trustee holds the character with code 2.
// A position beyond the end of the text is not granted.
bool granted(std::string_view trustee, int pos);
// The same on the logged-in user's rights (the application-wide cTrustee),
// read at the moment of the call.
bool granted(int pos);

// Refusal on use: true when the logged-in user holds position pos; otherwise
// shows "คุณไม่มีอำนาจในหัวข้อนี้" and returns false.
bool refuseUnless(int pos);

// A rights string granting positions 1 to 9 (20 characters, the rest blank).
std::string allRights();

}  // namespace users

#pragma once
// The rights the settings functions need, tested when each starts whatever
// opened it (menu, button bar, the report dialog's printer button): fonts and
// the printer set-up change what every later ticket and report looks like and
// the fonts are written to the settings file, so they need the system
// settings right like VARSET; the system date needs its own.
namespace settings {

inline constexpr int kSettingsRight = 6;
inline constexpr int kDateRight = 5;

}  // namespace settings

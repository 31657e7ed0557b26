#pragma once
// The settings file and the application-wide variables read from it.
#include <string>
#include <string_view>
#include <vector>

#include "xbase/text.h"

namespace config {

// One key of the settings file: where it lives, its default and the variable
// that holds its value. Texts are UTF-8 here; they are stored as Windows-874.
struct SettingKey {
  const char* section;
  const char* key;
  const char* defaultValue;
  const char* variable;
};

// Every key, in the order start-up reads them: [Main], [Path], [Comm], [Assign],
// [Misc], [Font], [Page], [Condition].
const std::vector<SettingKey>& settingKeys();

// The settings file's name from the first command-line argument: the argument
// as given, with ".ini" appended when it holds no full stop anywhere; when no
// argument is given ".\KALMO.INI" in the working folder. A bare name is taken
// from the working folder (there is no Windows folder to look in).
std::string settingsFileName(std::string_view firstArg);

// Reads the settings into xb::publics(): `varFile`, every key into its
// variable (writing back every key that is missing or equal to its default,
// all in one write), CHKFONT, then the numbers: nFontRatio clamped to 1..2,
// cPrnFac at least 1, cIOAddr, cIOAdd1..cIOAdd4, cBarcode and nInterv as
// numbers. Also sets the variables that exist before the login: cUser "" and
// cTrustee 20 blanks, and cVar1..cVar3 to 0. Returns the file name used.
//
// A name that exists but is no regular file (a folder, FIFO or device), a
// file larger than kMaxSettingsFile or one that cannot be read throws
// xb::Error (EG_OPEN / EG_READ) naming the file and what is wrong with it.
// `readOnly` (commands that only read the settings): a missing file throws
// too, and nothing is written.
std::string loadSettings(std::string_view firstArg, bool readOnly = false);

// Raises report font heights (cHeight1..3) below 16 to "-16" and ticket font
// heights (cHeight4..6) below 30 to "-30", by absolute value; changes only
// the variables.
void CHKFONT();

// Switch settings count by their first character, upper case only: "Y" (or
// "1" for the two that use digits); "y" does not count.
inline bool switchIs(std::string_view value, char on) { return !value.empty() && value[0] == on; }

// The folder of the button and dialog pictures: "bitmaps\" under the table folder.
std::string bitmapFolder();

}  // namespace config

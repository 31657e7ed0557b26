#pragma once
// Starting Kalmo from the desktop's application menu: there is no command line
// to name the site's settings file, so the station asks for it once and
// remembers it in the user's configuration folder.
#include <string>

namespace app {

// Where the chosen settings file is remembered:
// $XDG_CONFIG_HOME/kalmo/settings-file (default ~/.config), one line, UTF-8.
std::string rememberedSettingsPath();

// The settings file for a start from the menu (UTF-8, absolute): the remembered
// one when it still exists and `ask` is false; otherwise the user chooses one
// in the file dialog (opened in the remembered file's folder), and the choice
// is remembered. Empty when the user cancelled.
std::string stationSettings(bool ask);

// The working folder a settings file names: its table folder ([Path] "Table"),
// which holds the main picture, the sounds and Error.log; the settings file's
// own folder when that key is missing or names no existing folder.
std::string workingFolderOf(const std::string& settingsFile);

}  // namespace app

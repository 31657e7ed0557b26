#pragma once
// Starting Kalmo from the desktop's application menu. The settings file holds
// what belongs to one workstation (scale ports, presets, stable periods,
// printer choice, fonts, work folder), so every station has its own: the
// site keeps a template (the KALMO.INI that `kalmo-admin init` writes), the
// first start of a station copies it into the user's configuration folder,
// and later starts read and write that copy only.
#include <string>

namespace app {

// The station's own settings file: $XDG_CONFIG_HOME/kalmo/kalmo.ini (default
// ~/.config/kalmo/kalmo.ini).
std::string stationSettingsPath();

// Where the site's template the copy came from is remembered:
// $XDG_CONFIG_HOME/kalmo/settings-file, one line, UTF-8.
std::string rememberedSettingsPath();

// The settings file for a start from the menu (UTF-8, absolute): the station's
// own file when it exists and `ask` is false. Otherwise it is made from the
// site's template: the remembered one (when it still exists and `ask` is
// false) or one the user chooses in the file dialog (opened in the remembered
// template's folder); the choice is remembered. Choosing anew (`ask`) replaces
// the station's file with a fresh copy and keeps the old one as kalmo.ini.bak.
// Empty when the user cancelled or the copy could not be made (said in a
// message).
std::string stationSettings(bool ask);

// The working folder a settings file names: its table folder ([Path] "Table"),
// which holds the main picture, the sounds and Error.log; the settings file's
// own folder when that key is missing or names no existing folder.
std::string workingFolderOf(const std::string& settingsFile);

}  // namespace app

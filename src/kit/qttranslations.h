#pragma once
// Qt's own texts in Thai: the standard buttons, the file, print, page set-up
// and font dialogs, the print preview and the edit menus of entry fields.
// Debian ships no Thai translation of Qt, so the program carries its own
// (translations/qt_th.ts, compiled by lrelease into qt_th.qm and installed
// into /usr/share/kalmo/translations).
#include <QString>

namespace kit {

// Loads qt_th.qm from the installed folder beside the program
// (<bin>/../share/kalmo/translations) or, in a build tree, from the build's
// translations folder, and installs it into the application. Call once after
// the QApplication is made. False when no translation was found (Qt's English
// texts stay).
bool installQtTranslations();

// The folder the translation was loaded from; empty before or without one.
QString qtTranslationsFolder();

}  // namespace kit

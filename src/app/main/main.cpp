// kalmo [SETTINGS-FILE]: the weighbridge program. The first argument names the
// settings file (default KALMO.INI in the working folder).
// kalmo --station: the start from the application menu; the station's own
// settings file (~/.config/kalmo/kalmo.ini), made on the first start from the
// site's template, which is asked for (kalmo --choose-settings: a template
// chosen anew replaces the station's file), with the working folder it names.
#include <QDir>

#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "app/station.h"
#include "errors/errordialog.h"
#include "errors/handler.h"
#include "kit/fonts.h"
#include "kit/qtmessages.h"
#include "kit/qttranslations.h"
#include "scale/reader.h"
#include "sound/sound.h"

namespace {

constexpr const char* kUsage =
    "usage: kalmo [SETTINGS-FILE]    start on the settings file (default KALMO.INI here)\n"
    "       kalmo --station          start on this user's remembered settings file\n"
    "       kalmo --choose-settings  ask for the settings file, then start\n"
    "       kalmo --help | --version\n";

// --help and --version answer on standard output before anything else runs:
// no display is needed and no file is made.
bool answeredAtOnce(int argc, char** argv) {
  if (argc != 2) return false;
  const char* a = argv[1];
  if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
    std::fputs(kUsage, stdout);
    return true;
  }
  if (!std::strcmp(a, "--version")) {
    std::printf("kalmo %s\n", KALMO_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answeredAtOnce(argc, argv)) return 0;
  app::Application application(argc, argv);
  kit::installFontSubstitutions();
  kit::installQtMessages();
  kit::installQtTranslations();  // Qt's own buttons and dialogs in Thai
  // The scale library knows nothing of the installation's sound files; the
  // weight dialog's cue plays through the program's sound cues.
  scale::setSoundCue([](int n) { sound::TSOUND(n); });
  errors::ERRORSYS();  // before anything can fail
  std::string settings = argc > 1 ? argv[1] : "";
  if (settings == "--station" || settings == "--choose-settings") {
    settings = app::stationSettings(settings == "--choose-settings");
    if (settings.empty()) return 0;  // no settings file chosen: nothing to start
    QDir::setCurrent(QString::fromStdString(app::workingFolderOf(settings)));
  }
  try {
    return app::MAIN(settings);
  } catch (const xb::Error& e) {
    // Outside the message loop nothing can be retried: the handler reports it
    // and ends the program with exit code 1.
    errors::handle(e);
    return 1;
  }
}

/*
 * Loads Qt's Thai translation at most once per run. The first call tries the folder installed
 * beside the program, then the build folder when one is compiled in. It keeps the first translator
 * that both loads and installs, and remembers its folder. Later calls return true at once.
 */
#include "kit/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace kit {

namespace {

QString& loadedFrom() {
  static QString folder;
  return folder;
}

}  // namespace

bool installQtTranslations() {
  static QTranslator* translator = nullptr;
  if (translator) return true;
  QStringList folders{QDir(QCoreApplication::applicationDirPath()).filePath("../share/kalmo/translations")};
#ifdef KALMO_QM_BUILD_DIR
  folders << QStringLiteral(KALMO_QM_BUILD_DIR);
#endif
  for (const QString& folder : folders) {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(QStringLiteral("qt_th"), folder) && QCoreApplication::installTranslator(t)) {
      translator = t;
      loadedFrom() = QDir(folder).canonicalPath();
      return true;
    }
    delete t;
  }
  return false;
}

QString qtTranslationsFolder() { return loadedFrom(); }

}  // namespace kit

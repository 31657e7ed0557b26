#include "users/passentry.h"

#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>

#include "errors/trace.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "sound/sound.h"
#include "users/login.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"
#include "xbase/workarea.h"

namespace users {

namespace {

// The welcome sound does not follow the sound setting: it greets the user once.
void playWelcomeSound() {
  const std::string path = xb::resolvePath("sounds/loop1.wav");
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return;
  if (auto pcm = sound::readWav(f.readAll())) sound::soundOutput().play(*pcm, false);
}

// Enter in the password field logs in, as "&ตกลง" does (the entry fields
// otherwise move on with Enter, and the buttons take no focus to move to).
class EnterLogsIn : public QObject {
 public:
  EnterLogsIn(QObject* field, std::function<void()> login) : QObject(field), login_(std::move(login)) {
    field->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    login_();
    return true;
  }

 private:
  std::function<void()> login_;
};

}  // namespace

bool PASSENTRY() {
  errors::Trace trace("PASSENTRY");
  // A user table this account cannot read has been reported with its cause
  // and file; a password asked for now could only be called wrong.
  if (!userTableReadable(xb::station())) {
    xb::station().closeAll();
    return false;
  }
  xb::Value code = xb::Value::text(std::string(6, ' '));
  xb::Value password = xb::Value::text(std::string(6, ' '));

  kit::Dialog dlg(kLoginTitle);
  kit::Form& f = dlg.body();
  QLabel* picture = f.bitmap(0, 0, xb::resolvePath("Bitmaps/welcome.bmp"), 0, 0, 1, 2);
  picture->setCursor(Qt::PointingHandCursor);
  kit::Get* codeField = f.labelledGet(1, "ผู้ใช้โปรแกรม", kit::Binding::of(code), "@!");
  kit::Get* passField = f.labelledGet(2, "รหัสผ่าน", kit::Binding::of(password), "!!!!!!");
  passField->setPassword(true);
  // Room for six mask characters, which are wider than letters in Thai faces.
  const int wide = QFontMetrics(passField->font()).horizontalAdvance(QString(7, QChar(0x25CF))) + 16;
  for (kit::Get* g : {codeField, passField})
    g->setMinimumWidth(std::max(wide, g->sizeHint().width()));
  codeField->setObjectName("code");
  passField->setObjectName("password");

  QPushButton* ok = dlg.addButton("&ตกลง", [&] {
    switch (checkUser(xb::station(), code.str(), password.str())) {
      case UserCheck::Ok: dlg.accept(); break;
      case UserCheck::Wrong: kit::MsgInfo(kLoginFailed, kLoginFailedCaption); break;
      case UserCheck::NoTable: dlg.reject(); break;  // OPEN has said why
    }
  });
  new EnterLogsIn(passField, [ok] { ok->click(); });
  dlg.addButton("&ยกเลิก", [&] { dlg.reject(); }, {.cancel = true});
  dlg.onInit([&] {
    sound::TSOUND(1);
    codeField->setFocus();
  });
  dlg.run();

  const bool loggedIn = !xb::publics().text("cUser").empty();
  if (loggedIn) playWelcomeSound();
  xb::station().closeAll();
  return loggedIn;
}

}  // namespace users

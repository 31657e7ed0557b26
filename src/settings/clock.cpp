// Setting the computer's clock through systemd-timedated over D-Bus. The
// service asks polkit whether the calling user may (action
// org.freedesktop.timedate1.set-time); the package's rule grants it to the
// group kalmo-clock. The program itself holds no privilege.
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include "settings/clock.h"
#include "settings/dtset.h"

namespace settings {

ClockResult setClockOn(const QDBusConnection& bus, int64_t usecUtc) {
  if (!bus.isConnected()) return ClockResult::NoService;
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", "SetTime");
  // usec_utc, relative, interactive: an absolute time, and no password
  // prompt (the operator's group decides, not whoever is at hand).
  call << qlonglong(usecUtc) << false << false;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
  if (reply.type() == QDBusMessage::ReplyMessage) return ClockResult::Set;
  const QString name = reply.errorName();
  if (name == "org.freedesktop.DBus.Error.AccessDenied" ||
      name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
      name == "org.freedesktop.PolicyKit1.Error.NotAuthorized")
    return ClockResult::NoRight;
  if (name == "org.freedesktop.timedate1.AutomaticTimeSyncEnabled") return ClockResult::AutoSync;
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NoReply" ||
      name == "org.freedesktop.DBus.Error.NoServer" || name == "org.freedesktop.DBus.Error.Disconnected" ||
      name == "org.freedesktop.DBus.Error.Timeout" || name == "org.freedesktop.DBus.Error.TimedOut" ||
      name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownMethod" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return ClockResult::NoService;
  return ClockResult::Refused;
}

ClockResult setClock(int64_t usecUtc) { return setClockOn(QDBusConnection::systemBus(), usecUtc); }

}  // namespace settings

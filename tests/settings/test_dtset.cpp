// Setting the computer's date and time. The clock of this machine is never
// changed: the dialog's path runs against a recording setter, and the D-Bus
// call runs against a stand-in for the time service on a private bus.
#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <QThread>
#include <QTime>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/prompts.h"
#include "settings/clock.h"
#include "settings/dtset.h"
#include "users/rights.h"
#include "xbase/publics.h"
#include "xbase/date.h"

namespace {

// Installs a setter that records its calls and answers `result`.
class RecordingSetter {
 public:
  explicit RecordingSetter(settings::ClockResult result) {
    previous_ = settings::setClockSetter([this, result](int64_t usec) {
      calls.push_back(usec);
      return result;
    });
  }
  ~RecordingSetter() { settings::setClockSetter(previous_); }
  std::vector<int64_t> calls;

 private:
  settings::ClockSetter previous_;
};

int64_t usecAt(xb::Date d, const QTime& t) {
  int y, m, dd;
  xb::dateToYmd(d, y, m, dd);
  return int64_t(QDateTime(QDate(y, m, dd), t).toMSecsSinceEpoch()) * 1000;
}

}  // namespace

TEST(DtSet, DateAndTimeAreSetAndRefusalsAreExplained) {
  using R = settings::ClockResult;
  xb::publics().setText("cTrustee", users::allRights());
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
  const xb::Date today = xb::today();
  const xb::Date later = xb::dateFromYmd(2031, 2, 28);
  struct Case {
    std::optional<xb::Date> day;     // nullopt: the calendar closed without a choice
    std::optional<std::string> time; // nullopt: the time entry cancelled; "=": left as offered
    R result;                        // what the service answers
    std::optional<QTime> setAt;      // the time of day set; nullopt: no call
    bool runningTime;                // the running time of day was set (time left as offered)
    const char* told;                // nullptr: nothing
  } cases[] = {
      {std::nullopt, "=", R::Set, std::nullopt, false, nullptr},        // nothing changed
      {today, "=", R::Set, std::nullopt, false, nullptr},
      {later, std::nullopt, R::Set, std::nullopt, false, nullptr},      // time cancelled
      {later, "=", R::Set, QTime(), true, nullptr},                    // the date alone
      {later, "07:30:15", R::Set, QTime(7, 30, 15), false, nullptr},
      {today, "23:59:59", R::Set, QTime(23, 59, 59), false, nullptr},  // the time alone
      {today, "24:00:00", R::Set, std::nullopt, false, settings::kTimeInvalid},
      {today, "12:60:00", R::Set, std::nullopt, false, settings::kTimeInvalid},
      {later, "07:30:15", R::NoRight, QTime(7, 30, 15), false, settings::kDateNoRight},
      {later, "07:30:15", R::AutoSync, QTime(7, 30, 15), false, settings::kDateAutoSync},
      {later, "07:30:15", R::NoService, QTime(7, 30, 15), false, settings::kDateNoService},
      {later, "07:30:15", R::Refused, QTime(7, 30, 15), false, settings::kDateRefused},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    RecordingSetter setter(c.result);
    msgs.clear();
    prompts.answerDate(c.day);
    const int64_t before = usecAt(c.day.value_or(today), QTime::currentTime());
    if (!c.time) {
      prompts.answerGet(std::nullopt);
    } else if (*c.time == "=") {
      // Left as offered: answered after the dialog has offered it.
      prompts.answerGet(xb::Value::text(QTime::currentTime().toString("HH:mm:ss").toStdString()));
    } else {
      prompts.answerGet(xb::Value::text(*c.time));
    }
    settings::DTSET();
    const int64_t after = usecAt(c.day.value_or(today), QTime::currentTime());
    const auto& asked = prompts.asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2].kind, 'D');
    EXPECT_EQ(asked[asked.size() - 2].value.dateValue(), today);  // started on today
    EXPECT_EQ(asked.back().kind, 'G');
    EXPECT_EQ(asked.back().picture, "99:99:99");
    ASSERT_EQ(setter.calls.size(), c.setAt ? 1u : 0u);
    if (c.setAt && c.runningTime) {
      // Within the second the "=" answer was read in and the call.
      EXPECT_GE(setter.calls[0], before - 2'000'000);
      EXPECT_LE(setter.calls[0], after + 1'000'000);
    } else if (c.setAt) {
      EXPECT_EQ(setter.calls[0], usecAt(*c.day, *c.setAt));
    }
    if (c.told) {
      ASSERT_EQ(msgs.shown().size(), 1u);
      EXPECT_EQ(msgs.shown()[0].kind, kit::ScriptedMessages::Kind::Alert);
      EXPECT_EQ(msgs.shown()[0].text, c.told);
      EXPECT_EQ(msgs.shown()[0].caption, settings::kDateCaption);
    } else {
      EXPECT_TRUE(msgs.shown().empty());
    }
  }
}

namespace {

// A stand-in for systemd-timedated: SetTime answers as told and records what
// it was asked. It lives in a thread of its own with its own connection, so
// the blocking call of the code under test is served while it waits.
class FakeTimedated : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")

 public:
  std::atomic<qlonglong> lastUsec{0};
  std::atomic<bool> lastRelative{true}, lastInteractive{true};
  QString error;  // empty: success; set before the call

 public slots:
  void SetTime(qlonglong usec, bool relative, bool interactive) {
    lastUsec = usec;
    lastRelative = relative;
    lastInteractive = interactive;
    if (!error.isEmpty()) sendErrorReply(error, "refused by the stand-in");
  }
};

class ServiceThread : public QThread {
 public:
  ServiceThread(QString address) : address_(std::move(address)) {}
  FakeTimedated* service = nullptr;
  std::atomic<bool> ready{false}, ok{false};

 protected:
  void run() override {
    FakeTimedated fake;
    service = &fake;
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address_, "timedated-standin");
      ok = bus.isConnected() && bus.registerService("org.freedesktop.timedate1") &&
           bus.registerObject("/org/freedesktop/timedate1", &fake, QDBusConnection::ExportAllSlots);
    }
    ready = true;
    exec();
    QDBusConnection::disconnectFromBus("timedated-standin");
    service = nullptr;
  }

 private:
  QString address_;
};

// A private message bus for this test, stopped at the end.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon_.waitForStarted(5000)) return;
    while (address_.isEmpty() && daemon_.waitForReadyRead(5000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

}  // namespace

TEST(DtSet, ClockIsSetThroughTheTimeServiceAndItsRefusalsAreTold) {
  xb::publics().setText("cTrustee", users::allRights());
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon here";
  QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "dtset-client");
  ASSERT_TRUE(client.isConnected());

  // No service on the bus yet: told as a missing service, not as a refusal.
  EXPECT_EQ(settings::setClockOn(client, 1), settings::ClockResult::NoService);

  ServiceThread thread(bus.address());
  thread.start();
  while (!thread.ready) QThread::msleep(5);
  ASSERT_TRUE(thread.ok);
  FakeTimedated& fake = *thread.service;

  using R = settings::ClockResult;
  const struct {
    const char* error;
    R expected;
  } cases[] = {
      {"", R::Set},
      {"org.freedesktop.DBus.Error.AccessDenied", R::NoRight},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", R::NoRight},
      {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled", R::AutoSync},
      {"org.freedesktop.DBus.Error.InvalidArgs", R::Refused},
  };
  const int64_t when = int64_t(QDateTime(QDate(2031, 2, 28), QTime(7, 30, 15)).toMSecsSinceEpoch()) * 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    fake.error = QString::fromUtf8(c.error);
    fake.lastUsec = 0;
    EXPECT_EQ(settings::setClockOn(client, when), c.expected);
    EXPECT_EQ(fake.lastUsec.load(), when);
    EXPECT_FALSE(fake.lastRelative.load());     // an absolute time
    EXPECT_FALSE(fake.lastInteractive.load());  // no password prompt: the group decides
  }

  // The whole dialog against the stand-in: a user without the right is told so.
  fake.error = "org.freedesktop.DBus.Error.AccessDenied";
  const settings::ClockSetter previous =
      settings::setClockSetter([&](int64_t usec) { return settings::setClockOn(client, usec); });
  kit::ScriptedMessages msgs;
  kit::ScriptedPrompts prompts;
  prompts.answerDate(xb::dateFromYmd(2031, 2, 28));
  prompts.answerGet(xb::Value::text("07:30:15"));
  settings::DTSET();
  settings::setClockSetter(previous);
  EXPECT_EQ(fake.lastUsec.load(), when);
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].text, settings::kDateNoRight);

  thread.quit();
  thread.wait();
  QDBusConnection::disconnectFromBus("dtset-client");
}

#include "test_dtset.moc"

/*
 * Lets a user holding the date right pick a date and a time of day and sets the computer clock to
 * them. The clock is set through a replaceable ClockSetter, or setClock when none is installed.
 * The date comes from the calendar; a blank choice means today. The time is typed over the offered
 * current time, so the step that does nothing is keeping both today and the offered text. Every
 * failure is reported in one message box, and the clock is not touched.
 */
#include "settings/dtset.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <string>

#include "kit/messages.h"
#include "kit/prompts.h"
#include "settings/rights.h"
#include "users/rights.h"
#include "xbase/date.h"
#include "xbase/value.h"

namespace settings {

namespace {

ClockSetter& setter() {
  static ClockSetter s;
  return s;
}

// "HH:MM:SS" as the entry holds it; an invalid QTime when it is no time.
QTime parseTime(const std::string& text) {
  // Only exactly eight characters with colons at positions 2 and 5 are accepted; "7:05:00" is
  // rejected.
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return {};
  auto two = [&](size_t at) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  const int h = two(0), m = two(3), s = two(6);
  if (h < 0 || m < 0 || s < 0) return {};
  // Each part is two digits, so 24:00:00 or 12:60:00 reaches QTime and is invalid there.
  return QTime(h, m, s);  // invalid beyond 23:59:59
}

const char* explain(ClockResult r) {
  switch (r) {
    case ClockResult::NoRight: return kDateNoRight;
    case ClockResult::AutoSync: return kDateAutoSync;
    case ClockResult::NoService: return kDateNoService;
    // Refused and anything unlisted share the refusal text.
    default: return kDateRefused;
  }
}

}  // namespace

// The previous setter is returned so the caller can put it back.
ClockSetter setClockSetter(ClockSetter s) {
  ClockSetter previous = std::move(setter());
  setter() = std::move(s);
  return previous;
}

void DTSET() {
  if (!users::refuseUnless(kDateRight)) return;
  const xb::Date today = xb::today();
  const xb::Date chosen = kit::MsgDate(today);
  const xb::Date day = chosen.blank() ? today : chosen;

  const std::string offered = QTime::currentTime().toString("HH:mm:ss").toStdString();
  xb::Value time = xb::Value::text(offered);
  if (!kit::MsgGet(kDateCaption, kTimePrompt, time, "99:99:99")) return;
  const std::string typed = time.str();
  const bool timeKept = typed == offered;
  // The typed text is compared with the offered text, so retyping the same time also counts as
  // keeping it.
  if (day == today && timeKept) return;

  QTime at;
  if (!timeKept) {
    at = parseTime(typed);
    if (!at.isValid()) {
      kit::MsgAlert(kTimeInvalid, kDateCaption);
      return;
    }
  }
  int y, m, d;
  xb::dateToYmd(day, y, m, d);
  // A time left as offered is the running time of day, read now: the entry
  // may have stood open for a while.
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime when(QDate(y, m, d), timeKept ? now.time() : at);
  if (!when.isValid()) {
    kit::MsgAlert(kDateRefused, kDateCaption);
    return;
  }
  // The local date and time are converted to milliseconds since the epoch in UTC, then to the
  // microseconds SetTime takes.
  const int64_t usec = int64_t(when.toMSecsSinceEpoch()) * 1000;
  const ClockResult r = setter() ? setter()(usec) : setClock(usec);
  if (r != ClockResult::Set) kit::MsgAlert(explain(r), kDateCaption);
}

}  // namespace settings

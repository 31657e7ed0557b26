#pragma once
// The computer's date and time.
#include <cstdint>
#include <functional>

namespace settings {

// DTSET: the calendar on today's date, then the time of day (HH:MM:SS, the
// current time offered). The date and time confirmed become the computer's
// clock, set through the system's time service (systemd-timedated), which
// lets members of the group kalmo-clock do it (the package's polkit rule); no
// privilege is needed by the program itself. A time left as offered keeps the
// running time of day. Nothing changes when today and the offered time are
// kept, when the time entry is cancelled or when the time is not a valid one;
// when the service refuses, the user is told why in Thai and the clock stays
// as it was.
void DTSET();

// What became of a request to set the clock.
enum class ClockResult {
  Set,        // the clock was set
  NoRight,    // this user may not set the clock
  AutoSync,   // the clock follows the network (NTP) and is not set by hand
  Refused,    // the service did not accept the time
  NoService,  // no time service answered
};

// Sets the clock to `usecUtc` (microseconds since 1970-01-01 UTC) through
// org.freedesktop.timedate1 SetTime on the system bus, without asking the user
// for a password (the polkit rule decides).
ClockResult setClock(int64_t usecUtc);

// The texts of DTSET (UTF-8).
inline constexpr const char* kDateCaption = "ตั้งวันที่และเวลาของระบบ";
inline constexpr const char* kTimePrompt = "เวลา (ชั่วโมง:นาที:วินาที)";
inline constexpr const char* kTimeInvalid = "เวลาไม่ถูกต้อง วันที่และเวลาของเครื่องยังคงเดิม";
inline constexpr const char* kDateNoRight =
    "ไม่สามารถเปลี่ยนวันที่และเวลาของเครื่องได้ เนื่องจากผู้ใช้นี้ไม่มีสิทธิ์ตั้งนาฬิกาของเครื่อง\n"
    "(ผู้ดูแลระบบให้สิทธิ์ได้โดยเพิ่มผู้ใช้เข้ากลุ่ม kalmo-clock)\n"
    "วันที่และเวลาของเครื่องยังคงเดิม";
inline constexpr const char* kDateAutoSync =
    "เครื่องนี้ตั้งเวลาอัตโนมัติจากเครือข่าย (NTP) จึงเปลี่ยนวันที่และเวลาเองไม่ได้\n"
    "วันที่และเวลาของเครื่องยังคงเดิม";
inline constexpr const char* kDateNoService =
    "ไม่พบบริการตั้งเวลาของระบบ (systemd-timedated)\nวันที่และเวลาของเครื่องยังคงเดิม";
inline constexpr const char* kDateRefused =
    "ระบบไม่ยอมรับวันที่และเวลานี้ วันที่และเวลาของเครื่องยังคงเดิม";

// How DTSET sets the clock: setClock unless a test installs another. An empty
// function restores setClock.
using ClockSetter = std::function<ClockResult(int64_t usecUtc)>;
ClockSetter setClockSetter(ClockSetter setter);

}  // namespace settings

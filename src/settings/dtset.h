#pragma once
// The computer's date.
#include <functional>

namespace settings {

// DTSET: the calendar on today's date; the day chosen becomes the computer's
// date, the time of day unchanged. Closing the calendar without a choice (or
// choosing today) changes nothing. Setting the clock needs the administrator's
// privilege: when the system refuses, the user is told in Thai and the date
// stays as it was.
void DTSET();

// The refusal messages of DTSET (UTF-8).
inline constexpr const char* kDateCaption = "ตั้งวันที่ของระบบ";
inline constexpr const char* kDateNoRight =
    "ไม่สามารถเปลี่ยนวันที่ของเครื่องได้ เนื่องจากโปรแกรมไม่มีสิทธิ์ผู้ดูแลระบบ\n"
    "วันที่ของเครื่องยังคงเดิม";
inline constexpr const char* kDateRefused =
    "ระบบไม่ยอมรับวันที่นี้ วันที่ของเครื่องยังคงเดิม";

// How DTSET sets the clock: xb::setSystemDate unless a test installs another
// (returning 0 or an errno). An empty function restores the platform's.
using DateSetter = std::function<int(int year, int month, int day)>;
DateSetter setDateSetter(DateSetter setter);

}  // namespace settings

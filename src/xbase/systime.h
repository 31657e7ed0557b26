#pragma once
// The platform layer's setting of the system clock.

namespace xb {

// Sets the system clock to day/month/year (local time), keeping the time of
// day. Needs the privilege to set the clock (root or CAP_SYS_TIME): returns 0
// when the clock was set, else the errno of the refusal (EPERM without the
// privilege, EINVAL for a date the clock cannot hold); nothing changes then.
int setSystemDate(int year, int month, int day);

}  // namespace xb

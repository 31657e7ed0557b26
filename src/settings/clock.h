#pragma once
// setClock on a chosen bus: tests talk to a stand-in for the time service on
// a private bus of their own.
#include <cstdint>

#include "settings/dtset.h"

class QDBusConnection;

namespace settings {

ClockResult setClockOn(const QDBusConnection& bus, int64_t usecUtc);

}  // namespace settings

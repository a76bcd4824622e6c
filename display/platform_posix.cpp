// platform_posix.cpp - clocks and sleeping on a POSIX machine.
#include <time.h>

#include "host_internal.h"

namespace host {

// Counts from an unspecified start, so only differences between readings mean anything.
long long platform_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Local time since midnight, so it falls back to 0 each day; 01:00:02 gives 3602 s in ns.
long long platform_time_of_day_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000000LL + ts.tv_nsec;
}

// Split because nanosleep rejects tv_nsec of a full second: 1500000000 becomes 1 s and 500000000
// ns.
void platform_sleep_ns(long long ns) {
  if (ns <= 0) return;
  timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  nanosleep(&ts, nullptr);
}

void platform_yield() {}

}  // namespace host

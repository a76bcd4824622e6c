// platform_web.cpp - clocks and sleeping in the browser (emscripten, Asyncify).
//
// A program's blocking loop runs on the page's only thread, so every sleep
// hands the thread back to the browser through emscripten_sleep, which the
// Asyncify build turns into a return to the event loop and a resumption from
// a timer. The page draws the latest finished picture on its own animation
// frames (window_web.cpp), so the program's timing never waits for them.
//
// Two clocks, chosen by the page (Module.vgafxVirtualClock, the ?headless=1
// parameter):
//   program  - the page's program time (Module.vgafxProgramMs): real time
//              scaled by the visitor's speed, standing still while paused or
//              while the tab is hidden. Sleeps wait for it.
//   virtual  - the host's own virtual clock, as in a native headless run
//              (platform_virtual_clock tells the host to keep it), so the
//              frames are those of a native headless run. The program then
//              runs as fast as it can; each yield of the host hands the
//              thread to the browser when some milliseconds of real time have
//              passed, so that the page stays alive and shows the frames.
// While paused, every sleep and yield waits until the page resumes.
//
// The browser wakes a sleeping program no sooner than its timer allows (a
// chain of timers is held to about 4 ms apart), so at high speeds a frame's
// sleep is shorter than the timer can give. What a wake overshoots is kept
// as a lead: the host sees program time that much behind the page's, and the
// sleeps that follow are taken out of the lead at once, so that several
// frames run in one wake and the frame rate is the speed's. The lead is
// bounded, so a long stall is not made up in a burst.
#include <emscripten.h>
#include <time.h>

#include "platform.h"

namespace host {

namespace {

EM_JS(int, web_virtual_clock_wanted, (), { return Module["vgafxVirtualClock"] ? 1 : 0; });
EM_JS(double, web_program_ms, (),
      { return Module["vgafxProgramMs"] ? Module["vgafxProgramMs"]() : performance.now(); });
EM_JS(double, web_speed, (), {
  var s = Module["vgafxSpeed"] ? Module["vgafxSpeed"]() : 1;
  return s > 0 ? s : 1;
});
EM_JS(int, web_is_paused, (), { return Module["vgafxPaused"] && Module["vgafxPaused"]() ? 1 : 0; });

constexpr long long kNsPerMs = 1000000LL;
constexpr double kYieldEveryMs = 10.0;    // real time between yields on the virtual clock
constexpr unsigned kPausedPollMs = 30;    // how often a paused program looks for the resume
constexpr double kMostLeadRealMs = 20.0;  // the lead kept, in real time

bool g_chosen = false;
bool g_virtual = false;
double g_last_yield_ms = 0;
long long g_lead_ns = 0;  // program time the host's view is behind the page's

void choose_clock() {
  if (g_chosen) return;
  g_chosen = true;
  g_virtual = web_virtual_clock_wanted() != 0;
  g_last_yield_ms = emscripten_get_now();
}

// Holds the program while the page is paused; true when it had to wait.
bool wait_while_paused() {
  if (!web_is_paused()) return false;
  while (web_is_paused()) emscripten_sleep(kPausedPollMs);
  g_last_yield_ms = emscripten_get_now();
  g_lead_ns = 0;  // the wait is no overshoot to make up
  return true;
}

// On the virtual clock the thread goes back to the browser only when some
// real time has passed, so that frames run flat out yet the page lives.
void yield_if_due() {
  if (wait_while_paused()) return;
  double now = emscripten_get_now();
  if (now - g_last_yield_ms < kYieldEveryMs) return;
  emscripten_sleep(0);
  g_last_yield_ms = emscripten_get_now();
}

}  // namespace

bool platform_virtual_clock() {
  choose_clock();
  return g_virtual;
}

namespace {
long long page_program_ns() { return static_cast<long long>(web_program_ms() * 1e6); }
}  // namespace

long long platform_monotonic_ns() { return page_program_ns() - g_lead_ns; }

long long platform_time_of_day_ns() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000000000LL + ts.tv_nsec;
}

void platform_sleep_ns(long long ns) {
  choose_clock();
  if (ns <= 0) return;
  if (g_virtual) {  // the host keeps virtual time itself
    yield_if_due();
    return;
  }
  if (wait_while_paused()) return;  // the host looks at the clock again
  if (ns <= g_lead_ns) {            // slept already, in the last wake's overshoot
    g_lead_ns -= ns;
    return;
  }
  // Program time runs at the visitor's speed: a sleep of ns program time is
  // ns / speed of real time. Whole milliseconds, rounded up: the host sleeps
  // in a loop until its target time, so rounding down would spin on
  // zero-length sleeps.
  double speed = web_speed();
  long long target = platform_monotonic_ns() + ns;
  double real_ms = static_cast<double>(ns - g_lead_ns) / kNsPerMs / speed;
  unsigned ms = static_cast<unsigned>(real_ms);
  if (ms < real_ms) ++ms;
  g_lead_ns = 0;
  emscripten_sleep(ms);
  if (web_is_paused()) return;
  long long most = static_cast<long long>(kMostLeadRealMs * kNsPerMs * speed);
  long long over = page_program_ns() - target;
  g_lead_ns = over <= 0 ? 0 : over < most ? over : most;
}

void platform_yield() {
  choose_clock();
  if (g_virtual) {
    yield_if_due();
    return;
  }
  if (!wait_while_paused()) emscripten_sleep(0);
}

}  // namespace host

// platform.h - the machine under the host's clocks: time, sleep, the open
// line of the terminal and the signals. platform_posix.cpp natively,
// platform_web.cpp in the browser.
#pragma once

namespace host {

long long platform_monotonic_ns();
long long platform_time_of_day_ns();   // local time of day now
void platform_sleep_ns(long long ns);  // sleeps; on the web it yields to the browser
void platform_yield();                 // lets the browser run; nothing natively
#ifdef __EMSCRIPTEN__
bool platform_virtual_clock();  // the page shows the frames of a headless run
#else
inline bool platform_virtual_clock() { return false; }  // virtual exactly when headless
#endif

// Where standard output and standard error reach the same place and the
// program's text left its line open, a newline on standard error, so that
// what comes next starts a line. Every write to standard error does this
// first; the host calls it at exit, for whatever prints after the program.
void end_open_line();

// Signals: SIGINT and SIGTERM are noted (signal_pending returns the number
// until exit; a second one, or two seconds without a host call, ends the
// program at once with the terminal restored); SIGUSR1 asks for Esc.
// SIGHUP counts as SIGTERM; SIGPIPE is ignored, so a broken standard output
// ends printing, not the program. signals_finishing is called as the exit
// path starts to finish the recordings: from then on further signals wait
// for it, bounded by a fresh two seconds when a signal is what ends the run.
void signals_install();
int signal_pending();
bool esc_request_take();  // true once per SIGUSR1
void signals_finishing();

}  // namespace host

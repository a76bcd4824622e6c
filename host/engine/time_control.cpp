// time_control.cpp - pause, single steps and speed over the program clock,
// and the frame and speed figures of the status line.
//
// Pausing lets the program run on to its next frame boundary, where it is
// held, its frame on the screen, and program time stands still. A step lets
// it run to the next frame boundary and holds it there again, so each step
// shows exactly the next frame; a held step key repeats at kStepRepeatNs
// after kStepDelayNs.
#include "time_control.h"

#include "platform.h"
#include "program_clock.h"

namespace host {

namespace {

constexpr long long kNsPerMs = 1000000LL;
constexpr long long kStepDelayNs = 400 * kNsPerMs;
constexpr long long kStepRepeatNs = 125 * kNsPerMs;  // eight frames a second

ProgramClock g_clock;
bool g_paused = false;    // as the user sees it: also true on the way to the hold and during a step
bool g_stepping = false;  // a step is on its way to poll g_step_target
long g_step_target = 0;
bool g_step_held = false;
long long g_next_repeat = 0;
long g_last_poll = 0;

RateMeter g_figures;

long long real_now() { return platform_monotonic_ns(); }

void restart_sample() {
  long long real = real_now();
  g_figures.restart(real, g_clock.now(real), g_last_poll);
}

void update_figures() {
  if (g_paused) return;
  long long real = real_now();
  if (g_figures.due(real)) g_figures.take(real, g_clock.now(real), g_last_poll);
}

void start_step() {
  g_stepping = true;
  g_step_target = g_last_poll + 1;
  g_clock.set_paused(false, real_now());
}

// The program is held at its next frame boundary.
void pause_at_next_frame() {
  g_paused = true;
  g_stepping = false;
}

}  // namespace

long long g_real_start = 0;

void time_control_start() {
  g_real_start = real_now();
  g_clock.start(g_real_start);
  restart_sample();
}

void time_control_continue_from(long long program_ns) {
  g_clock.continue_from(program_ns, real_now());
  restart_sample();
}

long long program_time_ns() { return g_clock.now(real_now()); }

long long real_ns_since_start() { return real_now() - g_real_start; }

long long real_ns_until(long long program_target) { return g_clock.real_ns_until(program_target, real_now()); }

void program_waits_for(long long program_target) { g_clock.waiting_for(program_target); }
void program_waited(long long program_target) { g_clock.waited(program_target); }

void frame_passed(long poll, bool waited) {
  g_last_poll = poll;
  if (!waited) g_clock.frame_without_wait(real_now());
  update_figures();
}

bool holds_at_frame_boundary(long poll) {
  if (!g_paused) return false;
  if (g_stepping) {
    if (poll < g_step_target) return false;
    g_stepping = false;
  }
  if (g_step_held && real_now() >= g_next_repeat) {
    g_next_repeat += kStepRepeatNs;
    start_step();
    return false;
  }
  g_clock.set_paused(true, real_now());
  return true;
}

int hold_wait_ms() {
  if (!g_step_held) return 100;
  long long left = (g_next_repeat - real_now()) / kNsPerMs;
  return left < 1 ? 1 : left > 100 ? 100 : static_cast<int>(left);
}

void toggle_pause() {
  if (!g_paused) {
    pause_at_next_frame();
    return;
  }
  g_paused = false;
  g_stepping = false;
  g_clock.set_paused(false, real_now());
  restart_sample();
}

void step_key(bool down) {
  if (!down) {
    g_step_held = false;
    return;
  }
  g_step_held = true;
  g_next_repeat = real_now() + kStepDelayNs;
  if (!g_paused) {
    pause_at_next_frame();  // the first press stops a running program
  } else if (!g_stepping) {
    start_step();
  }
}

void change_speed(int steps) {
  g_clock.set_speed(g_clock.speed_exponent() + steps, real_now());
  restart_sample();
}

void normal_speed() { change_speed(-g_clock.speed_exponent()); }

void time_control_resume_at(long long program_ns, long poll) {
  g_clock.resume_at(program_ns, real_now());
  g_paused = g_stepping = g_step_held = false;
  g_last_poll = poll;
  restart_sample();
}

TimeStatus time_status() {
  update_figures();
  TimeStatus s;
  s.frame = g_last_poll;
  s.program_ns = program_time_ns();
  s.speed_exponent = g_clock.speed_exponent();
  s.speed_reached = g_figures.reached();
  s.fps = g_figures.fps();
  s.paused = g_paused;
  return s;
}

}  // namespace host

// viewer_host.cpp - the host services of the window code, as the viewer
// provides them (viewer_host.h). The window code is the programs' own
// (window_sdl.cpp): what it calls for a key, the viewer passes to the engine.
#include "viewer_host.h"

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "display.h"
#include "run.h"
#include "window_input.h"
#include "window_backend.h"
#include "platform.h"
#include "recording.h"
#include "settings.h"

namespace viewer {

EngineProcess* g_engine = nullptr;
Figures g_figures;
host::ShownView g_view{};
std::string g_program = "vgafx";

namespace {
bool g_dismissed = false;
bool g_close_wanted = false;

bool engine_runs() { return g_engine && g_engine->running(); }

void send(host::EngineMessage type, int value = 0) {
  if (engine_runs()) g_engine->send(type, value);
}
}  // namespace

host::Settings& viewer_settings() {
  static host::Settings s = [] {
    host::ParsedSettings parsed = host::parse_settings(std::getenv);
    if (!parsed.ok) {
      std::fputs(host::settings_error_line(parsed.error).c_str(), stderr);
      std::exit(2);
    }
    return parsed.settings;
  }();
  return s;
}

bool g_in_show = false;
namespace {
std::string g_show_step;
}

std::string take_show_step() {
  std::string step;
  step.swap(g_show_step);
  return step;
}

void show_step(const char* word) {
  g_show_step = word;
  send(host::EngineMessage::kClose);
}

bool take_dismissed() {
  bool d = g_dismissed;
  g_dismissed = false;
  return d;
}

bool close_wanted() { return g_close_wanted; }

}  // namespace viewer

namespace host {

using viewer::send;
using EM = EngineMessage;

Display g_display;

const Settings& settings() { return viewer::viewer_settings(); }

const char* program_name() { return viewer::g_program.c_str(); }

void queue_key(int code) {
  if (viewer::engine_runs()) send(EM::kKey, code);
}
void queue_key_pair(int scan_code) { send(EM::kKeyPair, scan_code); }
void set_esc_pressed() {
  if (viewer::engine_runs()) send(EM::kEscDown);
  else viewer::g_dismissed = true;
}
void set_esc_released() { send(EM::kEscUp); }
void window_clicked() {
  if (!viewer::engine_runs()) viewer::g_dismissed = true;
}
void window_close_requested() {
  if (viewer::engine_runs()) send(EM::kClose);
  else viewer::g_close_wanted = true;
}
void toggle_pause() { send(EM::kPause); }
void step_key(bool down) { send(EM::kStep, down ? 1 : 0); }
void change_speed(int steps) { send(EM::kSpeed, steps); }
void normal_speed() { send(EM::kNormalSpeed); }
// F12, F9 and Ctrl+R are the viewer's own: it records what it is shown (recording.h).
void save_screenshot() { viewer::g_recording.screenshot(g_display, viewer::g_figures.time.frame); }
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h) { return sdl_window_picture_pixels(pixels, w, h); }
void toggle_window_recording() { viewer::g_recording.toggle(); }
void save_instant_replay() { viewer::g_recording.save_replay(); }
void timeline_frames(int n) { send(EM::kTimelineStep, n); }
void timeline_seconds(int n) { send(EM::kTimelineSecond, n); }
void timeline_edge(bool oldest) { send(oldest ? EM::kTimelineOldest : EM::kTimelineNewest); }
void show_control(const char* word) {
  if (viewer::g_in_show) return viewer::show_step(word);
  send(word[0] == 'n' ? EM::kShowNext : EM::kShowPrevious);
}

// The views are the program's: the keys go to it, and what it drew comes
// back with its frames.
void view_next() { send(EM::kViewNext); }
void view_beside() { send(EM::kViewBeside); }
void view_probe(int x, int y) {
  static int asked = -2;
  const int point = x < 0 || y < 0 ? -1 : x * 65536 + y;
  if (point == asked) return;
  asked = point;
  send(EM::kViewProbe, point);
}
const ShownView& shown_view() { return viewer::g_view; }

TimeStatus time_status() { return viewer::g_figures.time; }
// The viewer's own recording, or the program's (--record).
bool recording_on() { return viewer::g_recording.on() || viewer::g_figures.recording_on; }
bool encoder_behind() { return viewer::g_recording.behind() || viewer::g_figures.encoder_behind; }

// The status line counts the show's seconds from the program's start; the
// figures carry the program's own time, the nearest the viewer has.
long long real_ns_since_start() { return viewer::g_figures.time.program_ns; }

// The X server went away: nothing can be shown any more.
void display_lost() {
  if (viewer::g_engine) viewer::g_engine->signal(SIGTERM);
  viewer::g_recording.program_ended();
  viewer::g_recording.finish(true);
  std::fflush(stdout);
  std::fputs("vgafx: the display was lost\n", stderr);
  _exit(kDisplayLostStatus);
}

void platform_sleep_ns(long long ns) {
  timespec t{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  while (nanosleep(&t, &t) != 0) {
  }
}

}  // namespace host

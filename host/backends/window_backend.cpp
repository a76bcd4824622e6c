// window_backend.cpp - the window calls of the host, sent to the backend the
// settings choose: headless (VGAFX_HEADLESS), a viewer's (the program runs
// as its engine, VGAFX_ENGINE) or the program's own SDL window.
#include "display.h"
#include "window_backend.h"
#include "run.h"
#include "terminal.h"

namespace host {

namespace {

// An engine has no window of its own: the viewer's size and look are not known here.
bool no_picture(std::vector<uint32_t>&, int*, int*) { return false; }

// The forwarders below test frame_shown, boundary, ending, session_copied and reached_cut before
// calling them, so those may be nullptr; the other entries are called untested and must be filled.
const WindowBackend kSdlBackend = {.start = terminal_take,
                                   .open = sdl_window_open,
                                   .close = sdl_window_close,
                                   .is_open = sdl_window_is_open,
                                   .show = sdl_window_show,
                                   .pump_events = sdl_window_pump_events,
                                   .wait_events = sdl_window_wait_events,
                                   .frame_shown = nullptr,
                                   .shutdown = sdl_window_shutdown,
                                   .picture = sdl_window_picture_pixels,
                                   .boundary = nullptr,
                                   .ending = nullptr,
                                   .session_copied = nullptr,
                                   .reached_cut = nullptr,
                                   .live = true};
// With no_picture here, window_picture returns false under a viewer and leaves its arguments
// untouched.
const WindowBackend kEngineBackend = {.start = terminal_take,
                                      .open = engine_window_open,
                                      .close = engine_window_close,
                                      .is_open = engine_window_is_open,
                                      .show = engine_window_show,
                                      .pump_events = engine_window_pump_events,
                                      .wait_events = engine_window_wait_events,
                                      .frame_shown = nullptr,
                                      .shutdown = engine_window_shutdown,
                                      .picture = no_picture,
                                      .boundary = engine_window_boundary,
                                      .ending = engine_window_ending,
                                      .session_copied = engine_window_session_copied,
                                      .reached_cut = engine_window_reached_cut,
                                      .live = true};

// Overrides the choice in chosen() without altering it, so clearing it brings back the same
// backend.
bool g_unshown = false;

const WindowBackend& chosen() {
  // Initialised on the first call and fixed from then on, so the settings must be complete before
  // any window call. Headless is tested first and wins even when an engine socket is set; a
  // descriptor of 0 still means the engine, -1 falls through to SDL.
  static const WindowBackend& backend = settings().headless                ? kHeadlessBackend
                                        : settings().engine_socket_fd >= 0 ? kEngineBackend
                                                                           : kSdlBackend;
  return g_unshown ? kHeadlessBackend : backend;
}

// A continued run catching up: what it makes is not shown (the run it
// continues still is).
bool g_catching_up = false;

}  // namespace

// Only redirects later calls: the real backend is neither closed nor told, and its window stays as
// it was.
void window_unshown(bool unshown) { g_unshown = unshown; }

void window_start() { chosen().start(); }
bool window_live() { return chosen().live && !g_catching_up; }
bool window_open(DisplayKind kind) { return chosen().open(kind); }
// Dropped while catching up, although window_open still goes through, so window_is_open may report
// a display the program has already closed.
void window_close() {
  if (!g_catching_up) chosen().close();
}
bool window_is_open() { return chosen().is_open(); }
void window_show() {
  if (!g_catching_up) chosen().show();
}
void window_pump_events() { chosen().pump_events(); }
void window_wait_events(int timeout_ms) { chosen().wait_events(timeout_ms); }
void window_frame_shown(long frame) {
  if (chosen().frame_shown && !g_catching_up) chosen().frame_shown(frame);
}
// Asks the backend's own live flag, not window_live(), which is already false during a catch-up: a
// second window_catch_up(true) would then end it.
void window_catch_up(bool on) { g_catching_up = on && chosen().live; }
bool window_catching_up() { return g_catching_up; }
// Not held back by g_catching_up, unlike window_boundary, so the viewer is told even during a
// catch-up.
void window_session_copied(long poll) {
  if (chosen().session_copied) chosen().session_copied(poll);
}
// Without an entry the answer is false and the run is not held. The engine's entry blocks, acting
// on other messages, until the viewer sends kContinue.
bool window_reached_cut(long poll) { return chosen().reached_cut && chosen().reached_cut(poll); }
void window_boundary(long long time_ns) {
  if (chosen().boundary && !g_catching_up) chosen().boundary(time_ns);
}
// Also passed on during a catch-up, so a run that ends in the middle of one still reports its end.
void window_ending(long long time_ns) {
  if (chosen().ending) chosen().ending(time_ns);
}
void window_shutdown() { chosen().shutdown(); }
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h) { return chosen().picture(pixels, w, h); }

}  // namespace host

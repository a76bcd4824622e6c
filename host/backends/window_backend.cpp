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

const WindowBackend kSdlBackend = {terminal_take,          sdl_window_open,        sdl_window_close,
                                   sdl_window_is_open,     sdl_window_show,        sdl_window_pump_events,
                                   sdl_window_wait_events, nullptr,                sdl_window_shutdown,
                                   sdl_window_picture_pixels, true};
const WindowBackend kEngineBackend = {terminal_take,             engine_window_open,        engine_window_close,
                                      engine_window_is_open,     engine_window_show,        engine_window_pump_events,
                                      engine_window_wait_events, nullptr,                   engine_window_shutdown,
                                      no_picture,                true};

const WindowBackend& chosen() {
  static const WindowBackend& backend = settings().headless             ? kHeadlessBackend
                                        : settings().engine_socket_fd >= 0 ? kEngineBackend
                                                                           : kSdlBackend;
  return backend;
}

}  // namespace

void window_start() { chosen().start(); }
bool window_live() { return chosen().live; }
bool window_open(DisplayKind kind) { return chosen().open(kind); }
void window_close() { chosen().close(); }
bool window_is_open() { return chosen().is_open(); }
void window_show() { chosen().show(); }
void window_pump_events() { chosen().pump_events(); }
void window_wait_events(int timeout_ms) { chosen().wait_events(timeout_ms); }
void window_frame_shown(long frame) {
  if (chosen().frame_shown) chosen().frame_shown(frame);
}
void window_shutdown() { chosen().shutdown(); }
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h) { return chosen().picture(pixels, w, h); }

}  // namespace host

// window_backend.cpp - the window calls of the host, sent to the backend in
// use: a viewer's (the program runs as its engine, VGAFX_ENGINE) or the
// program's own SDL window.
#include "host_internal.h"

namespace host {

namespace {
bool engine() { return settings().engine_socket_fd >= 0; }
}  // namespace

bool window_open(DisplayKind kind) { return engine() ? engine_window_open(kind) : sdl_window_open(kind); }
void window_close() { engine() ? engine_window_close() : sdl_window_close(); }
bool window_is_open() { return engine() ? engine_window_is_open() : sdl_window_is_open(); }
void window_show() { engine() ? engine_window_show() : sdl_window_show(); }
void window_pump_events() { engine() ? engine_window_pump_events() : sdl_window_pump_events(); }
void window_wait_events(int timeout_ms) {
  engine() ? engine_window_wait_events(timeout_ms) : sdl_window_wait_events(timeout_ms);
}
void window_session_copied(long poll) {
  if (engine()) engine_window_session_copied(poll);
}
bool window_reached_cut(long poll) { return engine() && engine_window_reached_cut(poll); }
void window_shutdown() { engine() ? engine_window_shutdown() : sdl_window_shutdown(); }
bool window_screenshot_by_viewer(const std::string& path, long frame) {
  if (!engine()) return false;
  engine_window_screenshot(path, frame);
  return true;
}

// An engine has no window of its own: the viewer's size and look are not known here.
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h) {
  return !engine() && sdl_window_picture_pixels(pixels, w, h);
}

}  // namespace host

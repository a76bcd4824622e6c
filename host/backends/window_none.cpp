// window_none.cpp - the window backend of a build without SDL: no display
// can be opened, so only the headless backend runs.
#include "display.h"
#include "window_backend.h"
#include "platform.h"

namespace host {

bool sdl_window_open(DisplayKind) { return false; }
void sdl_window_close() {}
bool sdl_window_is_open() { return false; }
void sdl_window_show() {}
void sdl_window_pump_events() {}
void sdl_window_wait_events(int timeout_ms) { platform_sleep_ns(timeout_ms * 1000000LL); }
void sdl_window_shutdown() {}
bool sdl_window_picture_pixels(std::vector<uint32_t>&, int*, int*) { return false; }

}  // namespace host

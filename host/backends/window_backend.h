// window_backend.h - where the display goes: the calls the host makes of the
// window backend in use.
//
// Natively they go to one of two backends (window_backend.cpp chooses): the
// program's own SDL window (window_sdl.cpp, or window_none.cpp in a build
// without SDL), or a viewer showing it (window_engine.cpp) when VGAFX_ENGINE
// is set. On the page they go to window_web.cpp. A backend hands keys and
// the window's commands back through window_input.h.
#pragma once

#include <cstdint>
#include <vector>

#include "display.h"

namespace host {

bool window_open(DisplayKind kind);  // false when no display can be opened
void window_close();
bool window_is_open();
void window_show();  // shows the current display now
// Handles window events: keys into the queue (through window_input.h).
void window_pump_events();
// Sleeps until a window event comes or timeout_ms pass, then handles them all.
void window_wait_events(int timeout_ms);
void window_shutdown();
// The picture as the window shows it (its size and look, no overlay) as
// 0x00RRGGBB pixels; false without one.
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h);

// The two native backends behind the calls above.
bool sdl_window_open(DisplayKind kind);
void sdl_window_close();
bool sdl_window_is_open();
void sdl_window_show();
void sdl_window_pump_events();
void sdl_window_wait_events(int timeout_ms);
void sdl_window_shutdown();
bool sdl_window_picture_pixels(std::vector<uint32_t>& pixels, int* w, int* h);
bool engine_window_open(DisplayKind kind);
void engine_window_close();
bool engine_window_is_open();
void engine_window_show();
void engine_window_pump_events();
void engine_window_wait_events(int timeout_ms);
void engine_window_shutdown();

#ifdef __EMSCRIPTEN__
void window_frame_shown(long frame);  // the page: frame N is the picture just shown
#endif

}  // namespace host

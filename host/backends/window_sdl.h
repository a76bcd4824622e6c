// window_sdl.h - what the SDL window offers beyond the backend calls, for the
// viewer, which shows its own pictures in it (its text screen, the menu) and
// sees its events first.
#pragma once

#include <cstdint>

namespace host {

// A picture the viewer drew as w x h ARGB pixels, kept by the caller while
// shown.
void sdl_window_show_picture(const uint32_t* argb, int w, int h);
// The window's title set again from program_name().
void sdl_window_retitle();
// A hook that sees each SDL event first (true: taken).
using WindowEventHook = bool (*)(const void* sdl_event);
void sdl_window_set_event_hook(WindowEventHook hook);
struct PictureRect;                // overlay.h
PictureRect sdl_window_picture();  // where the picture was drawn last

}  // namespace host

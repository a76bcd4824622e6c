// window_backend.h - where the display goes: the calls the host makes of the
// backend in use, at the points of a run where a display matters.
//
// Natively window_backend.cpp chooses one of three backends once, from the
// settings: headless (headless.cpp: nothing shown, the virtual clock) with
// VGAFX_HEADLESS, a viewer showing the program (window_engine.cpp) when
// VGAFX_ENGINE is set, else the program's own SDL window (window_sdl.cpp, or
// window_none.cpp in a build without SDL). On the page window_web.cpp is the
// backend itself (a headless run there is the page's virtual clock). A
// backend hands keys and the window's commands back through window_input.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display.h"

namespace host {

// The run starts (the settings read, the clocks set): a window backend takes
// the terminal on standard input for the keys of text mode.
void window_start();
// The frames are shown to someone as they are made (the window, the viewer,
// the page): the time controls count them, the instant replay keeps them, a
// pause holds the program at its frame boundary, a replayed frame waits for
// its time and a recording is encoded on a thread of its own. False headless,
// where time is the virtual clock's, and while a continued run catches up
// (window_catch_up below).
bool window_live();
// The timeline replays a run unseen, as headless, until it is shown again.
void window_unshown(bool unshown);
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

// After the frame boundary of frame N showed it (graphics only).
void window_frame_shown(long frame);
#ifdef __EMSCRIPTEN__
// The page's "how it works" panel (views_web.cpp): it wants the views of
// frame N, and gets them; its inspector wants the reading at its point, and
// gets it.
bool web_views_due(long frame);
void web_draw_views(long frame);
bool web_probe_due();
void web_read_probe(long frame);
#endif
// Under a viewer its recorders take the frames: a frame boundary about to be
// shown (graphics only), stamped with the run's clock at time_ns, and the
// run's clock as it ends, where a recording under way ends.
void window_boundary(long long time_ns);
void window_ending(long long time_ns);

// Edit and continue (engine_link.h). A run that continues another first
// catches up with the session it was given: between window_catch_up(true)
// and window_catch_up(false) a live backend is not live (nothing is shown or
// paced, time is the virtual clock's) though its events still come; a
// backend that is not live ignores it. The viewer is told when the session
// so far was copied (poll: the frame it ends at, -1: it could not be) and
// when the catch-up reached its last frame, the cut: true when the run is
// to be held there, paused. Only a viewer is told; a window of the
// program's own goes on running.
void window_catch_up(bool on);
bool window_catching_up();
void window_session_copied(long poll);
bool window_reached_cut(long poll);

// The native backends, as tables of the calls above (window_backend.cpp
// forwards to the chosen one).
struct WindowBackend {
  void (*start)();
  bool (*open)(DisplayKind kind);
  void (*close)();
  bool (*is_open)();
  void (*show)();
  void (*pump_events)();
  void (*wait_events)(int timeout_ms);
  void (*frame_shown)(long frame);  // nullptr: nothing to do
  void (*shutdown)();
  bool (*picture)(std::vector<uint32_t>& pixels, int* w, int* h);
  void (*boundary)(long long time_ns);  // nullptr: no viewer
  void (*ending)(long long time_ns);    // nullptr: no viewer
  void (*session_copied)(long poll);    // nullptr: no viewer
  bool (*reached_cut)(long poll);       // nullptr: no viewer
  bool live;
};
extern const WindowBackend kHeadlessBackend;  // headless.cpp

// The program's own window and the viewer's, behind their tables.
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
void engine_window_show_frame();  // the frame to show now (the timeline's or the live one), sent at once
// The next frame shown is frame boundary's, stamped time_ns; the run ends at time_ns.
void engine_window_boundary(long long time_ns);
void engine_window_ending(long long time_ns);
void engine_window_session_copied(long poll);
bool engine_window_reached_cut(long poll);

}  // namespace host

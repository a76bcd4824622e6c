// viewer_host.h - the viewer's side of the host services the window code
// (window_sdl.cpp, overlay.cpp) calls: keys and host keys go to the program
// running as the engine, save F12, F9 and Ctrl+R, which the viewer does
// itself (recording.h); the status line's figures come from the engine, and
// Esc or a click while no program runs is noted for the viewer's loop.
//
//   viewer::g_engine = &engine;       // the program now shown, or nullptr
//   viewer::g_program = "volblob";    // the window's title and file names
//   if (viewer::take_dismissed()) ... // Esc or a click since the last call
#pragma once

#include <string>

#include "engine_process.h"
#include "settings.h"
#include "view_window.h"

namespace viewer {

extern EngineProcess* g_engine;
extern Figures g_figures;
extern host::ShownView g_view;  // the view the program handed over with its last frame
extern std::string g_program;

// The viewer's settings, read from the VGAFX_* variables as the programs
// read them (a malformed one exits with status 2, in the same words); the
// show changes what its status line says for each program.
host::Settings& viewer_settings();

// In the show: PageDown and PageUp end the program and ask for the next or
// the previous one (take_show_step: "next", "previous", or "" when neither).
extern bool g_in_show;
std::string take_show_step();

// Esc or a click (or a close) came while no program was running.
bool take_dismissed();
// A close of the window while no program runs: the viewer is to end.
bool close_wanted();

}  // namespace viewer

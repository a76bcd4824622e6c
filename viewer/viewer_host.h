// viewer_host.h - the viewer's side of the host services the window code
// (window_sdl.cpp, overlay.cpp) calls: keys and host keys go to the program
// running as the engine, the status line's figures come from it, and Esc or
// a click while no program runs is noted for the viewer's loop.
//
//   viewer::g_engine = &engine;       // the program now shown, or nullptr
//   viewer::g_program = "volblob";    // the window's title and file names
//   if (viewer::take_dismissed()) ... // Esc or a click since the last call
#pragma once

#include <string>

#include "engine_process.h"

namespace viewer {

extern EngineProcess* g_engine;
extern Figures g_figures;
extern std::string g_program;

// Esc or a click (or a close) came while no program was running.
bool take_dismissed();
// A close of the window while no program runs: the viewer is to end.
bool close_wanted();

}  // namespace viewer

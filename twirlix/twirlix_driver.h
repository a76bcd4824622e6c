// twirlix_driver.h - the twirlix program: the textures from the current
// folder, the console (a mode named by the first argument, or the best direct
// colour), frames until a key waits, then the frame count and rate.
//
//   return twirlix::run_twirlix(argc, argv);    // the whole program, from main
//
// Exit status 1 after a run, 255 when a texture, the display or the surface
// fails. The arithmetic is the core's (twirlix.h); this is the only part
// that reaches the host.
#pragma once

namespace twirlix {

// The program: returns its exit status.
int run_twirlix(int argc, char** argv);

}  // namespace twirlix

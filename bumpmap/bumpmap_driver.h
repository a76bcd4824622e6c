// bumpmap_driver.h - the skeleton phongbump and lightbump both follow, where
// the bump-map unit meets the host, and the two programs.
//
//   const BumpProgram lightbump{{128, Shading::computed, kHeightMapFile, nullptr}, {24, 53, 44}, "lightbump - ..."};
//   return run_bump_program(lightbump);
//   return bumpmap::run_phongbump();   // a whole program, from its main
//
// The arithmetic is the unit's (bumpmap.h, phong.h, light.h); only the driver
// files reach the host.
#pragma once

#include <cstdint>

#include "bumpmap.h"

namespace bumpmap {

// What sets one bump program apart.
struct BumpProgram {
  Setup setup;              // the sine table's amplitude, the shading, the data files
  uint8_t base[3];          // red, green, blue of entries 63 and 64 (0..63)
  const char* credit_line;  // printed in text mode at the end, with a line break
};

// The skeleton: graphics mode, the two palette ramps (black to the base
// colour over 0..63, the base colour to white over 64..128), the program's
// State started (the sine table; the zeroed buffers from the host: the output
// picture, the height map, then the light map, out of memory being run-time
// error 203; "TEXTURE.RAW" and then the light map read, a file that cannot be
// used being the run-time error with its DOS number, in graphics mode); frames
// until Esc is down (render, retrace, present, step the path, Esc test); text
// mode, the credit line. Returns the exit status (0); every failure ends the
// program before that.
int run_bump_program(const BumpProgram& program);

// The programs: each returns its exit status.
int run_phongbump();
int run_lightbump();

}  // namespace bumpmap

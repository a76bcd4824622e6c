// lightbump_driver.cpp - the lightbump program: the height picture
// "TEXTURE.RAW" lit by a computed light on a Lissajous path; Esc ends it,
// then the credit line. Its values on the skeleton of bumpmap_driver.h.
#include "bumpmap_driver.h"

namespace bumpmap {

int run_lightbump() {
  const BumpProgram lightbump{{128, Shading::computed, kHeightMapFile, nullptr},
                              {24, 53, 44},
                              "lightbump - relief under a computed moving light, part of vgafx"};
  return run_bump_program(lightbump);
}

}  // namespace bumpmap

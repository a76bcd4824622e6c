// phongbump_driver.cpp - the phongbump program: the height picture
// "TEXTURE.RAW" lit through the light map "PHONG.MAP" by a light on a
// Lissajous path; Esc ends it, then the credit line. Its values on the
// skeleton of bumpmap_driver.h.
#include "bumpmap_driver.h"

namespace bumpmap {

int run_phongbump() {
  const BumpProgram phongbump{{90, Shading::light_map, kHeightMapFile, "PHONG.MAP"},
                              {53, 23, 33},
                              "phongbump - relief under a moving light map, part of vgafx"};
  return run_bump_program(phongbump);
}

}  // namespace bumpmap

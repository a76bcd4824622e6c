// lightbump_driver.cpp - the lightbump program: the height picture
// "TEXTURE.RAW" lit by a computed light on a Lissajous path; Esc ends it,
// then the credit line.
#include <cstdio>

#include "bumpmap_driver.h"
#include "light.h"
#include "mode13h.h"

namespace bumpmap {

int run_lightbump() {
  build_sine_table(128);
  set_video_mode(0x13);
  set_palette_ramp(0, 0, 0, 24, 53, 44, 0, 63, set_dac_entry);
  set_palette_ramp(24, 53, 44, 63, 63, 63, 64, 128, set_dac_entry);
  output_picture = allocate_buffer(kScreenBytes, "the output picture");
  height_map = allocate_buffer(kScreenBytes, "the height map");
  load_height_map("TEXTURE.RAW");
  run_frame_loop(render_light);
  set_video_mode(0x03);
  std::printf("lightbump - relief under a computed moving light, part of vgafx\n");
  return 0;
}

}  // namespace bumpmap

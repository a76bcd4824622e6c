// phongbump_driver.cpp - the phongbump program: the height picture
// "TEXTURE.RAW" lit through the light map "PHONG.MAP" by a light on a
// Lissajous path; Esc ends it, then the credit line.
#include <cstdio>

#include "bumpmap_driver.h"
#include "mode13h.h"
#include "phong.h"

namespace bumpmap {

// read_light_map, ending the program with the run-time error on failure.
static void load_light_map(const char* name) {
  const char* reason = "";
  const int code = read_light_map(name, &reason);
  if (code != 0) data_file_error_exit(name, code, reason);
}

int run_phongbump() {
  build_sine_table(90);
  set_video_mode(0x13);
  set_palette_ramp(0, 0, 0, 53, 23, 33, 0, 63, set_dac_entry);
  set_palette_ramp(53, 23, 33, 63, 63, 63, 64, 128, set_dac_entry);
  output_picture = allocate_buffer(kScreenBytes, "the output picture");
  height_map = allocate_buffer(kScreenBytes, "the height map");
  light_map = allocate_buffer(kLightMapBytes, "the light map");
  load_height_map("TEXTURE.RAW");
  load_light_map("PHONG.MAP");
  run_frame_loop(render_phong);
  set_video_mode(0x03);
  std::printf("phongbump - relief under a moving light map, part of vgafx\n");
  return 0;
}

}  // namespace bumpmap

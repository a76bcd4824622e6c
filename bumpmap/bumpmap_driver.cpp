// bumpmap_driver.cpp - the skeleton phongbump and lightbump share (see
// bumpmap_driver.h).
#include "bumpmap_driver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host.h"
#include "mode13h.h"
#include "phong.h"

namespace bumpmap {

namespace {

// A zero-filled buffer from the host; out of memory ends the program with 203.
uint8_t* allocate_buffer(std::size_t bytes, const char* what) {
  auto* block = static_cast<uint8_t*>(host_allocate(bytes));
  if (block == nullptr) runtime_error_exit(kHeapOverflow, (std::string("out of memory for ") + what).c_str());
  std::memset(block, 0, bytes);
  return block;
}

// Ends the program with run-time error `code` for the named file: the report
// "NAME: REASON" on standard error, the code as exit status.
[[noreturn]] void data_file_error_exit(const char* name, int code, const char* reason) {
  runtime_error_exit(code, (std::string(name) + ": " + reason).c_str());
}

// A reader of the unit, or the run-time error on failure.
void load_or_exit(int (*read)(const char* name, const char** reason), const char* name) {
  const char* reason = "";
  const int code = read(name, &reason);
  if (code != 0) data_file_error_exit(name, code, reason);
}

// Render, wait for the retrace, present, step the path, test Esc; until Esc is
// down. At least one frame is shown.
void run_frame_loop(RenderFrame render) {
  for (;;) {
    const LightPosition light = light_position();
    render(light.x, light.y);
    wait_retrace();
    present_screen(output_picture);
    advance_light_path();
    if (escape_down()) break;
  }
}

}  // namespace

int run_bump_program(const BumpProgram& program) {
  const uint8_t* base = program.base;
  build_sine_table(program.amplitude);
  set_video_mode(0x13);
  set_palette_ramp(0, 0, 0, base[0], base[1], base[2], 0, 63, set_dac_entry);
  set_palette_ramp(base[0], base[1], base[2], 63, 63, 63, 64, 128, set_dac_entry);
  output_picture = allocate_buffer(kScreenBytes, "the output picture");
  height_map = allocate_buffer(kScreenBytes, "the height map");
  if (program.light_map) light_map = allocate_buffer(kLightMapBytes, "the light map");
  load_or_exit(read_height_map, "TEXTURE.RAW");
  if (program.light_map) load_or_exit(read_light_map, program.light_map);
  run_frame_loop(program.render);
  set_video_mode(0x03);
  std::printf("%s\n", program.credit_line);
  return 0;
}

}  // namespace bumpmap

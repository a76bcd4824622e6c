// bumpmap_driver.cpp - the host side phongbump and lightbump share (see
// bumpmap_driver.h).
#include "bumpmap_driver.h"

#include <cstring>
#include <string>

#include "host.h"
#include "mode13h.h"

namespace bumpmap {

uint8_t* allocate_buffer(std::size_t bytes, const char* what) {
  auto* block = static_cast<uint8_t*>(host_allocate(bytes));
  if (block == nullptr) runtime_error_exit(kHeapOverflow, (std::string("out of memory for ") + what).c_str());
  std::memset(block, 0, bytes);
  return block;
}

void data_file_error_exit(const char* name, int code, const char* reason) {
  runtime_error_exit(code, (std::string(name) + ": " + reason).c_str());
}

void load_height_map(const char* name) {
  const char* reason = "";
  const int code = read_height_map(name, &reason);
  if (code != 0) data_file_error_exit(name, code, reason);
}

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

}  // namespace bumpmap

// volblob_driver.cpp - the volblob program: the frame loop and its exits.
//
// See volblob_driver.h. The loop is unpaced (the host holds a window to 70 Hz).
#include "volblob_driver.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fileio.h"
#include "mode13h.h"
#include "volblob_draw.h"
#include "volblob_field.h"
#include "volblob_scene.h"
#include "volblob_views.h"
#include "views.h"

namespace volblob {

// Back to text mode with one line saying what stopped the start.
static int fail_start(const char* message) {
  set_video_mode(0x03);
  std::printf("%s\n", message);
  std::fflush(stdout);
  return 1;
}

int run_volblob() {
  auto state = std::make_unique<State>();
  start(*state);
  const vgafx::StateViews<State> views(*state, kViews);
  host_offer_views(&views);
  set_video_mode(0x13);

  uint8_t palette[kPaletteBytes];
  char message[128];
  if (!load_texture_and_palette(*state, palette, message, sizeof message)) return fail_start(message);
  load_dac_palette(palette, 64);
  set_dac_entry(0, 0, 0, 0);  // the cleared background is black whatever the file says

  // Created empty and never written; a symbolic link in its place is refused
  // rather than followed (it could point at any file of the user's).
  std::string why;
  int debug_file = fileio::create_data_file(kDebugFile, &why);
  if (debug_file < 0) {
    if (why == "is a symbolic link") {
      std::snprintf(message, sizeof message, "volblob: cannot create %s: %s", kDebugFile, why.c_str());
    } else {
      std::snprintf(message, sizeof message, "volblob: cannot create %s", kDebugFile);
    }
    return fail_start(message);
  }

  uint32_t start_clock = read_clock();
  int32_t frame_count = 0;
  for (;;) {
    frame(*state);
    present_screen(state->canvas.screen_buffer);
    finish_frame(*state);
    frame_count += 1;
    if (key_waiting()) break;
  }

  uint32_t end_clock = read_clock();
  read_key();
  set_video_mode(0x03);
  ::close(debug_file);

  char statistics[96];
  format_statistics(frame_count, end_clock - start_clock, statistics, sizeof statistics);
  std::fputs(statistics, stdout);
  std::fflush(stdout);
  host_offer_views(nullptr);
  return 0;
}

}  // namespace volblob

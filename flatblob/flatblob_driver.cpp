// flatblob_driver.cpp - the flatblob program (see flatblob_driver.h).
#include "flatblob_driver.h"

#include "flatblob.h"
#include "mode13h.h"

namespace flatblob {

// The blue-to-white ramp of all 256 entries.
static void load_palette() {
  for (int i = 0; i < 256; ++i) {
    int r, g, b;
    palette_entry(i, &r, &g, &b);
    set_dac_entry(i, r, g, b);
  }
}

int run_flatblob() {
  set_video_mode(0x13);
  load_palette();
  start();
  // The image is smoothed straight into video memory; the poll only looks.
  do {
    frame(visible_image());
  } while (!key_waiting());
  set_video_mode(0x03);
  return 0;
}

}  // namespace flatblob

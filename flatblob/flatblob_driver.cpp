// flatblob_driver.cpp - the flatblob program (see flatblob_driver.h).
#include "flatblob_driver.h"

#include "flatblob.h"
#include "flatblob_views.h"
#include "mode13h.h"
#include "views.h"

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
  // The program's one state, for the whole run: the program allocates
  // nothing while it runs.
  static State state;
  set_video_mode(0x13);
  load_palette();
  start(state);
  static const vgafx::StateViews<State> views(state, kViews);
  host_offer_views(&views);
  // The image is smoothed straight into video memory; the poll only looks.
  do {
    frame(state, {visible_image(), kWidth});
  } while (!key_waiting());
  set_video_mode(0x03);
  return 0;
}

}  // namespace flatblob

// flatblob - three metaballs circling the screen until a key is pressed.
// The key stays in the keyboard queue.
#include "flatblob.h"
#include "mode13h.h"

int main() {
  set_video_mode(0x13);
  for (int i = 0; i < 256; ++i) {
    int r, g, b;
    flatblob::palette_entry(i, &r, &g, &b);
    set_dac_entry(i, r, g, b);
  }
  flatblob::start();
  do {
    flatblob::frame(visible_image());
  } while (!key_waiting());
  set_video_mode(0x03);
  return 0;
}

// display_palette.cpp - the colours of the paletted displays in 8-bit RGB,
// and a display as ARGB pixels; shared by the host and the viewer
// (display.h).
#include <cstring>

#include "display.h"

namespace host {

// Converts a Display of any kind into 8-bit colour, choosing by its kind which picture and palette
// apply. display_to_argb builds on display_palette_rgb: a nonzero count means indexed pixels to
// look up, and zero leaves true colour or text. The forms without a Display argument work on
// g_display, the others on whichever Display they are given.
const uint8_t kStandard16Colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int display_palette_rgb(const Display& d, uint8_t rgb[256][3]) {
  if (d.kind == DisplayKind::Mode13h) {
    // Each 6-bit level is widened to 8 bits, so 42 becomes 168 + 2 = 170.
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) rgb[i][c] = dac_to_8bit(d.dac[3 * i + c]);
    return 256;
  }
  // On a return of 0 the caller's array is left unwritten.
  if (d.kind != DisplayKind::LineGraphics) return 0;
  std::memset(rgb, 0, 256 * 3);
  std::memcpy(rgb, kStandard16Colours, sizeof kStandard16Colours);
  return 16;
}

int display_palette_rgb(uint8_t rgb[256][3]) { return display_palette_rgb(g_display, rgb); }

// Text reports 320 x 200 as well, although display_to_argb writes no pixels for it.
int display_width(const Display& d) { return d.kind == DisplayKind::LineGraphics ? 640 : 320; }
int display_height(const Display& d) { return d.kind == DisplayKind::LineGraphics ? 480 : 200; }
int display_width() { return display_width(g_display); }
int display_height() { return display_height(g_display); }

// The caller's buffer must hold 307200 pixels for the 16-colour screen and 64000 for the other
// graphics kinds.
void display_to_argb(const Display& d, uint32_t* out) {
  uint8_t rgb[256][3];
  if (display_palette_rgb(d, rgb)) {
    uint32_t lut[256];
    // All 256 entries can be read here because the 16-colour palette blacks out its unused ones.
    for (int i = 0; i < 256; ++i) lut[i] = 0xFF000000u | (rgb[i][0] << 16) | (rgb[i][1] << 8) | rgb[i][2];
    if (d.kind == DisplayKind::Mode13h)
      for (int i = 0; i < 64000; ++i) out[i] = lut[d.visible[i]];
    else
      for (int i = 0; i < 640 * 480; ++i) out[i] = lut[d.line_screen[i] & 15];
  } else if (d.kind == DisplayKind::TrueColour) {
    for (int i = 0; i < 64000; ++i) out[i] = 0xFF000000u | d.true_pixels[i];
  }
}

}  // namespace host

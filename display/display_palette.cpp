// display_palette.cpp - the colours of the paletted displays in 8-bit RGB,
// shared by the host and the viewer (host_internal.h).
#include <cstring>

#include "host_internal.h"

namespace host {

const uint8_t kStandard16Colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int display_palette_rgb(uint8_t rgb[256][3]) {
  const Display& d = g_display;
  if (d.kind == DisplayKind::Mode13h) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) rgb[i][c] = dac_to_8bit(d.dac[3 * i + c]);
    return 256;
  }
  if (d.kind != DisplayKind::LineGraphics) return 0;
  std::memset(rgb, 0, 256 * 3);
  std::memcpy(rgb, kStandard16Colours, sizeof kStandard16Colours);
  return 16;
}

}  // namespace host

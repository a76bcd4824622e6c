// display.h - the one display behind the three faces: text mode or one of
// three graphics kinds, each with its own picture, and its palette.
//
// The faces (mode13h.cpp, linegfx.cpp, console.cpp) draw into g_display and
// switch it with enter_graphics / enter_text_mode; the window backends, the
// capture and the recorders read it, mostly through the RGB forms below.
#pragma once

#include <cstdint>

namespace host {

enum class DisplayKind { Text, Mode13h, LineGraphics, TrueColour };

struct Display {
  DisplayKind kind = DisplayKind::Text;
  uint8_t visible[64000] = {};          // mode 13h image
  uint8_t dac[768] = {};                // mode 13h palette, 6-bit
  uint8_t line_screen[640 * 480] = {};  // 16-colour screen, one index a byte
  uint32_t true_pixels[64000] = {};     // true-colour console, 0x00RRGGBB as shown
};

extern Display g_display;
extern const uint8_t kVgaDefaultPalette[768];
extern const uint8_t kStandard16Colours[16][3];  // 8-bit RGB

// Switches the display. enter_graphics returns false when no display can be
// opened (the window backend found none); the caller takes its failure path.
bool enter_graphics(DisplayKind kind);
void enter_text_mode();

// Called after the display's picture changed outside a frame boundary
// (present, palette load), so that the window can show it soon.
void display_changed();

// The display as 8-bit RGB, for the window, screenshots and the recorder.
int display_width();
int display_height();
int display_width(const Display& d);
int display_height(const Display& d);

// A 6-bit DAC level as the 8-bit level shown: the top bits repeat into the
// bottom ones, so 0 stays 0 and 63 becomes 255.
constexpr uint8_t dac_to_8bit(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The palette of a paletted display in 8-bit RGB: the 256 DAC entries in
// mode 13h, the 16 standard colours on the 16-colour screen (the other
// entries black). Returns the number of entries in use: 256, 16, or 0 for
// text and the true-colour console.
int display_palette_rgb(uint8_t rgb[256][3]);
int display_palette_rgb(const Display& d, uint8_t rgb[256][3]);
// A graphics display as 0xFFRRGGBB pixels, its width x height of them (text: nothing).
void display_to_argb(const Display& d, uint32_t* out);

}  // namespace host

// mode13h.cpp - the 320 x 200 x 256 face of the host: video mode, DAC,
// retrace, presenting, keyboard and clocks, as a DOS program sees them.
#include "mode13h.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "display.h"
#include "run.h"
#include "frame.h"

using host::g_display;

// Handles 0x13 and 0x03 only; another mode number changes nothing. If graphics can't be entered,
// the program exits with status 1, so callers need no check.
void set_video_mode(int mode) {
  if (mode == 0x13) {
    if (!host::enter_graphics(host::DisplayKind::Mode13h)) {
      // Under the entry point the host has already said it in its terms.
      std::fflush(stdout);
      if (!host::settings().launcher)
        std::fprintf(stderr, "%s: no display can be opened; set VGAFX_HEADLESS=1 to run without one\n",
                     host::program_name());
      std::exit(1);
    }
    // Entering the mode starts from a blank screen and the default palette, so colours loaded
    // earlier don't survive; the host is notified once both are in place.
    std::memset(g_display.visible, 0, sizeof g_display.visible);
    std::memcpy(g_display.dac, host::kVgaDefaultPalette, sizeof g_display.dac);
    host::display_changed();
  } else if (mode == 0x03) {
    host::enter_text_mode();
    host_clear_text_screen();
  }
}

// The index wraps to 0-255 and each component keeps its low six bits, so 64 becomes 0, not 63.
void set_dac_entry(int index, int red, int green, int blue) {
  host::ensure_init();
  uint8_t* e = g_display.dac + 3 * (index & 0xFF);
  e[0] = static_cast<uint8_t>(red & 63);
  e[1] = static_cast<uint8_t>(green & 63);
  e[2] = static_cast<uint8_t>(blue & 63);
}

// Level 64 copies the palette unchanged and 0 gives black; at 32 a component of 63 becomes 63 * 32
// / 64 = 31. Keep level within 0-64: the mask wraps larger results instead of capping them.
void load_dac_palette(const uint8_t* palette, int level) {
  host::ensure_init();
  for (int i = 0; i < 768; ++i) g_display.dac[i] = static_cast<uint8_t>((palette[i] * level / 64) & 63);
  host::display_changed();
}

void wait_retrace() { host::wait_next_retrace(); }

void present_screen(const uint8_t* buffer) {
  host::ensure_init();
  std::memcpy(g_display.visible, buffer, sizeof g_display.visible);
}

// Columns widen outward to multiples of four: x0 = 5, x1 = 10 copies columns 4 to 11. x1 is
// exclusive before rounding, while row y1 is included.
void present_rect(const uint8_t* buffer, int x0, int y0, int x1, int y1) {
  host::ensure_init();
  int from = x0 & ~3;
  int to = (x1 + 3) & ~3;
  if (from < 0) from = 0;
  if (to > kScreenWidth) to = kScreenWidth;
  if (y0 < 0) y0 = 0;
  if (y1 > kScreenHeight - 1) y1 = kScreenHeight - 1;
  // A negative width would turn into a huge size_t in the memcpy.
  if (from >= to) return;
  for (int y = y0; y <= y1; ++y)
    std::memcpy(g_display.visible + y * kScreenWidth + from, buffer + y * kScreenWidth + from,
                static_cast<size_t>(to - from));
}

uint8_t* visible_image() { return g_display.visible; }

// Polling runs the frame boundary first, then looks at the queue without removing the key;
// read_key does that.
bool key_waiting() {
  host::frame_boundary();
  return host::key_queued();
}

int read_key() { return host::pop_key(); }

bool escape_down() {
  host::frame_boundary();
  return host::esc_held();
}

uint32_t read_ticks() { return host::clock_ticks(); }

uint32_t read_clock() { return host::clock_hundredths(); }

void delay_ms(unsigned milliseconds) { host::wait_ms(milliseconds); }

const uint8_t* vga_default_palette() { return host::kVgaDefaultPalette; }

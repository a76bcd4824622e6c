// mode13h.h - the 320 x 200 x 256 display, keyboard and clock services.
//
// The programs see a VGA adapter in mode 13h: a 64000-byte visible image shown
// through a DAC of 256 entries with 6-bit intensities, a BIOS keyboard queue,
// the Esc key of the keyboard port, the BIOS tick count and the DOS clock.
// Behind them stands the host (host.h): a window or the headless backend.
//
//   set_video_mode(0x13);             // opens the window, clears the image,
//   uint8_t* vga = visible_image();   // loads the default palette
//   ... draw into vga or present_screen(buffer) ...
//   while (!key_waiting()) { ... }
//   set_video_mode(0x03);             // back to text mode, window closes
//
// Every keyboard poll (key_waiting, escape_down) is a frame boundary: the host
// captures, records and paces there.
#pragma once

#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;  // 64000

// 0x13: 320 x 200 x 256 graphics, image cleared, default palette loaded.
// 0x03: 80 x 25 text, cleared.
void set_video_mode(int mode);

// Palette register: index 0-255, then red, green, blue 0-63. Takes effect at once.
void set_dac_entry(int index, int red, int green, int blue);

// 768 bytes (256 x red, green, blue, 0-63); each component x level / 64,
// truncated. Level 64 loads the palette unchanged, 0 blanks it.
void load_dac_palette(const uint8_t* palette, int level);

// Returns at the start of the next vertical retrace (70 per second).
void wait_retrace();

// Copies all 64000 bytes of a screen buffer to the visible image.
void present_screen(const uint8_t* buffer);

// Copies rows y0..y1 inclusive; in each, columns from x0 rounded down to a
// multiple of 4 up to x1 rounded up to a multiple of 4, exclusive.
void present_rect(const uint8_t* buffer, int x0, int y0, int x1, int y1);

// The 64000-byte visible image, written directly by the program.
uint8_t* visible_image();

// True when a keystroke waits; it stays queued. A frame boundary.
bool key_waiting();

// Removes the next keystroke and returns its character code (0 for the first
// code of a function or arrow key, then its scan code); waits if none.
int read_key();

// True while the Esc key is down. Removes nothing. A frame boundary.
bool escape_down();

// 32-bit BIOS tick count since midnight, 1193182 / 65536 per second.
uint32_t read_ticks();

// Hundredths of a second of the time of day, in steps of one tick;
// 8,640,000 added for every midnight passed since the program started.
uint32_t read_clock();

// Returns after that many milliseconds.
void delay_ms(unsigned milliseconds);

// The 768 bytes of the standard VGA palette a switch into mode 0x13 loads.
const uint8_t* vga_default_palette();

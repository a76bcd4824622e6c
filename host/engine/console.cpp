// console.cpp - the 320 x 200 true-colour console face of the host.
//
// The console shows a 32-bit ARGB8888 surface through the display format it
// opened: direct colour as it is, 16- and 15-bit modes and the 8-bit RGB332
// mode by dropping the low bits of each channel, the indexed mode through a
// fixed 6 x 6 x 6 colour cube, and the emulated "fake" true-colour mode of
// plain VGA at the DAC's 6 bits a channel.
#include "console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "display.h"
#include "run.h"
#include "frame.h"

using host::g_display;

// Turns a caller's 32-bit picture into what the chosen display format would show and leaves it in
// g_display.true_pixels, from which the window and the capture read. A Console holds the open
// state and the format, a Surface the caller's pixels; they meet only in console_update, which
// passes each pixel through show_pixel. Nothing appears until the next console_key, because the
// update only writes memory and the frame boundary in the poll shows it. Failures leave a closed
// console or an invalid surface rather than a null pointer, so callers must test for them.
struct Console {
  int width = 320, height = 200;
  bool open = false;
  ConsoleFormat format = ConsoleFormat::ARGB8888;
};

// While valid is true, pixels points to 320 x 200 values owned by the surface; console_update
// relies on this for its fixed loop. An invalid surface has null pixels.
struct Surface {
  int width = 0, height = 0;
  bool valid = false;
  bool locked = false;
  uint32_t* pixels = nullptr;
};

namespace {

struct ModeName {
  const char* name;
  ConsoleFormat format;
};
const ModeName kModeNames[] = {
    {"ARGB8888", ConsoleFormat::ARGB8888}, {"RGB888", ConsoleFormat::RGB888},   {"RGB565", ConsoleFormat::RGB565},
    {"RGB555", ConsoleFormat::RGB555},     {"RGB332", ConsoleFormat::RGB332},   {"INDEXED", ConsoleFormat::Indexed},
    {"FAKEMODE", ConsoleFormat::Fake},     {"DIRECT", ConsoleFormat::ARGB8888}, {"INDEXED8", ConsoleFormat::Indexed},
};

// Both strings must end together, so the final comparison rejects a prefix: "RGB" does not match
// "RGB565".
bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Widens an n-bit channel value back to 8 bits by repeating its bits.
inline uint32_t widen(uint32_t v, int bits) {
  // The value goes to the top of the byte and its pattern is copied down until 8 bits are filled,
  // so full level stays 255. With 2 bits, 2 becomes 0x80, then 0xA0, 0xA8 and 0xAA.
  uint32_t r = v << (8 - bits);
  for (int have = bits; have < 8; have += bits) r |= r >> bits;
  return r & 0xFF;
}

// Rounds to the nearest of six levels, 51 apart. The division must come before the multiplication:
// 100 gives 627 / 255 = 2, hence 102.
inline uint32_t cube_level(uint32_t c) { return (c * 5 + 127) / 255 * 51; }

// The result is 0x00RRGGBB with the alpha dropped, as true_pixels expects. In RGB565, 0x123456
// comes out as 0x103452.
uint32_t show_pixel(ConsoleFormat format, uint32_t p) {
  uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  switch (format) {
    case ConsoleFormat::ARGB8888:
    case ConsoleFormat::RGB888: return p & 0xFFFFFF;
    case ConsoleFormat::RGB565:
      r = widen(r >> 3, 5);
      g = widen(g >> 2, 6);
      b = widen(b >> 3, 5);
      break;
    case ConsoleFormat::RGB555:
      r = widen(r >> 3, 5);
      g = widen(g >> 3, 5);
      b = widen(b >> 3, 5);
      break;
    case ConsoleFormat::RGB332:
      r = widen(r >> 5, 3);
      g = widen(g >> 5, 3);
      b = widen(b >> 6, 2);
      break;
    case ConsoleFormat::Indexed:
      r = cube_level(r);
      g = cube_level(g);
      b = cube_level(b);
      break;
    case ConsoleFormat::Fake:
      r = widen(r >> 2, 6);
      g = widen(g >> 2, 6);
      b = widen(b >> 2, 6);
      break;
  }
  return (r << 16) | (g << 8) | b;
}

bool open_display(Console* console, ConsoleFormat format) {
  // The console is changed only after the display has opened, so a failure leaves its state and
  // format as they were.
  if (!host::enter_graphics(host::DisplayKind::TrueColour)) return false;
  // Clears what an earlier console may have left, so the first picture shown is black.
  std::memset(g_display.true_pixels, 0, sizeof g_display.true_pixels);
  console->open = true;
  console->format = format;
  host::display_changed();
  return true;
}

}  // namespace

bool console_parse_mode(const char* name, ConsoleFormat* format) {
  // An empty name would otherwise pass the digit test below and be read as mode 0.
  if (!name || !*name) return false;
  bool digits = true;
  for (const char* p = name; *p; ++p) digits = digits && std::isdigit(static_cast<unsigned char>(*p));
  if (digits) {
    long n = std::strtol(name, nullptr, 10);
    // At most two digits are taken, so "6" and "06" both select Fake, while "7" and "006" are
    // refused. A refusal leaves *format untouched.
    if (std::strlen(name) > 2 || n > static_cast<long>(ConsoleFormat::Fake)) return false;
    *format = static_cast<ConsoleFormat>(n);
    return true;
  }
  for (const ModeName& m : kModeNames) {
    if (same_name(name, m.name)) {
      *format = m.format;
      return true;
    }
  }
  return false;
}

Console* console_construct(int width, int height, int argc, char** argv, int, int, int) {
  host::ensure_init();
  Console* console = new Console;
  console->width = width;
  console->height = height;
  ConsoleFormat format;
  // An unknown name or a display that fails to open is not reported here; the console just stays
  // closed, which console_is_open tells.
  if (argc > 1 && argv && console_parse_mode(argv[1], &format)) open_display(console, format);
  return console;
}

bool console_is_open(const Console* console) { return console && console->open; }

bool console_open(Console* console, int width, int height, int request, int, int, int) {
  if (!console) return false;
  if (width != 320 || height != 200) return false;
  (void)request;  // 1127, the best direct colour: ARGB8888 here
  // This sets the format even on a console already open, so calling it after a mode name took
  // effect would replace that mode.
  return open_display(console, ConsoleFormat::ARGB8888);
}

void console_report_error(Console* console, const char* message) {
  // Closing comes first so that text mode is back before the message is printed; a null console is
  // accepted.
  console_close(console);
  std::printf("ptc error: %s\n", message);
  std::fflush(stdout);
}

Surface* surface_create(Console* console, int width, int height, int format, int memory, int, int, int) {
  Surface* surface = new Surface;
  surface->width = width;
  surface->height = height;
  surface->valid = console && width == 320 && height == 200 && format == kFormatARGB8888 && memory == kMemoryOrdinary;
  if (surface->valid) {
    // The block arrives zeroed, so a new surface is black; a failed allocation makes the surface
    // invalid.
    surface->pixels = static_cast<uint32_t*>(host_allocate(static_cast<size_t>(width) * height * 4));
    surface->valid = surface->pixels != nullptr;
  }
  return surface;
}

bool surface_valid(const Surface* surface) { return surface && surface->valid; }

int surface_pitch(const Surface* surface) { return surface ? surface->width * 4 : 0; }

// The pointer is the surface's own buffer and stays good after surface_unlock, until
// surface_destroy; this lets a program lock once and draw every frame.
void* surface_lock(Surface* surface, int /*flag*/) {
  if (!surface_valid(surface)) return nullptr;
  surface->locked = true;
  return surface->pixels;
}

void surface_unlock(Surface* surface) {
  if (surface) surface->locked = false;
}

void console_update(Console* console, Surface* surface) {
  if (!console_is_open(console) || !surface_valid(surface)) return;
  for (int i = 0; i < 64000; ++i) g_display.true_pixels[i] = show_pixel(console->format, surface->pixels[i]);
}

bool console_key(Console* /*console*/) {
  // The boundary runs before the queue is looked at, so a key that arrives during it is answered
  // by this same poll.
  host::frame_boundary();
  return host::key_queued();
}

void console_close(Console* console) {
  // The open flag makes a repeated close harmless: console_destroy after console_close does not
  // switch to text mode again.
  if (console && console->open) {
    console->open = false;
    host::enter_text_mode();
  }
}

void surface_destroy(Surface* surface) {
  if (!surface) return;
  // An invalid surface has null pixels, which free accepts.
  host_release(surface->pixels);
  delete surface;
}

void console_destroy(Console* console) {
  console_close(console);
  delete console;
}

ConsoleFormat console_format(const Console* console) { return console ? console->format : ConsoleFormat::ARGB8888; }

// hostprobe - a tiny program that exercises one host behaviour per scenario
// and prints what it sees, for the host tests to check from outside.
//
//   hostprobe polls N        mode 13h, N key_waiting polls, prints 0/1 each
//   hostprobe escape N       mode 13h, N escape_down polls, prints 0/1 each
//   hostprobe readkeys N     N read_key calls in mode 13h, prints the codes
//   hostprobe pollread N     one key_waiting poll, then N read_key calls
//   hostprobe openline       prints a line it leaves open, N polls in mode 13h,
//                            then a last line it leaves open too
//   hostprobe clock N MS     N read_clock readings with delay_ms(MS) between
//   hostprobe ticks N        N read_ticks readings without waiting
//   hostprobe rect X0 Y0 X1 Y1  present_rect of a buffer of 1s, prints the
//                            changed columns of row Y0 and the changed rows
//   hostprobe levels L       load_dac_palette of a ramp at level L, one poll
//   hostprobe palettes N [MS]  N frames MS ms apart, the palette switching
//   hostprobe textpoll       polls in text, graphics, text, graphics modes
//   hostprobe lines          a few lines on the 16-colour screen, one poll
//   hostprobe console FMT    a console frame of a gradient through mode FMT
//   hostprobe untilkey       mode 13h, polls until a key waits, prints its code
//   hostprobe frames N       mode 13h, N frames each filled with its number
//                            (mod 256); prints "key C" for every key, ends on Esc
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "linegfx.h"
#include "mode13h.h"

static uint8_t buffer[64000];

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const char* what = argv[1];
  int n = argc > 2 ? std::atoi(argv[2]) : 0;
  if (!std::strcmp(what, "polls")) {
    set_video_mode(0x13);
    for (int i = 0; i < n; ++i) std::printf("%d", key_waiting() ? 1 : 0);
    std::printf("\n");
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "frames")) {
    set_video_mode(0x13);
    for (int i = 0; i < n; ++i) {
      std::memset(buffer, i & 255, sizeof buffer);
      present_screen(buffer);
      if (!key_waiting()) continue;
      int key = read_key();
      std::printf("key %d\n", key);
      std::fflush(stdout);
      if (key == 27) break;
    }
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "untilkey")) {
    set_video_mode(0x13);
    while (!key_waiting()) delay_ms(1);
    int key = read_key();
    set_video_mode(0x03);
    std::printf("%d\n", key);
  } else if (!std::strcmp(what, "escape")) {
    set_video_mode(0x13);
    for (int i = 0; i < n; ++i) std::printf("%d", escape_down() ? 1 : 0);
    std::printf("\n");
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "readkeys")) {
    set_video_mode(0x13);
    for (int i = 0; i < n; ++i) std::printf("%d ", read_key());
    std::printf("\n");
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "pollread")) {
    set_video_mode(0x13);
    key_waiting();
    for (int i = 0; i < n; ++i) std::printf("%d ", read_key());
    std::printf("\n");
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "openline")) {
    std::printf("Initializing....");
    std::fflush(stdout);
    set_video_mode(0x13);
    for (int i = 0; i < n; ++i) key_waiting();
    set_video_mode(0x03);
    std::printf("bye");
  } else if (!std::strcmp(what, "clock")) {
    int ms = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      std::printf("%u\n", read_clock());
      delay_ms(static_cast<unsigned>(ms));
    }
  } else if (!std::strcmp(what, "ticks")) {
    for (int i = 0; i < n; ++i) std::printf("%u\n", read_ticks());
  } else if (!std::strcmp(what, "rect")) {
    set_video_mode(0x13);
    std::memset(buffer, 1, sizeof buffer);
    int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), x1 = std::atoi(argv[4]), y1 = std::atoi(argv[5]);
    present_rect(buffer, x0, y0, x1, y1);
    const uint8_t* v = visible_image();
    int first = -1, last = -1, top = -1, bottom = -1;
    for (int x = 0; x < 320; ++x)
      if (v[y0 * 320 + x]) {
        if (first < 0) first = x;
        last = x;
      }
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (v[y * 320 + x]) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    std::printf("columns %d %d rows %d %d\n", first, last, top, bottom);
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "levels")) {
    set_video_mode(0x13);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i / 3) % 64);
    load_dac_palette(palette, n);
    key_waiting();
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "palettes")) {
    // n frames MS (default 40) ms apart whose palette switches between the
    // default one and a grey ramp and back.
    unsigned ms = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 40;
    set_video_mode(0x13);
    uint8_t grey[768];
    for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>((i / 3) % 64);
    for (int i = 0; i < n; ++i) {
      load_dac_palette(i % 2 ? grey : vga_default_palette(), 100);
      key_waiting();
      delay_ms(ms);
    }
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "textpoll")) {
    key_waiting();  // 1: text mode, no frame
    set_video_mode(0x13);
    visible_image()[0] = 15;
    key_waiting();  // 2: frame
    set_video_mode(0x03);
    key_waiting();  // 3: text mode, no frame
    set_video_mode(0x13);
    key_waiting();  // 4: frame, cleared image
    set_video_mode(0x03);
  } else if (!std::strcmp(what, "lines")) {
    int driver = kVgaDriver, mode = kVgaHiMode;
    initgraph(&driver, &mode, "");
    int result = graphresult();
    if (result != kGrOk) {
      std::printf("error %d %s\n", result, grapherrormsg(result));
      return 1;
    }
    setcolor(14);
    moveto(-5, -5);
    lineto(100, 50);
    setcolor(9);
    moveto(639, 479);
    lineto(600, 479);
    key_waiting();
    closegraph();
  } else if (!std::strcmp(what, "console")) {
    Console* con = console_construct(320, 200, argc - 1, argv + 1, -1, -1, -1);
    if (!console_is_open(con) && !console_open(con, 320, 200, kRequestBestDirect, -1, -1, -1)) {
      console_report_error(con, "Error initializing video mode");
      console_destroy(con);
      return 255;
    }
    Surface* s = surface_create(con, 320, 200, kFormatARGB8888, kMemoryOrdinary, -1, -1, -1);
    uint32_t* p = static_cast<uint32_t*>(surface_lock(s, 1));
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) p[y * 320 + x] = (static_cast<uint32_t>(x * 255 / 319) << 16) | (y << 8) | 0x5A;
    surface_unlock(s);
    console_update(con, s);
    console_key(con);
    console_close(con);
    surface_destroy(s);
    console_destroy(con);
  } else {
    return 64;
  }
  return 0;
}

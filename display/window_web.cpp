// window_web.cpp - the window backend of the browser build: the page's canvas.
//
// The page shell (browser/vgafx.js) provides, on the emscripten Module:
//   vgafxOpen(w, h)          the program entered graphics: show the screen
//   vgafxClose()             back to text mode: the screen keeps its last
//                            picture, the text console comes forward
//   vgafxShow(rgba, w, h)    paint w x h RGBA pixels (a view of wasm memory)
//   vgafxFrameShown(n)       the picture just shown is frame n (the poll
//                            number the capture would give it); the page
//                            holds frame N of ?frames=N on the canvas
//   vgafxEvents              an array of pending keyboard events, each one int:
//                              0-255          a character code to queue
//                              0x100 | scan   a two-code key (0, then scan)
//                              kEscDown       Esc pressed (queues 27 too)
//                              kEscUp         Esc released
// The picture is converted here exactly as the capture does it (6-bit DAC
// values widened as (v << 2) | (v >> 4), the 16 standard colours, the
// true-colour pixels as shown), so the canvas holds the captured frame.
//
// The page is always there, so the "window" counts as open from the start:
// a key wait in text mode (a failure message's "press a key") waits for the
// page's keys rather than reading standard input.
//
// Frame files are not written in the browser: the page saves screenshots
// itself (F12 downloads the canvas as a PNG), and GIF recording and frame
// capture are left to the native build.
#include <emscripten.h>

#include <cstdint>

#include "host_internal.h"

namespace host {

namespace {

constexpr int kTwoCodeKey = 0x100;
constexpr int kEscDown = 0x200;
constexpr int kEscUp = 0x201;

EM_JS(void, web_open, (int width, int height), {
  if (Module["vgafxOpen"]) Module["vgafxOpen"](width, height);
});
EM_JS(void, web_close, (), {
  if (Module["vgafxClose"]) Module["vgafxClose"]();
});
EM_JS(void, web_show, (const uint8_t* rgba, int width, int height), {
  if (Module["vgafxShow"]) Module["vgafxShow"](HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(void, web_frame_shown, (double frame), {
  if (Module["vgafxFrameShown"]) Module["vgafxFrameShown"](frame);
});
EM_JS(int, web_next_event, (), {
  var q = Module["vgafxEvents"];
  return q && q.length ? q.shift() : -1;
});

uint8_t g_rgba[640 * 480 * 4];

inline void put(uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
  p[0] = static_cast<uint8_t>(r);
  p[1] = static_cast<uint8_t>(g);
  p[2] = static_cast<uint8_t>(b);
  p[3] = 255;
}

void fill_rgba() {
  const Display& d = g_display;
  uint8_t* out = g_rgba;
  uint8_t lut[256][3];
  if (display_palette_rgb(lut)) {
    if (d.kind == DisplayKind::Mode13h)
      for (int i = 0; i < 64000; ++i, out += 4) put(out, lut[d.visible[i]][0], lut[d.visible[i]][1], lut[d.visible[i]][2]);
    else
      for (int i = 0; i < 640 * 480; ++i, out += 4) {
        const uint8_t* c = lut[d.line_screen[i] & 15];
        put(out, c[0], c[1], c[2]);
      }
  } else {
    for (int i = 0; i < 64000; ++i, out += 4) {
      uint32_t p = d.true_pixels[i];
      put(out, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
  }
}

}  // namespace

bool window_open(DisplayKind kind) {
  web_open(kind == DisplayKind::LineGraphics ? 640 : 320, kind == DisplayKind::LineGraphics ? 480 : 200);
  return true;
}

void window_close() { web_close(); }

bool window_is_open() { return true; }

void window_show() {
  if (g_display.kind == DisplayKind::Text) return;
  fill_rgba();
  web_show(g_rgba, display_width(), display_height());
}

void window_frame_shown(long frame) { web_frame_shown(static_cast<double>(frame)); }

void window_pump_events() {
  for (int e = web_next_event(); e >= 0; e = web_next_event()) {
    if (e == kEscDown) {
      queue_key(27);
      set_esc_pressed();
    } else if (e == kEscUp) {
      set_esc_released();
    } else if (e & kTwoCodeKey) {
      queue_key_pair(e & 0xFF);
    } else {
      queue_key(e & 0xFF);
    }
  }
}

void window_shutdown() {}

// --- frame files ------------------------------------------------------------------

bool write_display_png(const std::string&, std::string*) { return false; }

Recorder* recorder_open(const std::string&) { return nullptr; }
void recorder_add_frame(Recorder*, long long) {}
void recorder_close(Recorder*, long long) {}

}  // namespace host

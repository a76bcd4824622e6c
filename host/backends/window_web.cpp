// window_web.cpp - the window backend of the browser build: the page's canvas.
//
// The page shell (browser/vgafx.js) provides, on the emscripten Module:
//   vgafxOpen(w, h)          the program entered graphics: show the screen
//   vgafxClose()             back to text mode: the screen keeps its last
//                            picture, the text console comes forward
//   vgafxShow(rgba, w, h)    paint w x h RGBA pixels (a view of wasm memory)
//   vgafxFrameShown(n)       frame n (the poll number the capture would give
//                            it) is finished; returns 1 when the page wants
//                            the latest picture on the canvas now (the frame
//                            N that ?frames=N holds), 2 when it wants the
//                            display as it stands drawn whether it changed
//                            or not (a frame the timeline went back to), 3
//                            for both
//   vgafxSnapshotDue(n)      true when the page keeps a copy of the program
//                            at frame n: the host then waits once
//                            (vgafxBoundary), its stack unwound into memory
//   vgafxBoundary(n)         that wait: a promise the page settles once it
//                            has copied the memory
//   vgafxFast()              true while the page runs the program forward to
//                            a frame it went back to: no wait then hands the
//                            thread back to the browser
//   vgafxPaused()            true while the visitor (or a hidden tab) has
//                            paused the program: it then waits at its next
//                            frame, sleep or yield
//   vgafxKeyTaken(ev, poll)  the page's key event ev entered the keyboard so
//                            that poll number `poll` is the first to see it
//   vgafxNextEvent()         the next pending keyboard event, or -1 (the
//                            page's timeline feeds them again from its tape)
//   vgafxEvents              without vgafxNextEvent, an array of the pending
//                            keyboard events, each one int:
//                              0-255          a character code to queue
//                              0x100 | scan   a two-code key (0, then scan)
//                              kEscDown       Esc pressed (queues 27 too)
//                              kEscUp         Esc released
//
// A finished picture is only marked here; the page converts it when it
// draws (vgafx_web_present, called from its animation frame), so each
// picture is converted at most once however often the program shows it, and
// none while the tab is hidden. The conversion is the capture's (6-bit DAC
// values widened as (v << 2) | (v >> 4), the 16 standard colours, the
// true-colour pixels as shown), so the canvas holds the captured frame.
//
// The page is always there, so the "window" counts as open from the start:
// a key wait in text mode (a failure message's "press a key") waits for the
// page's keys rather than reading standard input.
//
// Frame files are not written in the browser: the page saves screenshots and
// recordings itself, and GIF recording and frame capture are left to the
// native build.
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>

#include "display.h"
#include "window_input.h"
#include "capture.h"
#include "recorder.h"
#include "instant_replay.h"
#include "window_backend.h"
#include "platform.h"
#include "recording.h"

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
EM_JS(int, web_frame_shown, (double frame), {
  var answer = Module["vgafxFrameShown"] ? Module["vgafxFrameShown"](frame) : 0;
  return typeof answer === "number" ? answer : answer ? 1 : 0;
});
EM_JS(int, web_snapshot_due, (double frame),
      { return Module["vgafxSnapshotDue"] && Module["vgafxSnapshotDue"](frame) ? 1 : 0; });
// The program's stack is unwound into memory once the wait has begun; the
// page copies the memory only then (after the await).
EM_ASYNC_JS(void, web_boundary, (double frame), {
  await null;
  if (Module["vgafxBoundary"]) await Module["vgafxBoundary"](frame);
});
EM_JS(int, web_paused, (), { return Module["vgafxPaused"] && Module["vgafxPaused"]() ? 1 : 0; });
EM_JS(void, web_key_taken, (int event, double poll), {
  if (Module["vgafxKeyTaken"]) Module["vgafxKeyTaken"](event, poll);
});
EM_JS(int, web_next_event, (), {
  if (Module["vgafxNextEvent"]) return Module["vgafxNextEvent"]();
  var q = Module["vgafxEvents"];
  return q && q.length ? q.shift() : -1;
});

uint8_t g_rgba[640 * 480 * 4];
bool g_picture_new = false;  // a picture finished since the page last drew
long g_last_frame = 0;       // the last frame the host finished
bool g_in_boundary = false;  // inside a frame boundary, before its poll is answered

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
      for (int i = 0; i < 64000; ++i, out += 4)
        put(out, lut[d.visible[i]][0], lut[d.visible[i]][1], lut[d.visible[i]][2]);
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

// Converts the display as it stands and hands it to the page.
bool present_display() {
  if (g_display.kind == DisplayKind::Text) return false;
  fill_rgba();
  web_show(g_rgba, display_width(), display_height());
  return true;
}

// Converts the latest picture and hands it to the page, once per picture.
bool present_latest() {
  if (!g_picture_new || g_display.kind == DisplayKind::Text) return false;
  g_picture_new = false;
  return present_display();
}

constexpr int kShowLatest = 1;   // vgafxFrameShown's answer: the latest picture now
constexpr int kShowDisplay = 2;  // the display as it stands, new or not

}  // namespace

// The page has no terminal, and it shows every frame as it is made (on the
// virtual clock too, when it asks for one).
void window_start() {}
bool window_live() { return true; }

bool window_open(DisplayKind kind) {
  web_open(kind == DisplayKind::LineGraphics ? 640 : 320, kind == DisplayKind::LineGraphics ? 480 : 200);
  return true;
}

void window_close() {
  present_latest();  // the last picture stays on the screen behind the text
  web_close();
}

bool window_is_open() { return true; }

void window_show() {
  if (g_display.kind != DisplayKind::Text) g_picture_new = true;
}

void window_frame_shown(long frame) {
  g_last_frame = frame;
  // Keys the page has ready now are seen by this poll, as a key script item
  // for this frame would be.
  g_in_boundary = true;
  window_pump_events();
  g_in_boundary = false;
  // The panel's views come with the picture of their frame (none on the way
  // to a frame the page's timeline went back to).
  const bool views = !platform_page_running_ahead() && web_views_due(frame);
  int answer = web_frame_shown(static_cast<double>(frame));
  if ((answer & kShowLatest) || views) present_latest();
  if (answer & kShowDisplay) present_display();
  if (views) web_draw_views(frame);
  else if (!platform_page_running_ahead() && web_probe_due()) web_read_probe(frame);
  // The page keeps a copy of the program here, at the frame boundary.
  if (web_snapshot_due(static_cast<double>(frame))) web_boundary(static_cast<double>(frame));
  // Paused at this frame: keys pressed meanwhile are still this poll's, a
  // panel opened meanwhile gets this frame's views, and its inspector the
  // reading of this frame.
  while (web_paused()) {
    platform_page_sleep_ms(30);
    g_in_boundary = true;
    window_pump_events();
    g_in_boundary = false;
    if (platform_page_running_ahead()) continue;
    if (web_views_due(frame)) web_draw_views(frame);
    else if (web_probe_due()) web_read_probe(frame);
  }
}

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
    if (e != kEscUp) web_key_taken(e, static_cast<double>(g_in_boundary ? g_last_frame : g_last_frame + 1));
  }
}

// The page has no time controls of its own yet: a wait is a sleep that lets
// the browser run.
void window_wait_events(int timeout_ms) {
  platform_sleep_ns(timeout_ms * 1000000LL);
  window_pump_events();
}

void window_shutdown() {}
// The page runs no viewer that rebuilds the program: nothing catches up.
void window_catch_up(bool) {}
bool window_catching_up() { return false; }
void window_session_copied(long) {}
// No viewer records the page's frames.
void window_boundary(long long) {}
void window_ending(long long) {}
bool window_reached_cut(long) { return false; }

// --- frame files ------------------------------------------------------------------

bool write_display_png(const std::string&, std::string*, bool, const Display&) { return false; }
bool write_window_png(const std::string&, std::string*) { return false; }
bool write_rgb_png(const std::string&, const uint8_t*, int, int, const uint8_t**, std::string*) { return false; }

// The page records nothing and keeps no replay.
Recorder* recorder_open(const std::string&, RecordSize, bool, bool, std::string* why) {
  if (why) *why = "the browser records nothing";
  return nullptr;
}
void recorder_loop_clip(Recorder*) {}
bool recorder_add_frame(Recorder*, long long, std::string*, const Display&) { return true; }
bool recorder_close(Recorder*, long long, std::string*, std::string*) { return true; }
bool recorder_behind(const Recorder*) { return false; }
bool recorder_finish(Recorder*& r, const std::string&, long long) {
  r = nullptr;
  return true;
}
void instant_replay_add_frame(long long, const Display&) {}
bool instant_replay_save(const std::string&, RecordSize, std::string* why) {
  if (why) *why = "the browser keeps no replay";
  return false;
}
bool instant_replay_saving() { return false; }
void instant_replay_finish(bool) {}

}  // namespace host

// The page's animation frame: the latest finished picture onto the canvas.
// Returns 1 when there was a new one.
extern "C" EMSCRIPTEN_KEEPALIVE int vgafx_web_present() { return host::present_latest() ? 1 : 0; }
// The display as it stands onto the canvas, whether it changed or not (the
// page's timeline, having put back a copy of the program at a frame).
extern "C" EMSCRIPTEN_KEEPALIVE int vgafx_web_present_display() { return host::present_display() ? 1 : 0; }
// The end of the program's heap: the memory above it has never been used.
extern "C" EMSCRIPTEN_KEEPALIVE double vgafx_web_heap_end() {
  return static_cast<double>(reinterpret_cast<uintptr_t>(sbrk(0)));
}

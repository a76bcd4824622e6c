// views_web.cpp - the program's views for the page's "how it works" panel
// (browser/views.js), in the browser build.
//
// While the panel is open the page asks for the views once per animation
// frame (vgafx_web_views(1); 2 when the panel has just opened, which wants
// them even for the frame already drawn). At the next frame boundary, before
// its poll is answered, every view the program offers (views.h) is drawn into
// a picture of its own, widened to RGBA and handed to the page with the
// frame's number:
//
//   Module.vgafxView(index, count, name, reads, rgba, width, height, frame)
//
// rgba is a view of wasm memory, valid during the call. A closed panel asks
// for nothing (vgafx_web_views(0)), and a frame boundary then costs one test
// of a flag. The pictures are allocated when the views are first drawn and
// kept for the run.
//
// The panel's inspector: vgafx_web_view_probe(view, x, y) asks for the
// values of view `view` at its point (x, y) (view -1: none). They are read
// through the view's probe at a frame boundary, with the views of that frame
// (or at once while the program stands at one, paused), and handed over as
//
//   Module.vgafxViewReading(view, x, y, count, value0, value1, value2, frame)
//
// the values named, in order, by the view's reads.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "window_backend.h"
#include "views.h"

namespace host {

namespace {

EM_JS(void, web_view_reading, (int view, int x, int y, int count, double a, double b, double c, double frame), {
  if (Module["vgafxViewReading"]) Module["vgafxViewReading"](view, x, y, count, a, b, c, frame);
});

EM_JS(void, web_view, (int view, int count, const char* name, const char* reads, const uint8_t* rgba, int width,
                       int height, double frame),
      {
        if (Module["vgafxView"])
          Module["vgafxView"](view, count, UTF8ToString(name), UTF8ToString(reads),
                              HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, frame);
      });

struct ViewBuffers {
  std::vector<vgafx::Rgb> picture;
  std::vector<uint8_t> rgba;
};

bool g_wanted = false;          // the page wants the views of the next frame
long g_drawn_frame = -1;        // the frame whose views the page has
const vgafx::ViewSource* g_source = nullptr;  // the views the buffers were sized for
std::vector<ViewBuffers> g_buffers;

// The point the page's inspector reads; `asked`: not yet read since it was
// asked for.
struct Probe {
  int view = -1;
  int x = 0, y = 0;
  bool asked = false;
};
Probe g_probe;

void size_buffers(const vgafx::ViewSource& views) {
  g_source = &views;
  g_buffers.assign(views.count(), {});
  for (int v = 0; v < views.count(); ++v) {
    const size_t pixels = static_cast<size_t>(views.width(v)) * views.height(v);
    g_buffers[v].picture.resize(pixels);
    g_buffers[v].rgba.resize(pixels * 4);
  }
}

void hand_over(const vgafx::ViewSource& views, int v, long frame) {
  ViewBuffers& b = g_buffers[v];
  const int w = views.width(v), h = views.height(v);
  views.draw(v, {b.picture.data(), w, h});
  uint8_t* out = b.rgba.data();
  for (const vgafx::Rgb& p : b.picture) {
    out[0] = p.red, out[1] = p.green, out[2] = p.blue, out[3] = 255;
    out += 4;
  }
  web_view(v, views.count(), views.name(v), views.reads(v), b.rgba.data(), w, h, static_cast<double>(frame));
}

// The values under the inspector's point, when it lies inside its view.
void read_probe(const vgafx::ViewSource& views, long frame) {
  g_probe.asked = false;
  const Probe p = g_probe;
  if (p.view < 0 || p.view >= views.count() || p.x < 0 || p.y < 0 || p.x >= views.width(p.view) ||
      p.y >= views.height(p.view))
    return;
  const vgafx::Reading r = views.probe(p.view, p.x, p.y);
  web_view_reading(p.view, p.x, p.y, r.count, r.value[0], r.value[1], r.value[2], static_cast<double>(frame));
}

}  // namespace

bool web_views_due(long frame) { return g_wanted && frame != g_drawn_frame && host_views() != nullptr; }

void web_draw_views(long frame) {
  const vgafx::ViewSource& views = *host_views();
  if (&views != g_source) size_buffers(views);
  g_wanted = false;
  g_drawn_frame = frame;
  for (int v = 0; v < views.count(); ++v) hand_over(views, v, frame);
  if (g_probe.view >= 0) read_probe(views, frame);  // the reading follows the frames
}

bool web_probe_due() { return g_probe.asked && host_views() != nullptr; }

void web_read_probe(long frame) { read_probe(*host_views(), frame); }

}  // namespace host

// The page's panel: 0 closed, 1 the views of the next frame, 2 the same and
// the frame already drawn again (the panel has just opened).
extern "C" EMSCRIPTEN_KEEPALIVE void vgafx_web_views(int mode) {
  host::g_wanted = mode != 0;
  if (mode == 2) host::g_drawn_frame = -1;
}

// The panel's inspector: the values of view `view` at (x, y) are wanted from
// the next frame boundary on; view -1: none.
extern "C" EMSCRIPTEN_KEEPALIVE void vgafx_web_view_probe(int view, int x, int y) {
  host::g_probe = {view, x, y, view >= 0};
}

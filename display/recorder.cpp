// recorder.cpp - an animated GIF of the frames of a run.
//
// Each frame is held until the next one arrives, so that it can be shown for
// the time that passed until then (in GIF's hundredths of a second; no frame
// is shown shorter than 2/100 s, the least that viewers honour). Paletted
// displays keep their exact palettes: the first frame's palette is the global
// colour map, later frames with another palette carry a local one. True-colour
// frames get a palette of their own by median cut over a 15-bit histogram and
// a 4 x 4 ordered dither, which keeps smooth gradients free of banding.
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host_internal.h"

namespace host {

struct Recorder {
  GifFileType* gif = nullptr;
  bool started = false;        // screen descriptor written
  int width = 0, height = 0;
  bool have_pending = false;
  long long pending_time = 0;  // ns
  long long shown_until_cs = 0;
  long long origin_ns = 0;
  int colours = 256;
  uint8_t pending[640 * 480];
  GifColorType pending_palette[256];
  GifColorType global_palette[256];
  bool have_written = false;     // the last frame written, which the next one builds on
  uint8_t written[640 * 480];
  GifColorType written_palette[256];
};

namespace {

// --- true-colour quantisation ---------------------------------------------------

struct Box {
  int lo[3], hi[3];  // inclusive 5-bit bounds
  long long count;
};

uint32_t g_histogram[32768];
uint16_t g_inverse[32768];
uint32_t g_inverse_stamp[32768];
uint32_t g_stamp = 0;

int bin_of(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

void shrink(Box& box) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  long long count = 0;
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        uint32_t n = g_histogram[bin_of(r, g, b)];
        if (!n) continue;
        count += n;
        int c[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], c[k]);
          hi[k] = std::max(hi[k], c[k]);
        }
      }
  box.count = count;
  if (count) {
    std::memcpy(box.lo, lo, sizeof lo);
    std::memcpy(box.hi, hi, sizeof hi);
  }
}

int build_palette(const uint32_t* pixels, GifColorType* palette) {
  std::memset(g_histogram, 0, sizeof g_histogram);
  for (int i = 0; i < 64000; ++i) {
    uint32_t p = pixels[i];
    ++g_histogram[bin_of((p >> 19) & 31, (p >> 11) & 31, (p >> 3) & 31)];
  }
  static Box boxes[256];
  int n = 1;
  boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
  shrink(boxes[0]);
  while (n < 256) {
    // Split the box with the most pixels times its longest side.
    int best = -1;
    long long best_score = 0;
    int axis = 0;
    for (int i = 0; i < n; ++i) {
      int a = 0;
      for (int k = 1; k < 3; ++k)
        if (boxes[i].hi[k] - boxes[i].lo[k] > boxes[i].hi[a] - boxes[i].lo[a]) a = k;
      long long side = boxes[i].hi[a] - boxes[i].lo[a];
      long long score = side * boxes[i].count;
      if (side > 0 && score > best_score) {
        best_score = score;
        best = i;
        axis = a;
      }
    }
    if (best < 0) break;
    Box& box = boxes[best];
    // Median along the axis, from the box's histogram projected on it.
    long long marginal[32] = {};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          int c[3] = {r, g, b};
          marginal[c[axis]] += g_histogram[bin_of(r, g, b)];
        }
    long long half = box.count / 2, seen = 0;
    int cut = box.lo[axis];
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
      seen += marginal[v];
      cut = v;
      if (seen >= half) break;
    }
    Box upper = box;
    box.hi[axis] = cut;
    upper.lo[axis] = cut + 1;
    shrink(box);
    shrink(upper);
    boxes[n++] = upper;
  }
  for (int i = 0; i < 256; ++i) palette[i] = GifColorType{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    long long sum[3] = {0, 0, 0}, count = 0;
    for (int r = boxes[i].lo[0]; r <= boxes[i].hi[0]; ++r)
      for (int g = boxes[i].lo[1]; g <= boxes[i].hi[1]; ++g)
        for (int b = boxes[i].lo[2]; b <= boxes[i].hi[2]; ++b) {
          uint32_t h = g_histogram[bin_of(r, g, b)];
          sum[0] += h * (r * 8 + 4);
          sum[1] += h * (g * 8 + 4);
          sum[2] += h * (b * 8 + 4);
          count += h;
        }
    if (count) {
      palette[i].Red = static_cast<GifByteType>(sum[0] / count);
      palette[i].Green = static_cast<GifByteType>(sum[1] / count);
      palette[i].Blue = static_cast<GifByteType>(sum[2] / count);
    }
  }
  return n;
}

uint8_t nearest(const GifColorType* palette, int n, int bin) {
  if (g_inverse_stamp[bin] == g_stamp) return static_cast<uint8_t>(g_inverse[bin]);
  int r = ((bin >> 10) & 31) * 8 + 4, g = ((bin >> 5) & 31) * 8 + 4, b = (bin & 31) * 8 + 4;
  int best = 0;
  long best_d = 1L << 40;
  for (int i = 0; i < n; ++i) {
    long dr = palette[i].Red - r, dg = palette[i].Green - g, db = palette[i].Blue - b;
    long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  g_inverse[bin] = static_cast<uint16_t>(best);
  g_inverse_stamp[bin] = g_stamp;
  return static_cast<uint8_t>(best);
}

void quantise(const uint32_t* pixels, uint8_t* indices, GifColorType* palette) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  int n = build_palette(pixels, palette);
  ++g_stamp;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t p = pixels[y * 320 + x];
      int offset = kBayer[y & 3][x & 3] - 8;  // -8..7
      int c[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
      for (int& v : c) v = std::clamp(v + offset, 0, 255) >> 3;
      indices[y * 320 + x] = nearest(palette, n, bin_of(c[0], c[1], c[2]));
    }
}

// --- writing --------------------------------------------------------------------

void take_display(Recorder* r) {
  const Display& d = g_display;
  uint8_t rgb[256][3];
  if (display_palette_rgb(rgb)) {
    if (d.kind == DisplayKind::Mode13h)
      std::memcpy(r->pending, d.visible, 64000);
    else
      std::memcpy(r->pending, d.line_screen, sizeof d.line_screen);
    for (int i = 0; i < 256; ++i) r->pending_palette[i] = GifColorType{rgb[i][0], rgb[i][1], rgb[i][2]};
  } else {
    quantise(d.true_pixels, r->pending, r->pending_palette);
  }
}

void write_pending(Recorder* r, long long until_ns) {
  if (!r->have_pending || !r->gif) return;
  int colours = r->colours;
  if (!r->started) {
    std::memcpy(r->global_palette, r->pending_palette, sizeof r->global_palette);
    ColorMapObject* map = GifMakeMapObject(colours, r->global_palette);
    EGifPutScreenDesc(r->gif, r->width, r->height, 8, 0, map);
    GifFreeMapObject(map);
    // Loop for ever.
    unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    unsigned char loop[] = {1, 0, 0};
    EGifPutExtensionLeader(r->gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(r->gif, sizeof app, app);
    EGifPutExtensionBlock(r->gif, sizeof loop, loop);
    EGifPutExtensionTrailer(r->gif);
    r->started = true;
  }
  long long end_cs = (until_ns - r->origin_ns + 5000000) / 10000000;
  long long delay = end_cs - r->shown_until_cs;
  if (delay < 2) delay = 2;
  if (delay > 65535) delay = 65535;
  r->shown_until_cs += delay;
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = static_cast<int>(delay);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  size_t len = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(r->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
  // A frame with the palette of the frame before it is written as the
  // rectangle that changed, over the frame before (which stays).
  int x0 = 0, y0 = 0, x1 = r->width - 1, y1 = r->height - 1;
  bool same_palette = r->have_written &&
                      std::memcmp(r->pending_palette, r->written_palette, sizeof(GifColorType) * colours) == 0;
  if (same_palette) {
    x0 = r->width; y0 = r->height; x1 = -1; y1 = -1;
    for (int y = 0; y < r->height; ++y) {
      const uint8_t* a = r->pending + y * r->width;
      const uint8_t* b = r->written + y * r->width;
      if (std::memcmp(a, b, r->width) == 0) continue;
      y0 = std::min(y0, y);
      y1 = y;
      for (int x = 0; x < r->width; ++x)
        if (a[x] != b[x]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one pixel carries the delay
  }
  bool global = std::memcmp(r->pending_palette, r->global_palette, sizeof(GifColorType) * colours) == 0;
  ColorMapObject* local = global ? nullptr : GifMakeMapObject(colours, r->pending_palette);
  int w = x1 - x0 + 1;
  EGifPutImageDesc(r->gif, x0, y0, w, y1 - y0 + 1, false, local);
  if (local) GifFreeMapObject(local);
  for (int y = y0; y <= y1; ++y) EGifPutLine(r->gif, r->pending + y * r->width + x0, w);
  std::memcpy(r->written, r->pending, static_cast<size_t>(r->width) * r->height);
  std::memcpy(r->written_palette, r->pending_palette, sizeof r->written_palette);
  r->have_written = true;
  r->have_pending = false;
}

}  // namespace

Recorder* recorder_open(const std::string& path) {
  int error = 0;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return nullptr;
  GifFileType* gif = EGifOpenFileHandle(fd, &error);
  if (!gif) {
    close(fd);
    return nullptr;
  }
  EGifSetGifVersion(gif, true);
  Recorder* r = new Recorder;
  r->gif = gif;
  return r;
}

void recorder_add_frame(Recorder* r, long long time_ns) {
  if (!r || g_display.kind == DisplayKind::Text) return;
  int w = display_width(), h = display_height();
  if (r->width == 0) {
    r->width = w;
    r->height = h;
    r->colours = g_display.kind == DisplayKind::LineGraphics ? 16 : 256;
    r->origin_ns = time_ns;
  }
  if (w != r->width || h != r->height) return;  // another display kind: not recorded
  write_pending(r, time_ns);
  take_display(r);
  r->pending_time = time_ns;
  r->have_pending = true;
}

void recorder_close(Recorder* r, long long end_time_ns) {
  if (!r) return;
  long long until = end_time_ns > r->pending_time ? end_time_ns : r->pending_time + 20000000;
  write_pending(r, until);
  if (!r->started && r->gif) {
    // A run without frames still leaves a valid one-pixel GIF behind.
    GifColorType black[2] = {{0, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, black);
    EGifPutScreenDesc(r->gif, 1, 1, 1, 0, map);
    EGifPutImageDesc(r->gif, 0, 0, 1, 1, false, nullptr);
    GifPixelType zero = 0;
    EGifPutLine(r->gif, &zero, 1);
    GifFreeMapObject(map);
  }
  int error = 0;
  if (r->gif) EGifCloseFile(r->gif, &error);
  delete r;
}

}  // namespace host

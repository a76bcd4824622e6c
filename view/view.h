// view.h - a view of an effect's working: a picture drawn from its State.
//
// A core names its views in a table of View<State>; each draws from a const
// State into an RGB picture of its own size and reads the value under a point,
// and neither ever changes the State, so a frame shows the same whether its
// views are drawn or not. The host, the tests and the browser list and draw
// them without knowing the State through ViewSource:
//
//   const vgafx::View<flatblob::State> (&all)[2] = flatblob::kViews;
//   std::vector<vgafx::Rgb> rgb(all[0].width * all[0].height);   // once
//   all[0].draw(state, {rgb.data(), all[0].width, all[0].height});
//   vgafx::Reading r = all[0].probe(state, x, y);                 // r.value[0] ...
//
//   vgafx::StateViews<flatblob::State> views(state, flatblob::kViews);
//   host_offer_views(&views);                                    // host/engine/views.h
#pragma once

#include <cstdint>
#include <span>

namespace vgafx {

struct Rgb {
  uint8_t red, green, blue;
};

// Rows top first, `width` pixels apart.
struct Picture {
  Rgb* pixels;
  int width;
  int height;
  Rgb& at(int x, int y) const { return pixels[y * width + x]; }
};

// What a view holds under one of its points: up to three numbers, named by
// the view's `reads` ("field", "height, slope x, slope y").
struct Reading {
  double value[3] = {0, 0, 0};
  int count = 0;
};

template <class State>
struct View {
  const char* name;   // one word, unique among the program's views
  const char* reads;  // what the probe's values are, comma-separated
  int width;
  int height;
  void (*draw)(const State& state, Picture picture);
  Reading (*probe)(const State& state, int x, int y);  // x, y inside the picture
};

// The views of one running program, with the State hidden.
class ViewSource {
 public:
  virtual int count() const = 0;
  virtual const char* name(int view) const = 0;
  virtual const char* reads(int view) const = 0;
  virtual int width(int view) const = 0;
  virtual int height(int view) const = 0;
  virtual void draw(int view, Picture picture) const = 0;
  virtual Reading probe(int view, int x, int y) const = 0;
  // The view named `name`, or -1.
  int find(const char* wanted) const {
    for (int v = 0; v < count(); ++v) {
      const char* a = name(v);
      const char* b = wanted;
      while (*a && *a == *b) ++a, ++b;
      if (*a == *b) return v;
    }
    return -1;
  }

 protected:
  ~ViewSource() = default;
};

// The views of `state`, which must outlive this.
template <class State>
class StateViews final : public ViewSource {
 public:
  StateViews(const State& state, std::span<const View<State>> views) : state_(state), views_(views) {}
  int count() const override { return static_cast<int>(views_.size()); }
  const char* name(int v) const override { return views_[v].name; }
  const char* reads(int v) const override { return views_[v].reads; }
  int width(int v) const override { return views_[v].width; }
  int height(int v) const override { return views_[v].height; }
  void draw(int v, Picture picture) const override { views_[v].draw(state_, picture); }
  Reading probe(int v, int x, int y) const override { return views_[v].probe(state_, x, y); }

 private:
  const State& state_;
  std::span<const View<State>> views_;
};

// A dark-blue - red - yellow - white ramp for a level from 0 to 1 (clamped),
// the colouring of the views that show a quantity.
inline Rgb heat(double level) {
  if (!(level > 0)) level = 0;
  if (level > 1) level = 1;
  auto part = [](double t) { return static_cast<uint8_t>(t <= 0 ? 0 : t >= 1 ? 255 : t * 255); };
  return {part(level * 3), part(level * 3 - 1), part(level * 3 - 2 > 0 ? level * 3 - 2 : level * 0.6)};
}

inline Rgb grey(int level) {
  uint8_t v = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
  return {v, v, v};
}

// A line of one colour from (x0, y0) to (x1, y1), clipped to the picture.
inline void draw_line(Picture p, int x0, int y0, int x1, int y1, Rgb colour) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
  for (int err = dx + dy;;) {
    if (x0 >= 0 && x0 < p.width && y0 >= 0 && y0 < p.height) p.at(x0, y0) = colour;
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

inline void fill(Picture p, Rgb colour) {
  for (int i = 0; i < p.width * p.height; ++i) p.pixels[i] = colour;
}

}  // namespace vgafx

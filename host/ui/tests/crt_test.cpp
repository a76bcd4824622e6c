// The CRT look drawn into a plain buffer: it fills exactly its rectangle,
// keeps each picture row's colour along the row, darkens the gaps between
// scanlines only where the window has room for them, and the aperture grille
// keeps one channel of three in each column.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "crt.h"

namespace {

constexpr uint32_t kUntouched = 0x12345678u;

struct Window {
  int w, h;
  std::vector<uint32_t> pixels;
  Window(int w_, int h_) : w(w_), h(h_), pixels(static_cast<size_t>(w_) * h_, kUntouched) {}
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

std::vector<uint32_t> flat_picture(uint32_t colour, int w = 320, int h = 200) {
  return std::vector<uint32_t>(static_cast<size_t>(w) * h, colour);
}

int red(uint32_t p) { return (p >> 16) & 0xFF; }
int green(uint32_t p) { return (p >> 8) & 0xFF; }
int blue(uint32_t p) { return p & 0xFF; }

TEST(CrtLook, FillsItsRectangleAndNothingElse) {
  Window win(1000, 700);
  host::CrtLook crt;
  auto picture = flat_picture(0xFF646464u);
  crt.render(picture.data(), 320, 200, win.pixels.data(), win.w, 100, 50, 800, 600, true);
  for (int y = 0; y < win.h; ++y)
    for (int x = 0; x < win.w; ++x) {
      bool inside = x >= 100 && x < 900 && y >= 50 && y < 650;
      ASSERT_EQ(win.at(x, y) == kUntouched, !inside) << x << "," << y;
    }
}

TEST(CrtLook, ScanlinesShowWhereTheWindowHasRoomForThem) {
  struct Case {
    int h;
    bool scanlines;
  };
  for (Case c : {Case{1080, true}, Case{960, true}, Case{400, false}, Case{300, false}}) {
    int w = c.h * 4 / 3;
    Window win(w, c.h);
    host::CrtLook crt;
    auto picture = flat_picture(0xFF646464u);
    crt.render(picture.data(), 320, 200, win.pixels.data(), w, 0, 0, w, c.h, false);
    std::set<uint32_t> row_values;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 1; x < w; ++x) ASSERT_EQ(win.at(x, y), win.at(0, y)) << "row " << y << " of " << c.h;
      row_values.insert(win.at(0, y));
    }
    int brightest = 0, darkest = 255;
    for (uint32_t v : row_values) {
      EXPECT_TRUE(red(v) == green(v) && green(v) == blue(v)) << std::hex << v;  // grey stays grey
      brightest = std::max(brightest, red(v));
      darkest = std::min(darkest, red(v));
    }
    EXPECT_GE(brightest, 100) << c.h;  // the glow makes up for the gaps
    if (c.scanlines) EXPECT_LT(darkest, brightest * 6 / 10) << c.h;
    else EXPECT_EQ(darkest, brightest) << c.h;
  }
}

TEST(CrtLook, EveryPictureRowIsShownOnceAndInOrder) {
  // A window as tall as the raster (400 lines for 200, 480 for 480) has no
  // room for gaps, so each row keeps its colour: the row number spelt in red
  // (row / 4) and green (row % 4 * 40), which the glow cannot make collide.
  for (int pic_h : {200, 480}) {
    int pic_w = pic_h == 200 ? 320 : 640, h = pic_h == 200 ? 400 : 480, w = h * 4 / 3;
    std::vector<uint32_t> picture(static_cast<size_t>(pic_w) * pic_h);
    for (int y = 0; y < pic_h; ++y)
      for (int x = 0; x < pic_w; ++x)
        picture[static_cast<size_t>(y) * pic_w + x] = 0xFF000000u | (y / 4) << 16 | (y % 4 * 40) << 8;
    Window win(w, h);
    host::CrtLook crt;
    crt.render(picture.data(), pic_w, pic_h, win.pixels.data(), w, 0, 0, w, h, false);
    std::set<int> seen;
    int previous = -1;
    for (int y = 0; y < h; ++y) {
      uint32_t p = win.at(w / 2, y);
      int key = red(p) << 8 | green(p);
      ASSERT_GE(key, previous) << "window row " << y << " of " << pic_h << "-line picture";
      previous = key;
      seen.insert(key);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(pic_h));
  }
}

TEST(CrtLook, TheApertureGrilleKeepsOneChannelInThree) {
  Window win(1440, 1080);
  host::CrtLook crt;
  auto picture = flat_picture(0xFF808080u);
  crt.render(picture.data(), 320, 200, win.pixels.data(), win.w, 0, 0, win.w, win.h, true);
  int y = 0;
  for (int r = 0; r < win.h; ++r)
    if (red(win.at(0, r)) > red(win.at(0, y))) y = r;  // a row at a beam's centre
  for (int x = 0; x < 30; ++x) {
    uint32_t p = win.at(x, y);
    int kept = x % 3 == 0 ? red(p) : x % 3 == 1 ? green(p) : blue(p);
    for (int other : {red(p), green(p), blue(p)}) {
      if (other != kept) {
        EXPECT_LT(other, kept * 3 / 4) << "column " << x;
      }
    }
  }
}

}  // namespace

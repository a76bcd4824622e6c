// The on-screen display's words: the Ctrl+H help names every window key the
// entry point's help names (./vgafx --help, "In the window"), and the
// inspector's numbers carry their units.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "display.h"
#include "overlay.h"
#include "testkit.h"
#include "view_window.h"
#include "views.h"
#include "window_views.h"

namespace {

// The keys of the entry point's "In the window" lines: the first column,
// split at commas, "or" and spaces ("Pause or Ctrl+P, Ctrl+." gives three).
std::vector<std::string> entry_point_window_keys() {
  auto r = testkit::run_program(std::string(VGAFX_SOURCE_DIR) + "/vgafx", VGAFX_SOURCE_DIR, {}, {"--help"});
  std::istringstream in(r.out);
  std::string line;
  std::vector<std::string> keys;
  bool in_window = false;
  while (std::getline(in, line)) {
    if (line == "In the window:") {
      in_window = true;
      continue;
    }
    if (!in_window || line.size() < 3 || line.rfind("  ", 0) != 0) continue;
    std::istringstream words(line.substr(2, line.find("   ", 2) - 2));
    std::string word;
    while (words >> word) {
      if (word.back() == ',') word.pop_back();
      if (word != "or" && word != "the" && word != "window") keys.push_back(word);
    }
  }
  return keys;
}

TEST(OverlayHelp, NamesEveryWindowKeyOfTheEntryPointsHelp) {
  std::string help;
  for (const char* line : host::overlay_help_lines()) help += std::string(line) + "\n";
  auto keys = entry_point_window_keys();
  ASSERT_GE(keys.size(), 15u) << "the entry point's help lists the window keys";
  for (const std::string& key : keys) EXPECT_NE(help.find(key), std::string::npos) << key << " is not in\n" << help;
}

TEST(OverlayInspector, EachNumberSaysWhatItIs) {
  host::Display& d = host::g_display;
  d.kind = host::DisplayKind::Mode13h;
  d.visible[64 * 320 + 120] = 37;
  d.dac[3 * 37] = 12, d.dac[3 * 37 + 1] = 40, d.dac[3 * 37 + 2] = 63;
  EXPECT_EQ(host::overlay_pixel_description(120, 64), "x 120 y 64   index 37   DAC (0-63) 12 40 63   8-bit #30A2FF");
  d.kind = host::DisplayKind::LineGraphics;
  d.line_screen[479 * 640 + 639] = 6;
  EXPECT_EQ(host::overlay_pixel_description(639, 479), "x 639 y 479   colour 6   RGB #AA5500");
  d.kind = host::DisplayKind::TrueColour;
  d.true_pixels[5] = 0x00123456;
  EXPECT_EQ(host::overlay_pixel_description(5, 0), "x 5 y 0   RGB #123456");
  d = host::Display();
}

// A view whose probe gives back the point it is asked about (the row
// doubled), its picture one colour.
class PointView final : public vgafx::ViewSource {
 public:
  int count() const override { return 1; }
  const char* name(int) const override { return "grid"; }
  const char* reads(int) const override { return "column, twice the row"; }
  int width(int) const override { return 100; }
  int height(int) const override { return 50; }
  void draw(int, vgafx::Picture p) const override { vgafx::fill(p, {0x12, 0x34, 0x56}); }
  vgafx::Reading probe(int, int x, int y) const override { return {{double(x), 2.0 * y}, 2}; }
};

// The inspector over a view: the window's point goes through the composed
// picture's panels to the view's own pixel, and the reading of that pixel is
// the view's probe, named as the view names its values.
TEST(OverlayInspector, ReadsAViewThroughItsProbe) {
  host::g_display.kind = host::DisplayKind::Mode13h;
  PointView views;
  host_offer_views(&views);
  std::vector<uint32_t> picture(320 * 200, 0xFF0000FFu), composed(host::kLargestComposed);
  host::view_next();  // outside a frame boundary: drawn at the next one
  EXPECT_EQ(host::shown_view().layout, host::ViewLayout::Picture);
  ASSERT_TRUE(host::view_draw_now());
  const host::ShownView& view = host::shown_view();
  ASSERT_EQ(view.layout, host::ViewLayout::Alone);

  host::ViewPanels panels = host::compose_view_picture(view, picture.data(), 320, 200, true, composed.data());
  EXPECT_EQ(panels.width, 100);
  EXPECT_EQ(composed[20 * 100 + 30], 0xFF123456u);
  int which = -1, x = -1, y = -1;
  ASSERT_TRUE(host::panel_point(panels, 30, 20, &which, &x, &y));
  EXPECT_EQ(which, host::kViewPanel);
  host::view_probe(x, y);
  EXPECT_EQ(host::overlay_view_description(view, x, y), "view grid   x 30 y 20   reading ...");
  host::view_draw_now();  // the next frame boundary
  EXPECT_EQ(host::overlay_view_description(view, x, y), "view grid   x 30 y 20   column 30   twice the row 40");
  // Whole numbers as they are, others to six figures, a texel as its colour.
  auto reading = std::make_unique<host::ShownView>(view);  // large: not on the stack
  std::snprintf(reading->reads, sizeof reading->reads, "field, u, texel");
  reading->reading_count = 3;
  reading->reading[0] = 0.53125, reading->reading[1] = 201, reading->reading[2] = 0x6A0673;
  EXPECT_EQ(host::overlay_view_description(*reading, x, y),
            "view grid   x 30 y 20   field 0.53125   u 201   texel RGB #6A0673");

  // Beside the picture, shown 4:3: the picture's row 100 is the panel's 120.
  host::view_beside();
  host::view_draw_now();
  panels = host::compose_view_picture(view, picture.data(), 320, 200, true, composed.data());
  EXPECT_EQ(panels.width, 100 + host::kViewGap + 320);
  EXPECT_EQ(panels.height, 240);
  ASSERT_TRUE(host::panel_point(panels, 100 + host::kViewGap + 160, 120, &which, &x, &y));
  EXPECT_EQ(which, host::kPicturePanel);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(composed[120 * panels.width + 100 + host::kViewGap + 160], 0xFF0000FFu);
  EXPECT_FALSE(host::panel_point(panels, 100 + 2, 120, &which, &x, &y)) << "the gap is neither";

  host::view_beside();
  host::view_next();  // the picture again, at once
  EXPECT_EQ(host::shown_view().layout, host::ViewLayout::Picture);
  host_offer_views(nullptr);
  host::g_display = host::Display();
}

}  // namespace

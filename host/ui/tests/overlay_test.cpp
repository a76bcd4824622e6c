// The on-screen display's words: the Ctrl+H help names every window key the
// entry point's help names (./vgafx --help, "In the window"), and the
// inspector's numbers carry their units.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "display.h"
#include "overlay.h"
#include "testkit.h"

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

}  // namespace

// The Ctrl+H help on the screen names every window key the entry point's
// help names (./vgafx --help, "In the window"): a key added to one is seen
// missing from the other.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace

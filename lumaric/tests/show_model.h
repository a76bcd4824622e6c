// show_model.h - what each captured frame of a headless show should be,
// derived from the stage rules: which pass rendered it, in which look, plain
// or bumped, under which palette level. Used by the end-to-end tests.
#pragma once

#include <map>
#include <vector>

namespace lumtest {

struct FrameState {
  int pass;   // the pass of the main loop whose angles the frame shows
  int look;   // 0 shaded, 1 reflection, 2 texture
  int bump;   // 0 or 1
  int level;  // palette level: 63 after the fade-in, 64 after a look change
};

// poll_keys: poll number -> the first code the program reads at that poll.
// Returns one state per captured frame (one per poll).
std::vector<FrameState> model_show(const std::map<int, int>& poll_keys);

}  // namespace lumtest

// show_model.cpp - the stage rules as a frame list. See show_model.h.
#include "show_model.h"

#include <cstdint>

namespace lumtest {

std::vector<FrameState> model_show(const std::map<int, int>& poll_keys) {
  std::vector<FrameState> frames;
  uint32_t count = 0;
  int look = 0, bump = 0, level = 63;
  for (int pass = 0;; ++pass) {
    // The pass renders with the current look and bump; a stage action that
    // sets up a new look renders its first frame again, plain.
    FrameState shown{pass, look, bump, level};
    if ((count & 0xFF) == 0) {
      uint32_t stage = count / 256;
      if (stage == 6) return frames;  // ends before its poll
      if (stage == 1 || stage == 3 || stage == 5) bump = 1;
      if (stage == 2 || stage == 4) {
        bump = 0;
        look = stage / 2;
        level = 64;
        shown = {pass, look, bump, level};
      }
    }
    ++count;
    frames.push_back(shown);
    int poll = pass + 1;
    auto key = poll_keys.find(poll);
    if (key != poll_keys.end()) {
      if (key->second != 32) return frames;
      count = (count & 0xFF00) + 0xFF;
    }
  }
}

}  // namespace lumtest

// show_sequence.cpp - the show's order and its words.
#include "show_sequence.h"

#include <chrono>
#include <cstdio>

namespace show {

// Plays the plan's programs by moving one index: ready(i) decides whether a program is played or
// passed over, and the Played that play returns decides whether the index goes on, goes back or
// the show ends. The result is the status of the last play, or 0 when nothing was played.
int play_all(const Plan& plan, const Ready& ready, const PlayOne& play) {
  const int count = static_cast<int>(plan.programs.size());
  bool shown_one = false;  // a program of this pass was shown for a second or more
  int status = 0;
  for (int i = 0; i < count;) {
    const std::string& name = plan.programs[i];
    std::string step = "next";
    if (ready(i)) {
      Turn turn{i, "program " + std::to_string(i + 1) + " of " + std::to_string(count) + " — " + name};
      std::fprintf(stderr, "vgafx: %s\n", turn.status.c_str());
      const auto started = std::chrono::steady_clock::now();
      const Played played = play(turn);
      const long long ran =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
      status = played.status;
      std::fprintf(stderr, "vgafx: show: %s ran %lld s, ended with status %d\n", name.c_str(), ran, status);
      // ran is cut to whole seconds, so 0.9 s counts as 0; a status of 0 counts as shown however
      // short the run.
      if (ran >= 1 || status == 0) shown_one = true;
      if (status == 130 || played.ends_show) return status;
      if (!played.step.empty()) step = played.step;
    }
    if (step == "previous") {
      i = i > 0 ? i - 1 : plan.loop ? count - 1 : 0;
      continue;
    }
    if (++i >= count && plan.loop) {
      // Without this stop, a pass where nothing ran properly would start over endlessly.
      if (!shown_one) {
        std::fprintf(stderr, "vgafx: every program of the show failed at once; the loop stops\n");
        return 2;
      }
      i = 0;
      shown_one = false;
    }
  }
  return status;
}

}  // namespace show

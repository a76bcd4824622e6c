// show_sequence.h - the order of the show, shared by the viewer's show in
// the window and the headless show (tools/show): which program comes next
// (PageDown, PageUp, --loop), what is said of each, when the show ends.
// How a program is shown is the caller's.
//
//   show::Plan plan{bin, data, 20, /*loop=*/false, {"flatblob", "lumaric"}};
//   int status = show::play_all(plan,
//       [&](int index) { return has_data(index); },                  // false: skipped (it says why)
//       [&](const show::Turn& turn) { ... show plan.programs[turn.index] for plan.seconds ...;
//                                     return show::Played{status, ends_show, step}; });
//
// It says "program I of N — NAME" before and "show: NAME ran S s, ended with
// status X" after each program on standard error. Status: the last program's;
// 130 (or the program's) when an interrupt or a signal ended the show; 2 when
// every program of a looping pass failed at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace show {

struct Plan {
  std::string bin, data;  // the programs' folder, the data folders' folder
  long seconds = 20;      // each program's time
  bool loop = false;      // after the last, the first again
  std::vector<std::string> programs;
};

struct Turn {
  int index = 0;       // in plan.programs
  std::string status;  // "program I of N — NAME"
};

struct Played {
  int status = 0;          // the exit status (128 + N after signal N)
  bool ends_show = false;  // an interrupt, a signal or a second close ends the show
  std::string step;        // "previous" or "next" (also empty: the next)
};

using Ready = std::function<bool(int index)>;
using PlayOne = std::function<Played(const Turn& turn)>;

int play_all(const Plan& plan, const Ready& ready, const PlayOne& play);

}  // namespace show

// The show's order: the next and the previous program, the loop, skipped
// programs, and the ends (an interrupt, a loop whose every program fails).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show_sequence.h"

namespace {

struct Case {
  const char* what;
  bool loop;
  std::vector<bool> ready;               // per program
  std::vector<show::Played> outcomes;    // the plays in turn; when they run out, the show is ended
  std::vector<int> want_played;          // program indices, in order
  int want_status;
};

TEST(ShowSequence, PlaysInOrderAndFollowsTheSteps) {
  const show::Played ok{0, false, ""}, failed{1, false, ""}, back{0, false, "previous"};
  const Case cases[] = {
      {"in order", false, {true, true, true}, {ok, ok, failed}, {0, 1, 2}, 1},
      {"previous at the first stays there", false, {true, true}, {back, ok, ok}, {0, 0, 1}, 0},
      {"previous at the first goes round in a loop", true, {true, true, true}, {back}, {0, 2}, 0},
      {"previous in the middle", false, {true, true, true}, {ok, back, ok, ok, ok}, {0, 1, 0, 1, 2}, 0},
      {"a skipped program is not played", false, {true, false, true}, {ok, ok}, {0, 2}, 0},
      {"the loop starts again", true, {true, true}, {ok, ok, ok}, {0, 1, 0, 1}, 0},
      {"an interrupt ends the show", true, {true, true}, {ok, {130, false, ""}, ok}, {0, 1}, 130},
      {"a signal ends the show", false, {true, true}, {{143, true, ""}, ok}, {0}, 143},
      {"a loop whose every program fails at once stops", true, {true, true}, {failed, failed, ok}, {0, 1}, 2},
  };
  for (const Case& c : cases) {
    show::Plan plan{"bin", "data", 1, c.loop, {}};
    for (size_t i = 0; i < c.ready.size(); ++i) plan.programs.push_back("program" + std::to_string(i));
    std::vector<int> played;
    size_t next = 0;
    const int status = show::play_all(
        plan, [&](int i) { return c.ready[i]; },
        [&](const show::Turn& turn) {
          played.push_back(turn.index);
          std::string want = "program ";
          want += std::to_string(turn.index + 1) + " of " + std::to_string(plan.programs.size()) + " — " +
                  plan.programs[turn.index];
          EXPECT_EQ(turn.status, want);
          return next < c.outcomes.size() ? c.outcomes[next++] : show::Played{0, true, ""};
        });
    EXPECT_EQ(played, c.want_played) << c.what;
    EXPECT_EQ(status, c.want_status) << c.what;
  }
}

}  // namespace

// End-to-end runs of build/bin/lumaric, headless, on a small data set of the
// tests' own and on the generated one: the whole show, the stage rules under
// key scripts, frame by frame against an in-process replay of the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"
#include "show_model.h"
#include "testkit.h"

using namespace lumaric;

namespace {

using lumtest::FrameState;

std::string data_folder(const std::string& which) {
  if (which == "small") {
    static std::string dir = lumtest::write_small_data_set(lumtest::ball_mesh(16, 24));
    return dir;
  }
  return testkit::data_set("lumaric");
}

// Starts a State from a data folder the way the program does, and renders
// any frame of the show: backdrop of the look plus the model at that pass.
class Replay {
 public:
  explicit Replay(const std::string& dir) : state(lumtest::started_state(dir)) {}
  void enter(int new_look) { enter_look(*state, static_cast<Look>(new_look)); }
  // The picture on the screen after the render of the given pass.
  const uint8_t* frame(int pass, int bump) {
    state->angle_a = static_cast<int16_t>((127 + 2 * (pass + 1)) % 512);
    state->angle_b = static_cast<int16_t>((20 + 5 * (pass + 1)) % 512);
    state->bump_on = bump;
    copy_screen(state->backdrop, state->back_buffer);
    state->current_rect = kWholeScreen;
    render_frame(*state);
    return state->back_buffer;
  }
  // The capture's PLTE for a look's palette at a fade level.
  std::vector<uint8_t> expected_palette(int which_look, int level) {
    if (which_look == 0) build_ramp_palette(*state);
    if (which_look == 1) build_grey_ramp(*state);
    const uint8_t* dac = which_look == 2 ? state->cut_palette : state->ramp_palette;
    std::vector<uint8_t> bytes(768);
    for (int i = 0; i < 768; ++i) bytes[i] = testkit::dac_to_8bit(dac[i] * level / 64);
    return bytes;
  }

 private:
  std::unique_ptr<State> state;
};

std::vector<uint8_t> palette_bytes(const testkit::Png& png) {
  std::vector<uint8_t> bytes;
  for (const auto& entry : png.palette) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

bool palette_is(const std::string& file, const std::vector<uint8_t>& expected) {
  testkit::Png png;
  return testkit::read_png(file, png) && palette_bytes(png) == expected;
}

class Show : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { dir = data_folder(GetParam()); }
  testkit::RunResult run(const std::string& keys, const std::string& capture) {
    testkit::Env env = {{"VGAFX_HEADLESS", "1"}, {"VGAFX_CAPTURE", capture}};
    if (!keys.empty()) env.push_back({"VGAFX_KEYS", keys});
    return testkit::run_program(testkit::bin("lumaric"), dir, env);
  }
  // Checks the captured frames around every change of the model's states
  // (look, bump, fade level, a pass that does not follow the one before), and
  // the first and the last, against the replay.
  void expect_frames(const std::string& capture, const std::vector<FrameState>& states) {
    auto files = testkit::frame_files(capture);
    ASSERT_EQ(files.size(), states.size());
    std::vector<bool> checked(states.size(), false);
    checked.front() = checked.back() = true;
    for (std::size_t n = 1; n < states.size(); ++n) {
      const FrameState &s = states[n], &before = states[n - 1];
      if (s.look != before.look || s.bump != before.bump || s.level != before.level || s.pass != before.pass + 1)
        checked[n - 1] = checked[n] = checked[std::min(n + 1, states.size() - 1)] = true;
    }
    Replay replay(dir);
    int current_look = -1;
    for (std::size_t n = 0; n < states.size(); ++n) {
      if (!checked[n]) continue;
      const FrameState& s = states[n];
      if (s.look != current_look) {
        replay.enter(s.look);
        current_look = s.look;
      }
      testkit::Png png;
      ASSERT_TRUE(testkit::read_png(capture + "/" + files[n], png)) << files[n];
      ASSERT_EQ(png.width, 320);
      ASSERT_EQ(png.height, 200);
      ASSERT_TRUE(png.paletted);
      const uint8_t* expected = replay.frame(s.pass, s.bump);
      ASSERT_EQ(std::memcmp(png.pixels.data(), expected, 64000), 0)
          << "frame " << n + 1 << " (pass " << s.pass << ", look " << s.look << ", bump " << s.bump << ")";
      ASSERT_EQ(palette_bytes(png), replay.expected_palette(s.look, s.level)) << "frame " << n + 1;
    }
  }
  std::string dir;
};

const std::string kBanner =
    "\n\n\n\n\n\n\n\n\n   Lumaric Demo\n   a mesh in three looks, shaded, reflecting and textured";

TEST_P(Show, WholeShowWithoutKeysEndsByItselfAfterFrame1536) {
  std::string capture = testkit::temp_dir("lumaric-show");
  auto r = run("", capture);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBanner + "\n\n   Initializing........" + kBanner +
                       "\n\n   median-cut colours, bump-mapped light, painter's order\n   thanks for watching\n");
  auto states = lumtest::model_show({});
  ASSERT_EQ(states.size(), 1536u);
  expect_frames(capture, states);
}

TEST_P(Show, TwoSpacesInStageTwoSkipTheReflectionLook) {
  std::string capture = testkit::temp_dir("lumaric-show");
  auto r = run("300:space,301:space", capture);
  EXPECT_EQ(r.status, 0) << r.err;
  auto states = lumtest::model_show({{300, 32}, {301, 32}});
  ASSERT_EQ(states.size(), 1070u);
  for (const auto& s : states) ASSERT_NE(s.look, 1);
  expect_frames(capture, states);
}

// Key scripts and what the stage rules make of them: the number of frames
// captured and the first frame of each look (0: never shown).
struct ScriptCase {
  const char* keys;
  std::map<int, int> poll_keys;  // poll -> first code the program reads
  std::size_t frames;
  int reflection_first, texture_first;
};

TEST_P(Show, KeyScriptsFollowTheStageRules) {
  const ScriptCase cases[] = {
      {"10:space", {{10, 32}}, 1291, 268, 780},       // stage 2 two frames later
      {"256:space", {{256, 32}}, 1281, 258, 770},     // the action due next is skipped
      {"1400:space", {{1400, 32}}, 1401, 513, 1025},  // stage 6 ends two frames later
      {"20:a", {{20, 'a'}}, 20, 0, 0},                // any other key ends the show
      {"100:f1", {{100, 0}}, 100, 0, 0},              // a two-code key: its first code is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string capture = testkit::temp_dir("lumaric-keys");
    auto r = run(c.keys, capture);
    EXPECT_EQ(r.status, 0) << r.err;
    auto states = lumtest::model_show(c.poll_keys);
    EXPECT_EQ(states.size(), c.frames);
    auto files = testkit::frame_files(capture);
    ASSERT_EQ(files.size(), c.frames);
    int reflection_first = 0, texture_first = 0;
    for (std::size_t n = 0; n < states.size(); ++n) {
      if (states[n].look == 1 && !reflection_first) reflection_first = static_cast<int>(n + 1);
      if (states[n].look == 2 && !texture_first) texture_first = static_cast<int>(n + 1);
    }
    EXPECT_EQ(reflection_first, c.reflection_first);
    EXPECT_EQ(texture_first, c.texture_first);
    // The palettes of the captured frames switch where the looks do.
    Replay replay(dir);
    for (int n : {reflection_first, texture_first}) {
      if (n == 0) continue;
      const FrameState& before = states[n - 2];
      const FrameState& first = states[n - 1];
      EXPECT_TRUE(palette_is(capture + "/" + files[n - 1], replay.expected_palette(first.look, first.level))) << n;
      EXPECT_TRUE(palette_is(capture + "/" + files[n - 2], replay.expected_palette(before.look, before.level)))
          << n - 1;
      EXPECT_FALSE(palette_is(capture + "/" + files[n - 2], replay.expected_palette(first.look, first.level))) << n - 1;
    }
    EXPECT_NE(r.out.find("thanks for watching\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(DataSets, Show, ::testing::Values("small", "generated"),
                         [](const auto& info) { return info.param; });

}  // namespace

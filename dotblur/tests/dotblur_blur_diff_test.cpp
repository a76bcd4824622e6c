// dotblur_blur_diff_test.cpp - the fast blur_and_fade against the reference
// pass, bit for bit: on made-up buffers and on long runs of both programs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dotblur.h"
#include "dotblur_reference.h"
#include "dotflare.h"
#include "dotwave.h"

namespace {

using namespace dotblur;

using Buffer = std::vector<uint8_t>;

void expect_same_pass(const Buffer& start, const char* what) {
  Buffer fast = start, slow = start;
  blur_and_fade(fast.data());
  dotblur_reference::blur_and_fade(slow.data());
  for (int p = 0; p < kWorkBytes; ++p) ASSERT_EQ(fast[p], slow[p]) << what << ": pixel " << p % 320 << "," << p / 320;
}

TEST(BlurDifferential, MadeUpBuffers) {
  std::mt19937 rng(2024);
  // Random levels up to each bound, sparse bright dots, stripes, and uniform
  // fills: every kind of run the speculative row start has to settle on.
  const int bounds[] = {1, 2, 3, 4, 5, 8, 63, 64, 162, 200, 255};
  for (int top : bounds) {
    Buffer b(kWorkBytes);
    for (auto& v : b) v = static_cast<uint8_t>(rng() % (top + 1));
    expect_same_pass(b, "random");
    for (auto& v : b) v = (rng() % 97 == 0) ? static_cast<uint8_t>(top) : 0;
    expect_same_pass(b, "sparse");
    for (int p = 0; p < kWorkBytes; ++p) b[p] = static_cast<uint8_t>(((p / 7) % 2) * top);
    expect_same_pass(b, "stripes");
    std::fill(b.begin(), b.end(), static_cast<uint8_t>(top));
    expect_same_pass(b, "uniform");
  }
  Buffer zero(kWorkBytes, 0);
  expect_same_pass(zero, "zero");
}

TEST(BlurDifferential, RepeatedPassesFadeIdentically) {
  std::mt19937 rng(99);
  Buffer fast(kWorkBytes), slow;
  for (auto& v : fast) v = static_cast<uint8_t>(rng());
  slow = fast;
  for (int n = 0; n < 300; ++n) {
    blur_and_fade(fast.data());
    dotblur_reference::blur_and_fade(slow.data());
    ASSERT_EQ(std::memcmp(fast.data(), slow.data(), kWorkBytes), 0) << "after pass " << n + 1;
  }
}

template <typename State, typename FastFrame, typename ReferenceFrame>
void expect_same_frames(int frames, FastFrame fast_frame, ReferenceFrame reference_frame, const char* what) {
  auto fast = std::make_unique<State>(), slow = std::make_unique<State>();
  start(*fast);
  start(*slow);
  for (int f = 0; f < frames; ++f) {
    fast_frame(*fast);
    reference_frame(*slow);
    ASSERT_EQ(std::memcmp(fast->work_buffer, slow->work_buffer, kWorkBytes), 0) << what << " frame " << f + 1;
  }
}

TEST(BlurDifferential, DotflareFrames) {
  // 720 frames: six full turns of the torus.
  expect_same_frames<dotflare::State>(720, dotflare::frame, dotblur_reference::dotflare_frame, "dotflare");
}

TEST(BlurDifferential, DotwaveFrames) {
  // A whole swing round the ellipse.
  expect_same_frames<dotwave::State>(720, dotwave::frame, dotblur_reference::dotwave_frame, "dotwave");
}

}  // namespace

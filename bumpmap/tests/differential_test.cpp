// differential_test.cpp - the program's kernels against the straightforward
// reference renderers: identical pictures over whole light paths and varied
// height pictures and light maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bumpmap.h"
#include "bumpmap_reference.h"
#include "light.h"
#include "phong.h"

using namespace bumpmap;

namespace {

// Xorshift step that advances the caller's state in place. The state must start non-zero, because
// shifts and xors of zero stay zero and the noise would never begin. The seeds used below (from
// 99, 7 and 1234 upwards) meet that.
uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Height pictures that reach every slope: noise, extremes, flat, smooth hills,
// single spikes.
std::vector<uint8_t> make_heights(int kind, uint32_t seed) {
  std::vector<uint8_t> h(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      uint8_t value = 0;
      switch (kind) {
        case 0: value = uint8_t(next_random(seed)); break;
        case 1: value = (next_random(seed) & 1) ? 255 : 0; break;
        case 2: value = 128; break;
        // The sum is taken mod 256, so the hills also have sharp edges where it wraps. At x = 10,
        // y = 10 it is 70 + 30 + 20 = 120.
        case 3: value = uint8_t((x * 7 + y * 3 + (x * y) / 5) & 255); break;
        default: value = (next_random(seed) % 97 == 0) ? 255 : 3; break;
      }
      h[size_t(y * kScreenWidth + x)] = value;
    }
  }
  return h;
}

std::vector<uint8_t> make_light_map(int kind, uint32_t seed) {
  std::vector<uint8_t> m(kLightMapBytes);
  for (size_t i = 0; i < m.size(); ++i) {
    switch (kind) {
      case 0: m[i] = uint8_t(next_random(seed)); break;
      // With i = 256 * u + v this is (31 * v + u) mod 256. As 31 is odd, the 256 texels of one row
      // all differ, and the next row is shifted by one, so a wrong row or column shows up as a
      // wrong value.
      case 1: m[i] = uint8_t(i * 31 + (i >> 8)); break;  // every texel tells its place
      default: m[i] = 255; break;
    }
  }
  return m;
}

std::vector<BumpKernel> available_kernels() {
  std::vector<BumpKernel> kernels;
  // A kernel this machine cannot run is left out here, so the tests pass over it without calling
  // it.
  for (BumpKernel k : {BumpKernel::scalar, BumpKernel::sse2, BumpKernel::avx2})
    if (bump_kernel_available(k)) kernels.push_back(k);
  return kernels;
}

// Lights along both programs' paths plus positions far off the picture and at
// the ends of the 16-bit range, where the sums wrap.
std::vector<LightPosition> test_lights() {
  std::vector<LightPosition> lights;
  for (int amplitude : {90, 128}) {
    State state;
    build_sine_table(state.sine_table, amplitude);
    // Frames 0, 5, ... 255 give 52 positions for each amplitude. The state is stepped five times
    // between samples so that the sampled lights lie on the real path.
    for (int frame = 0; frame < 256; frame += 5) {
      lights.push_back(light_position(state));
      for (int k = 0; k < 5; ++k) advance_light_path(state);
    }
  }
  // Paired with themselves these give 81 lights, added after the 104 taken from the paths.
  const int16_t extremes[] = {-32768, -32767, -300, -129, 0, 255, 400, 32512, 32767};
  for (int16_t lx : extremes)
    for (int16_t ly : extremes) lights.push_back({lx, ly});
  return lights;
}

TEST(Differential, PhongKernelsMatchTheReference) {
  std::vector<uint8_t> picture(kScreenBytes), expected(kScreenBytes);
  const auto lights = test_lights();
  for (int height_kind = 0; height_kind < 5; ++height_kind) {
    std::vector<uint8_t> heights = make_heights(height_kind, 99u + uint32_t(height_kind));
    for (int map_kind = 0; map_kind < 3; ++map_kind) {
      std::vector<uint8_t> map = make_light_map(map_kind, 7u + uint32_t(map_kind));
      for (BumpKernel kernel : available_kernels()) {
        for (const LightPosition& light : lights) {
          // Both pictures start from the same odd value, so a pixel written by one renderer and
          // left alone by the other shows as a difference. It also wipes the result of the
          // previous light.
          std::fill(expected.begin(), expected.end(), 0x5A);
          std::fill(picture.begin(), picture.end(), 0x5A);
          bumpmap_reference::render_phong(heights.data(), map.data(), expected.data(), light.x, light.y);
          render_phong(heights.data(), map.data(), {picture.data(), kScreenWidth}, light.x, light.y, kernel);
          // The whole buffer is compared, border included. ASSERT ends the test at the first
          // mismatch, and the message gives the loop values needed to repeat it.
          ASSERT_EQ(std::memcmp(picture.data(), expected.data(), picture.size()), 0)
              << "kernel " << int(kernel) << " heights " << height_kind << " map " << map_kind << " light " << light.x
              << "," << light.y;
        }
      }
    }
  }
}

TEST(Differential, LightKernelsMatchTheReference) {
  std::vector<uint8_t> picture(kScreenBytes), expected(kScreenBytes);
  const auto lights = test_lights();
  for (int height_kind = 0; height_kind < 5; ++height_kind) {
    std::vector<uint8_t> heights = make_heights(height_kind, 1234u + uint32_t(height_kind));
    for (BumpKernel kernel : available_kernels()) {
      for (const LightPosition& light : lights) {
        std::fill(expected.begin(), expected.end(), 0x5A);
        std::fill(picture.begin(), picture.end(), 0x5A);
        bumpmap_reference::render_light(heights.data(), expected.data(), light.x, light.y);
        render_light(heights.data(), {picture.data(), kScreenWidth}, light.x, light.y, kernel);
        ASSERT_EQ(std::memcmp(picture.data(), expected.data(), picture.size()), 0)
            << "kernel " << int(kernel) << " heights " << height_kind << " light " << light.x << "," << light.y;
      }
    }
  }
}

// Every product a * b the light can form, through a picture whose slopes sweep
// the whole range on every row, so the vector division by 192 meets them all.
TEST(Differential, LightKernelsMatchOnEverySlope) {
  std::vector<uint8_t> heights(kScreenBytes), picture(kScreenBytes), expected(kScreenBytes);
  // The squares make the slope grow along the row. In row 2, x = 30 has 66 on its right and 26 on
  // its left, a difference of 40; further on the values wrap mod 256 and the sign changes too.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      heights[size_t(y * kScreenWidth + x)] = uint8_t(((x * x) / 3 + (y * y) / 2) & 255);
  for (BumpKernel kernel : available_kernels()) {
    // Steps of 7 and 11 give 81 by 41 lights. The pictures are not refilled between them: both
    // start at zero and take the same sequence of lights, so they must stay equal throughout.
    for (int16_t lx = -120; lx <= 440; lx += 7) {
      for (int16_t ly = -120; ly <= 320; ly += 11) {
        bumpmap_reference::render_light(heights.data(), expected.data(), lx, ly);
        render_light(heights.data(), {picture.data(), kScreenWidth}, lx, ly, kernel);
        ASSERT_EQ(std::memcmp(picture.data(), expected.data(), picture.size()), 0)
            << "kernel " << int(kernel) << " light " << lx << "," << ly;
      }
    }
  }
}

}  // namespace

// lumaric_palette.cpp - shading curve, ramps, colour samples, median cut.
// See lumaric_palette.h.
#include "lumaric_palette.h"

#include <cmath>
#include <cstring>

#include "lumaric_data.h"

namespace lumaric {

// Lambert cosine times weight, plus a highlight near the viewer, scaled and clamped to 0..1. For
// weight 0.21, highlight_weight 1, scale 0.83, no ambient and theta 0: (0.21 + 0.9) x 0.83 = 0.92,
// which dac_component turns into 58.
float shade_curve(float weight, float highlight_weight, float scale, float ambient_weight, float theta,
                  int highlight_exponent) {
  const double eighth_turn = M_PI / 4;  // the highlight lies inside 45 degrees
  float s = static_cast<float>(std::cos(static_cast<double>(theta)) * weight);
  // Past 45 degrees cos(2 theta) is negative, and an even exponent such as 150 would make the
  // highlight grow again towards the silhouette. At the limit itself the term is 0, so it ends
  // without a visible step.
  if (static_cast<double>(theta) < eighth_turn) {
    double highlight = std::pow(std::cos(2.0 * static_cast<double>(theta)), highlight_exponent);
    s = static_cast<float>(static_cast<double>(highlight_weight) * 0.9 * highlight + s);
  }
  s = static_cast<float>(static_cast<double>(scale) * s);
  // The ambient part is added after the scaling, so scale does not dim it.
  s = static_cast<float>(static_cast<double>(ambient_weight) * 0.2 * weight + s);
  // The clamp keeps dac_component within 0..63; a weight of 0.86 with full highlight would
  // otherwise reach 1.46.
  if (s > 1.0f) s = 1.0f;
  if (s < 0.0f) s = 0.0f;
  return s;
}

// 63 x a curve value, truncated: one 6-bit DAC component.
static uint8_t dac_component(float brightness) { return static_cast<uint8_t>(static_cast<int>(63.0 * brightness)); }

void build_ramp_palette(State& state) {
  uint8_t* ramp_palette = state.ramp_palette;
  ramp_palette[0] = ramp_palette[1] = ramp_palette[2] = 0;
  for (int n = 1; n < 256; ++n) {
    // Entry 255 faces the viewer (theta 0); entry 1 is almost edge-on.
    float theta = static_cast<float>((255 - n) / 255.0 * M_PI / 2);
    ramp_palette[n * 3 + 0] = dac_component(shade_curve(0.21f, 1.0f, 0.83f, 0.0f, theta, 150));
    ramp_palette[n * 3 + 1] = dac_component(shade_curve(0.47f, 1.0f, 0.83f, 0.0f, theta, 150));
    ramp_palette[n * 3 + 2] = dac_component(shade_curve(0.86f, 1.0f, 0.83f, 0.0f, theta, 150));
  }
}

void build_grey_ramp(State& state) {
  uint8_t* ramp_palette = state.ramp_palette;
  for (int i = 0; i < 256; ++i) {
    ramp_palette[i * 3 + 0] = ramp_palette[i * 3 + 1] = ramp_palette[i * 3 + 2] = static_cast<uint8_t>(i / 4);
  }
}

void build_colour_samples(State& state) {
  const uint8_t* texture_palette = state.texture_palette;
  for (int c = 0; c < 32; ++c) {
    float weight[3];
    for (int k = 0; k < 3; ++k) {
      // Texture colours are brightened by a fifth before shading: 52 becomes 62, while 56 would
      // become 67 and is held at 63.
      int component = static_cast<int>(texture_palette[c * 3 + k] * 1.2);
      if (component > 63) component = 63;
      weight[k] = static_cast<float>(component) / 63.0f;
    }
    for (int l = 0; l < kLightLevels; ++l) {
      // Level 127 is theta 0, the brightest; level 0 stops just short of 90 degrees.
      float theta = static_cast<float>((127 - l) / 128.0 * M_PI / 2);
      for (int k = 0; k < 3; ++k) {
        state.colour_samples[c * kLightLevels + l][k] =
            dac_component(shade_curve(weight[k], 1.0f, 0.83f, 0.0f, theta, 75));
      }
    }
  }
}

// The upper bound is exclusive, so two halves that share a split value never both claim a sample.
static bool inside(const ColourBox& box, const uint8_t* sample) {
  for (int k = 0; k < 3; ++k) {
    if (sample[k] < box.lower[k] || sample[k] >= box.upper[k]) return false;
  }
  return true;
}

// Starts with the corners swapped and lets each sample inside pull them apart, giving the tightest
// box with an exclusive upper corner. Without any sample the corners stay swapped.
void shrink_box(const State& state, ColourBox& box) {
  ColourBox shrunk;
  for (int k = 0; k < 3; ++k) {
    shrunk.lower[k] = box.upper[k];
    shrunk.upper[k] = box.lower[k];
  }
  for (const auto& sample : state.colour_samples) {
    if (!inside(box, sample)) continue;
    for (int k = 0; k < 3; ++k) {
      if (sample[k] < shrunk.lower[k]) shrunk.lower[k] = sample[k];
      if (sample[k] >= shrunk.upper[k]) shrunk.upper[k] = static_cast<uint8_t>(sample[k] + 1);
    }
  }
  box = shrunk;
}

// Counts the samples per value along the axis and walks up until half are used. With values 5
// (four times), 7 (three) and 9 (three), half is 5, the walk stops at 7 and the result is 8.
int split_box(const State& state, const ColourBox& box, int axis) {
  uint16_t histogram[64] = {};
  int count = 0;
  for (const auto& sample : state.colour_samples) {
    if (!inside(box, sample)) continue;
    ++histogram[sample[axis]];
    ++count;
  }
  int half = count / 2;
  int median = 0;
  for (int m = 0; m < 64; ++m) {
    half -= histogram[m];
    if (half <= 0) {
      median = m;
      break;
    }
  }
  // One past the median, because upper corners are exclusive: the median value itself goes to the
  // lower half.
  return median + 1;
}

// A leaf: its samples name the next palette entry, which takes the box centre.
static void make_leaf(State& state, const ColourBox& box) {
  const uint16_t next_index = state.next_index;
  for (int s = 0; s < kColourSamples; ++s) {
    // colour_table shares its index with colour_samples. The entry is one byte, so a cut may make
    // at most 256 leaves.
    if (inside(box, state.colour_samples[s])) state.colour_table[s] = static_cast<uint8_t>(next_index);
  }
  for (int k = 0; k < 3; ++k) {
    int extent = box.upper[k] - box.lower[k];
    int centre = box.lower[k] + extent / 2;
    if (centre > 63) centre = 63;
    state.cut_palette[next_index * 3 + k] = static_cast<uint8_t>(centre);
  }
  ++state.next_index;
}

// The box is shrunk before the depth test, so a leaf's palette colour is the centre of its
// samples' extent and not of the cut region.
static void cut_box(State& state, ColourBox box, int depth) {
  shrink_box(state, box);
  int d_red = box.upper[0] - box.lower[0];
  int d_green = box.upper[1] - box.lower[1];
  int d_blue = box.upper[2] - box.lower[2];
  if (depth == 0) {
    make_leaf(state, box);
    return;
  }
  int axis;
  // The longest side is cut; on a tie blue wins over red and red over green.
  if (d_blue >= d_red && d_blue >= d_green) {
    axis = 2;
  } else if (d_red >= d_green && d_red >= d_blue) {
    axis = 0;
  } else {
    axis = 1;
  }
  int split = split_box(state, box, axis);
  ColourBox lower_half = box;
  ColourBox upper_half = box;
  lower_half.upper[axis] = static_cast<uint8_t>(split);
  upper_half.lower[axis] = static_cast<uint8_t>(split);
  cut_box(state, lower_half, depth - 1);
  cut_box(state, upper_half, depth - 1);
}

void median_cut_box(State& state, const ColourBox& root, int depth) {
  // Restarting at 0 makes a repeated cut overwrite the palette from its first entry.
  state.next_index = 0;
  cut_box(state, root, depth);
}

void median_cut(State& state) { median_cut_box(state, ColourBox{{0, 0, 0}, {64, 64, 64}}, 8); }

int cut_leaf_count(const State& state) { return state.next_index; }

// Maps the backdrop's brightness onto the shades of texture colour 30: byte 200 becomes level 100.
// It needs median_cut's table and works in place, so a second call would read palette indices as
// brightness.
void recolour_backdrop(State& state) {
  uint8_t* backdrop = state.backdrop;
  for (int i = 0; i < 64000; ++i) backdrop[i] = state.colour_table[30 * kLightLevels + backdrop[i] / 2];
}

}  // namespace lumaric

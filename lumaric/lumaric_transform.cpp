// lumaric_transform.cpp - rotation, projection, shade coordinates, depth bins.
// See lumaric_transform.h.
#include "lumaric_transform.h"

#include <cmath>

#include "lumaric_bump.h"
#include "lumaric_walker.h"

namespace lumaric {

// Entry k holds the arcsine of (k - 128) / 128, spread over about 0..244 with 127 for a zero
// component. Entry 0 computes to -0.5, which truncates to 0, so no entry is negative.
void build_asin_table(State& state) {
  for (int k = 0; k < 256; ++k) {
    float a = static_cast<float>(k - 128) / 128.0f;
    state.asin_table[k] = static_cast<int16_t>(std::asin(static_cast<double>(a)) * 255 / M_PI + 127);
  }
  // sort_into_bins appends to the counts without clearing them, so they must be 0 before the first
  // frame; later draw_bins empties them.
  for (auto& count : state.bin_counts) count = 0;
}

// 256 x cosine and sine of an angle in 1/512 turns, truncated.
static int32_t scaled_cos(int angle) { return static_cast<int32_t>(std::cos(angle / 512.0 * (2 * M_PI)) * 256); }
static int32_t scaled_sin(int angle) { return static_cast<int32_t>(std::sin(angle / 512.0 * (2 * M_PI)) * 256); }

// A full turn is 512, so an angle of 128 gives cosine 0 and sine 256.
Rotation rotation_at(int turn_a, int turn_b) {
  return {scaled_cos(turn_a), scaled_sin(turn_a), scaled_cos(turn_b), scaled_sin(turn_b)};
}

// Turn about x by angle_a, then about y by angle_b; >> 8 is arithmetic.
Rotated rotate(int32_t x, int32_t y, int32_t z, const Rotation& r) {
  int32_t y1 = (y * r.ca - z * r.sa) >> 8;
  int32_t z1 = (y * r.sa + z * r.ca) >> 8;
  // The second turn takes z1, the depth after the first one; swapping the two turns would give a
  // different pose.
  int32_t x2 = (x * r.cb - z1 * r.sb) >> 8;
  int32_t z2 = (x * r.sb + z1 * r.cb) >> 8;
  return {x2, y1, z2};
}

// Perspective division by the distance plus the depth's high byte, then a shift to the screen
// centre. With x2 = 8000, z2 = 5120 and distance 200, d is 220 and x becomes 36 + 160 = 196.
ProjectedVertex project(const Rotated& r, int16_t distance) {
  int16_t depth = static_cast<int16_t>(r.z2);
  int d = (depth >> 8) + distance;  // 72..327 at distance 200
  if (d == 0) d = 1;                // only a view distance below 129 can reach 0
  int16_t sx = static_cast<int16_t>(static_cast<int16_t>(r.x2) / d + 160);
  int16_t sy = static_cast<int16_t>(static_cast<int16_t>(r.y1) / d + 100);
  return {sx, sy, depth};
}

int shade_index(int32_t component) { return static_cast<int16_t>(static_cast<int16_t>(component) + 256) >> 1; }

int16_t shade_coordinate(const State& state, int32_t component) {
  int index = shade_index(component);
  // A component of 256 gives index 256, one past the table, and -258 gives -1; both are pulled
  // back to an end entry.
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  return state.asin_table[index];
}

// The rectangle only grows. transform_mesh does not reset it, so bounds it already held stay
// covered.
static void widen(UpdateRect& current_rect, int16_t x, int16_t y) {
  if (x < current_rect.min_x) current_rect.min_x = x;
  if (x > current_rect.max_x) current_rect.max_x = x;
  if (y < current_rect.min_y) current_rect.min_y = y;
  if (y > current_rect.max_y) current_rect.max_y = y;
}

void transform_mesh(State& state) {
  const Rotation rotation = rotation_at(state.angle_a, state.angle_b);
  for (int i = 0; i < state.vertex_count; ++i) {
    const MeshVertex& v = state.mesh_vertices[i];
    ProjectedVertex p = project(rotate(v.x, v.y, v.z, rotation), state.view_distance);
    widen(state.current_rect, p.x, p.y);
    ScreenVertex& s = state.screen_vertices[i];
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
    // Vertices and normals share their index. The normal gets the same rotation but no projection,
    // and its z component is not used.
    const MeshNormal& n = state.mesh_normals[i];
    Rotated rn = rotate(n.x, n.y, n.z, rotation);
    s.env_row = shade_coordinate(state, rn.x2);
    s.env_col = shade_coordinate(state, rn.y1);
  }
}

// The sign gives the winding on screen, where y runs down. Corners (0,0), (0,10), (10,0) give 100
// and face the viewer; swapping the last two gives -100.
int16_t facet_cross(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  int16_t bax = static_cast<int16_t>(b.x - a.x), acy = static_cast<int16_t>(a.y - c.y);
  int16_t bay = static_cast<int16_t>(b.y - a.y), acx = static_cast<int16_t>(a.x - c.x);
  int16_t first = static_cast<int16_t>(bax * acy);
  int16_t second = static_cast<int16_t>(bay * acx);
  return static_cast<int16_t>(first - second);
}

// Each depth contributes -16..15, so the key can run from -8 to 85, wider than the bins. Three
// corners at depth 4096 give 2 + 2 + 2 + 40 = 46; larger keys are farther away.
int facet_depth_key(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  return (a.z >> 11) + (b.z >> 11) + (c.z >> 11) + 40;
}

// The facet diagnostic goes to the hook the driver installed; either way the
// facet is left out and the show goes on.
static void report_bin_range(const State& state, int facet, int key) {
  if (state.bin_range_hook != nullptr) state.bin_range_hook(facet, key);
}

void sort_into_bins(State& state) {
  const ScreenVertex* sv = state.screen_vertices;
  uint16_t* bin_counts = state.bin_counts;
  for (int f = 0; f < state.facet_count; ++f) {
    const Facet& facet = state.facets[f];
    const ScreenVertex &a = sv[facet.a], &b = sv[facet.b], &c = sv[facet.c];
    // A cross product of 0 passes, so edge-on facets still take a slot.
    if (facet_cross(a, b, c) < 0) continue;
    int key = facet_depth_key(a, b, c);
    // The check comes before the search for a free slot, which indexes bin_counts with the key.
    if (key < 0 || key >= kBinCount) {
      report_bin_range(state, f, key);
      continue;
    }
    while (key < kBinCount && bin_counts[key] == kBinSlots) ++key;
    if (key == kBinCount) continue;  // every farther bin is full: dropped
    // Facets keep their mesh order within a bin, which is also the order they are drawn in.
    state.bin_table[key * kBinSlots + bin_counts[key]] = static_cast<uint16_t>(f);
    ++bin_counts[key];
  }
}

static void draw_facet(const State& state, const Facet& facet) {
  const ScreenVertex& a = state.screen_vertices[facet.a];
  const ScreenVertex& b = state.screen_vertices[facet.b];
  const ScreenVertex& c = state.screen_vertices[facet.c];
  if (state.look == kTextureLook) {
    if (state.bump_on) {
      fill_texture_bumped(a, b, c, state.shade_map, state.texture_map, state.bump_map, state.colour_table,
                          state.back_buffer);
    } else {
      fill_texture_lit(a, b, c, state.shade_map, state.texture_map, state.colour_table, state.back_buffer);
    }
  } else if (state.bump_on) {
    // The shaded and reflection looks share these fillers, which write shade map bytes straight to
    // the screen as palette indices.
    fill_shade_bumped(a, b, c, state.shade_map, state.bump_map, state.back_buffer);
  } else {
    fill_shade(a, b, c, state.shade_map, state.back_buffer);
  }
}

// Going from the highest key down lets nearer facets paint over farther ones, so no depth buffer
// is needed.
void draw_bins(State& state) {
  for (int key = kBinCount - 1; key >= 0; --key) {
    for (int s = 0; s < state.bin_counts[key]; ++s) {
      draw_facet(state, state.facets[state.bin_table[key * kBinSlots + s]]);
    }
    // Only the count is cleared, ready for the next sort. The slots in bin_table keep their
    // facets, and the shading view reads them back between frames.
    state.bin_counts[key] = 0;
  }
}

}  // namespace lumaric

// lumaric_transform.cpp - rotation, projection, shade coordinates, depth bins.
// See lumaric_transform.h.
#include "lumaric_transform.h"

#include <cmath>

#include "lumaric_bump.h"
#include "lumaric_palette.h"
#include "lumaric_walker.h"

namespace lumaric {

// Turns the mesh for one frame, projects it and draws its visible facets from far to near.
// transform_mesh fills screen_vertices, which the facets point into, so it must run before
// sort_into_bins reads their positions and depths. sort_into_bins fills the bins and draw_bins
// empties them again, so the two have to alternate. The pose, look and bump_on are globals set
// from outside between frames.
int16_t angle_a = 127, angle_b = 20;
int16_t view_distance = 200;
int look = 0;
int bump_on = 0;

int16_t asin_table[256];
uint16_t bin_counts[kBinCount];
UpdateRect current_rect = kEmptyRect;
void (*bin_range_hook)(int facet, int key) = nullptr;

void build_asin_table() {
  for (int k = 0; k < 256; ++k) {
    float a = static_cast<float>(k - 128) / 128.0f;
    // Maps a sine to an angle spread over a byte: k = 128 gives 127, k = 0 gives 0 and k = 255
    // gives 244. The shading maps undo this with a sine, so near-edge normals get more room than a
    // linear index would give.
    asin_table[k] = static_cast<int16_t>(std::asin(static_cast<double>(a)) * 255 / M_PI + 127);
  }
  // Bins must be empty before the first sort; after that draw_bins resets them.
  for (auto& count : bin_counts) count = 0;
}

// 256 x cosine and sine of an angle in 1/512 turns, truncated.
static int32_t scaled_cos(int angle) {
  return static_cast<int32_t>(std::cos(angle / 512.0 * (2 * M_PI)) * 256);
}
static int32_t scaled_sin(int angle) {
  return static_cast<int32_t>(std::sin(angle / 512.0 * (2 * M_PI)) * 256);
}

// The result of both turns. The turn about y leaves the y component alone, so y1 is already final.
struct Rotated {
  int32_t x2, y1, z2;
};

// Turn about x by angle_a, then about y by angle_b; >> 8 is arithmetic.
static Rotated rotate(int32_t x, int32_t y, int32_t z, int32_t ca, int32_t sa, int32_t cb,
                      int32_t sb) {
  // The factors are scaled by 256, and the shift takes that scale out after each turn so that it
  // does not build up.
  int32_t y1 = (y * ca - z * sa) >> 8;
  int32_t z1 = (y * sa + z * ca) >> 8;
  int32_t x2 = (x * cb - z1 * sb) >> 8;
  int32_t z2 = (x * sb + z1 * cb) >> 8;
  return {x2, y1, z2};
}

int16_t shade_coordinate(int32_t component) {
  // Moves -256..256 to 0..256 and halves it. A component of 0 reads entry 128 and returns 127; 256
  // lands on 256 and is clamped to 255.
  int index = static_cast<int16_t>(static_cast<int16_t>(component) + 256) >> 1;
  if (index < 0) index = 0;
  if (index > 255) index = 255;
  return asin_table[index];
}

static void widen_current_rect(int16_t x, int16_t y) {
  if (x < current_rect.min_x) current_rect.min_x = x;
  if (x > current_rect.max_x) current_rect.max_x = x;
  if (y < current_rect.min_y) current_rect.min_y = y;
  if (y > current_rect.max_y) current_rect.max_y = y;
}

void transform_mesh() {
  int32_t ca = scaled_cos(angle_a), sa = scaled_sin(angle_a);
  int32_t cb = scaled_cos(angle_b), sb = scaled_sin(angle_b);
  for (int i = 0; i < vertex_count; ++i) {
    const MeshVertex& v = mesh_vertices[i];
    Rotated r = rotate(v.x, v.y, v.z, ca, sa, cb, sb);
    int16_t depth = static_cast<int16_t>(r.z2);
    int d = (depth >> 8) + view_distance;  // 72..327 at distance 200
    if (d == 0) d = 1;  // only a view distance below 129 can reach 0
    // Perspective by division: x = 6400 at depth 0 and distance 200 gives 32, so column 192. A
    // greater depth raises d and draws the point nearer the centre (160, 100).
    int16_t sx = static_cast<int16_t>(static_cast<int16_t>(r.x2) / d + 160);
    int16_t sy = static_cast<int16_t>(static_cast<int16_t>(r.y1) / d + 100);
    // Vertices of hidden facets count too, so the rectangle may be larger than what is drawn.
    widen_current_rect(sx, sy);
    ScreenVertex& s = screen_vertices[i];
    s.x = sx;
    s.y = sy;
    s.z = depth;
    const MeshNormal& n = mesh_normals[i];
    Rotated rn = rotate(n.x, n.y, n.z, ca, sa, cb, sb);
    // The normal is turned like its vertex but not projected; its x picks the map row and its y
    // the column.
    s.env_row = shade_coordinate(rn.x2);
    s.env_col = shade_coordinate(rn.y1);
  }
}

int16_t facet_cross(const Facet& facet) {
  const ScreenVertex& a = *facet.a;
  const ScreenVertex& b = *facet.b;
  const ScreenVertex& c = *facet.c;
  int16_t bax = static_cast<int16_t>(b.x - a.x), acy = static_cast<int16_t>(a.y - c.y);
  int16_t bay = static_cast<int16_t>(b.y - a.y), acx = static_cast<int16_t>(a.x - c.x);
  // On the screen, (0,0), (10,0), (0,10) gives -100 and is dropped; the opposite winding gives 100
  // and is kept.
  int16_t first = static_cast<int16_t>(bax * acy);
  int16_t second = static_cast<int16_t>(bay * acx);
  return static_cast<int16_t>(first - second);
}

int facet_depth_key(const Facet& facet) {
  // Each 16-bit depth contributes -16..15, so the key runs from -8 to 85 and can miss the 80 bins
  // on either side. Three depths of 4096 give 2 + 2 + 2 + 40 = 46.
  return (facet.a->z >> 11) + (facet.b->z >> 11) + (facet.c->z >> 11) + 40;
}

// The facet diagnostic goes to the hook the driver installed; either way the
// facet is left out and the show goes on.
static void report_bin_range(int facet, int key) {
  if (bin_range_hook != nullptr) bin_range_hook(facet, key);
}

void sort_into_bins() {
  for (int f = 0; f < facet_count; ++f) {
    if (facet_cross(facets[f]) < 0) continue;
    int key = facet_depth_key(facets[f]);
    if (key < 0 || key >= kBinCount) {
      report_bin_range(f, key);
      continue;
    }
    while (key < kBinCount && bin_counts[key] == kBinSlots) ++key;
    if (key == kBinCount) continue;  // every farther bin is full: dropped
    // A facet whose own bin was full lands in a farther one and is drawn earlier than its depth
    // asks, which can let nearer-bin facets cover it.
    bin_table[key * kBinSlots + bin_counts[key]] = static_cast<uint16_t>(f);
    ++bin_counts[key];
  }
}

static void draw_facet(const Facet& facet) {
  const ScreenVertex& a = *facet.a;
  const ScreenVertex& b = *facet.b;
  const ScreenVertex& c = *facet.c;
  // The shaded and reflection looks share the same fillers; they differ only in the contents of
  // shade_map and in the palette.
  if (look == 2) {
    if (bump_on) {
      fill_texture_bumped(a, b, c, shade_map, texture_map, bump_map, back_buffer);
    } else {
      fill_texture_lit(a, b, c, shade_map, texture_map, back_buffer);
    }
  } else if (bump_on) {
    fill_shade_bumped(a, b, c, shade_map, bump_map, back_buffer);
  } else {
    fill_shade(a, b, c, shade_map, back_buffer);
  }
}

void draw_bins() {
  for (int key = kBinCount - 1; key >= 0; --key) {
    for (int s = 0; s < bin_counts[key]; ++s) draw_facet(facets[bin_table[key * kBinSlots + s]]);
    // Emptying the bin once drawn readies it for the next sort; otherwise old facets would be
    // drawn again.
    bin_counts[key] = 0;
  }
}

}  // namespace lumaric

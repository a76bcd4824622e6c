// lumaric.cpp - writes lumaric's nine data files: datagen-lumaric OUTDIR [--force] (data_set.h)
//
// The model is a porcelain head with a face on each side (a two-faced
// bust): brow, closed eyes in their sockets, nose, cheekbones, lips and chin
// in front, and the same face mirrored on the back. The show turns the model
// all the way round, so every side of it is seen; a closed shell always shows
// its outside, and with a face behind too the front projection of the
// texture paints the back face with the same paint as the front one.
//
// The shell is the convex hull of points on the unit sphere (rows of points
// along each face's features, evenly spread points elsewhere), moved out
// along their directions onto an egg-shaped ellipsoid carrying the face
// relief. The hull winds every facet so that (b - a) x (c - a) points out,
// which is what the program's back-face test keeps.
//
// Files written: mask.vtx, mask.nrm, mask.fct, mask.txr (the model, scaled so
// every vertex stays on the 320 x 200 screen for every rotation), texture.raw
// and texture.pal (marble skin, a blue domino band with gold filigree, red
// lips, a beaded rim round each face and a blue-and-gold sunburst over the
// rest of the head), bumpmap.raw (soft grain, engraved and raised ornament),
// refmap.raw (sky, sun, mountains and a checkered floor as a mirror facing
// the viewer reflects them) and vantel.raw (a night sky with a banded moon
// over mountains and a grid floor).
//
// Everything is computed from fixed numbers and a seeded hash: the same files
// every run. Before anything is written the model is run through the
// program's integer transform for all 512 x 512 angle pairs: every vertex on
// the screen, every depth key within 0..79, no depth bin above 128 facets and
// no 16-bit overflow, or a message on standard error and exit status 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data_set.h"
#include "lumaric_mesh.h"

namespace {

using lumaric_mesh::Point;
using lumaric_mesh::Triangle;

constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------- helpers

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double smoothstep(double e0, double e1, double v) {
  double t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// exp(-(du/su)^2 - (dv/sv)^2): a round bump of the given widths.
double bump(double du, double dv, double su, double sv) {
  double a = du / su, b = dv / sv;
  return std::exp(-(a * a + b * b));
}

uint32_t hash3(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// A lattice value in -1..1.
double lattice(int32_t x, int32_t y, uint32_t seed) { return hash3(x, y, seed) / 2147483647.5 - 1.0; }

// Smooth value noise, -1..1.
double value_noise(double x, double y, uint32_t seed) {
  double fx = std::floor(x), fy = std::floor(y);
  int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  double tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

// Octaves of value noise, each twice as fine and half as strong.
double fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x, y, seed + 101u * o);
    norm += amp;
    amp *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  return sum / norm;
}

// A small deterministic generator for scattered things (stars).
struct Random {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  double unit() { return next() / 2147483648.0; }  // 0..1
};

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// ------------------------------------------------------------- the head
//
// Face units: v runs from -1 (crown) to 1 (under the chin), downwards as on
// the screen; u runs across, positive to the viewer's right; z is depth,
// negative towards the viewer. The head is an egg-shaped ellipsoid with a
// face on the front and the same face, mirrored through the ear plane, on the
// back: a two-faced head. Turned round, it always shows a face, and the front
// projection paints the back face with the very same paint as the front one.

constexpr double head_width = 0.80;  // half-widths of the ellipsoid
constexpr double head_height = 1.0;
constexpr double head_depth = 0.92;

// The head narrows towards the jaw: x is scaled by this, by height.
double jaw_factor(double v) {
  if (v > 0) return 1.0 - 0.30 * std::pow(v, 1.6);
  return 1.0 - 0.06 * v * v;
}

// The oval of each face, where its grid of points and its relief lie.
constexpr double face_half_width = 0.60, face_centre_v = 0.14, face_half_height = 0.80;

double face_oval(double u, double v) { return std::hypot(u / face_half_width, (v - face_centre_v) / face_half_height); }

// The relief of the face on top of the ellipsoid: negative is raised
// (towards the viewer of this face). Symmetric in u.
double face_relief(double u, double v) {
  double a = std::fabs(u);
  double z = 0;
  z -= 0.04 * bump(u, v + 0.52, 0.40, 0.22);  // forehead
  z -= 0.075 * std::exp(-std::pow((v + 0.28 + 0.12 * u * u) / 0.08, 2)) *
       std::exp(-std::pow(u / 0.50, 4));              // brow ridge
  z += 0.16 * bump(a - 0.27, v + 0.10, 0.14, 0.10);   // eye sockets
  z -= 0.08 * bump(a - 0.27, v + 0.095, 0.10, 0.06);  // closed lids
  // The nose: a ridge that grows from the bridge to the tip, then stops.
  double ridge_height = 0.04 + 0.19 * smoothstep(-0.22, 0.25, v);
  double ridge_width = 0.055 + 0.05 * smoothstep(-0.1, 0.27, v);
  z -= ridge_height * std::exp(-std::pow(u / ridge_width, 2)) * smoothstep(-0.36, -0.2, v) * smoothstep(0.38, 0.28, v);
  z -= 0.035 * bump(u, v - 0.25, 0.07, 0.05);           // tip
  z -= 0.045 * bump(a - 0.09, v - 0.285, 0.05, 0.045);  // nostril wings
  z += 0.02 * bump(u, v - 0.37, 0.08, 0.03);            // under the nose
  z -= 0.06 * bump(a - 0.38, v - 0.07, 0.14, 0.13);     // cheekbones
  z += 0.03 * bump(a - 0.40, v - 0.40, 0.12, 0.12);     // cheek hollows
  z -= 0.06 * bump(u, v - 0.45, 0.17, 0.045);           // upper lip
  z -= 0.07 * bump(u, v - 0.575, 0.14, 0.045);          // lower lip
  z += 0.04 * bump(u, v - 0.515, 0.15, 0.022);          // mouth line
  z += 0.025 * bump(u, v - 0.685, 0.12, 0.04);          // under the lip
  z -= 0.07 * bump(u, v - 0.83, 0.16, 0.08);            // chin
  return z * smoothstep(1.06, 0.82, face_oval(u, v));
}

// Where the direction d meets the plain ellipsoid, before the jaw narrows it.
Point ellipsoid_point(const Point& d) {
  double k =
      1.0 / std::sqrt(std::pow(d.x / head_width, 2) + std::pow(d.y / head_height, 2) + std::pow(d.z / head_depth, 2));
  return {d.x * k, d.y * k, d.z * k};
}

// The direction of the point of a face at (u, v); front is the side facing
// the viewer (-z), the other the back face.
Point face_direction(double u, double v, bool front) {
  double x = u / jaw_factor(v);
  double inside = std::max(0.0, 1.0 - std::pow(x / head_width, 2) - std::pow(v / head_height, 2));
  double z = head_depth * std::sqrt(inside) * (front ? -1 : 1);
  double n = std::sqrt(x * x + v * v + z * z);
  return {x / n, v / n, z / n};
}

// The head's surface along the direction d: ellipsoid, jaw, then the face
// relief pushed along z on whichever side the point lies.
Point head_point(const Point& d) {
  Point p = ellipsoid_point(d);
  p.x *= jaw_factor(p.y);
  double relief = face_relief(p.x, p.y);
  p.z += p.z < 0 ? relief : -relief;
  return p;
}

// ------------------------------------------------------------ the hull
//
// The points all lie on the unit sphere, so their convex hull is a
// triangulation of the sphere; moving each point along its own direction
// onto the head keeps every facet's winding, since the head is star-shaped
// round its centre.

double orient(const Point& a, const Point& b, const Point& c, const Point& p) {
  double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return nx * (p.x - a.x) + ny * (p.y - a.y) + nz * (p.z - a.z);
}

// Facets wound so that (b - a) x (c - a) points outwards. Empty when the
// points are too few or flat.
std::vector<Triangle> sphere_hull(const std::vector<Point>& pts) {
  const int n = static_cast<int>(pts.size());
  if (n < 4) return {};
  // A first tetrahedron from points far apart.
  int i0 = 0, i1 = 1, i2 = -1, i3 = -1;
  double best = -1;
  for (int i = 1; i < n; ++i) {
    double d = std::hypot(pts[i].x - pts[i0].x, pts[i].y - pts[i0].y, pts[i].z - pts[i0].z);
    if (d > best) best = d, i1 = i;
  }
  best = -1;
  for (int i = 1; i < n; ++i) {
    if (i == i1) continue;
    const Point &a = pts[i0], &b = pts[i1], &c = pts[i];
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double area = std::hypot(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
    if (area > best) best = area, i2 = i;
  }
  best = -1;
  for (int i = 1; i < n; ++i) {
    if (i == i1 || i == i2) continue;
    double o = std::fabs(orient(pts[i0], pts[i1], pts[i2], pts[i]));
    if (o > best) best = o, i3 = i;
  }
  if (i2 < 0 || i3 < 0 || best < 1e-12) return {};
  struct Face {
    int v[3];
    bool alive;
  };
  std::vector<Face> faces;
  auto add = [&](int a, int b, int c, int inside) {
    if (orient(pts[a], pts[b], pts[c], pts[inside]) > 0) std::swap(b, c);
    faces.push_back({{a, b, c}, true});
  };
  add(i0, i1, i2, i3);
  add(i0, i1, i3, i2);
  add(i0, i2, i3, i1);
  add(i1, i2, i3, i0);
  auto edge_key = [](int a, int b) { return static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b); };
  for (int p = 0; p < n; ++p) {
    if (p == i0 || p == i1 || p == i2 || p == i3) continue;
    std::vector<int> visible;
    for (size_t f = 0; f < faces.size(); ++f)
      if (faces[f].alive && orient(pts[faces[f].v[0]], pts[faces[f].v[1]], pts[faces[f].v[2]], pts[p]) > 0)
        visible.push_back(static_cast<int>(f));
    if (visible.empty()) continue;  // inside: cannot happen on a sphere
    std::vector<uint64_t> edges;
    for (int f : visible)
      for (int k = 0; k < 3; ++k) edges.push_back(edge_key(faces[f].v[k], faces[f].v[(k + 1) % 3]));
    std::sort(edges.begin(), edges.end());
    for (int f : visible) faces[f].alive = false;
    // An edge of the visible region whose reverse is not in it is on the
    // horizon: it gets a new facet to p, wound the same way.
    for (uint64_t e : edges) {
      int a = static_cast<int>(e >> 32), b = static_cast<int>(e & 0xFFFFFFFF);
      if (!std::binary_search(edges.begin(), edges.end(), edge_key(b, a))) faces.push_back({{a, b, p}, true});
    }
  }
  std::vector<Triangle> out;
  for (const auto& f : faces)
    if (f.alive) out.push_back({f.v[0], f.v[1], f.v[2]});
  return out;
}

// ---------------------------------------------------------- the points
//
// Each face gets rows of points that follow its features (the brow, the eye
// seams, the tip of the nose, the lips, the chin); the rest of the head gets
// points spread evenly over the sphere. The program's depth sort holds 128
// facets per bin, and a facet's key moves by one only for every 2048 units
// one of its corners moves in depth: a face seen head-on puts most of its
// facets into a few bins. So the faces are only a little denser than the
// rest, and the head is round enough to spread them in depth.

const double face_rows_v[] = {-0.62, -0.52, -0.425, -0.34, -0.265, -0.19, -0.105, -0.025, 0.055, 0.135, 0.21,
                              0.28,  0.35,  0.42,   0.47,  0.515,  0.565, 0.63,   0.715,  0.80,  0.88};
constexpr double face_column_step = 0.095;

std::vector<std::array<double, 2>> face_grid() {
  std::vector<std::array<double, 2>> grid;
  int row = 0;
  for (double v : face_rows_v) {
    double span = face_half_width * std::sqrt(std::max(0.0, 1.0 - std::pow((v - face_centre_v) / face_half_height, 2)));
    double offset = (row++ % 2) ? 0.5 : 0.0;  // every other row shifted half a step
    for (int k = -20; k <= 20; ++k) {
      double u = (k + offset) * face_column_step;
      if (offset > 0 && k < 0 && k + offset > 0) continue;
      if (std::fabs(u) <= span + 1e-9) grid.push_back({u, v});
    }
  }
  return grid;
}

// Fibonacci points on the sphere, kept where no face point is near.
std::vector<Point> head_fill(int count, const std::vector<Point>& faces, double spacing) {
  std::vector<Point> out;
  const double golden = pi * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    double y = 1.0 - (2.0 * i + 1.0) / count;
    double r = std::sqrt(1.0 - y * y);
    double a = golden * i;
    Point d = {r * std::cos(a), y, r * std::sin(a)};
    bool clear = true;
    for (const auto& f : faces)
      if ((d.x - f.x) * (d.x - f.x) + (d.y - f.y) * (d.y - f.y) + (d.z - f.z) * (d.z - f.z) < spacing * spacing) {
        clear = false;
        break;
      }
    if (clear) out.push_back(d);
  }
  return out;
}

struct MaskModel {
  std::vector<Point> points;
  std::vector<Triangle> facets;
  double u_lo, u_hi, v_lo, v_hi;  // the front projection's box, face units
};

MaskModel build_mask() {
  std::vector<Point> dirs;
  for (const auto& g : face_grid()) dirs.push_back(face_direction(g[0], g[1], true));
  for (const auto& g : face_grid()) dirs.push_back(face_direction(g[0], g[1], false));
  const size_t face_points = dirs.size();
  // As many even points as a closed shell of at most max_facets allows
  // (facets = 2 vertices - 4); their spacing matches the count.
  const int limit = (lumaric_mesh::max_facets + 4) / 2;
  const std::vector<Point> face_dirs(dirs.begin(), dirs.begin() + face_points);
  auto fill_for = [&](int count) { return head_fill(count, face_dirs, 0.72 * std::sqrt(4 * pi / count)); };
  int lo = 8, hi = 4000;  // the largest count whose fill still fits
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (face_points + fill_for(mid).size() <= static_cast<size_t>(limit)) lo = mid;
    else hi = mid - 1;
  }
  std::vector<Point> fill = fill_for(lo);
  dirs.insert(dirs.end(), fill.begin(), fill.end());
  // A tiny fixed nudge breaks the ties of the symmetric rows (four points on
  // one circle), which the hull would otherwise settle by rounding.
  for (size_t i = 0; i < dirs.size(); ++i) {
    Point& d = dirs[i];
    d.x += 1e-5 * lattice(static_cast<int>(i), 1, 7);
    d.y += 1e-5 * lattice(static_cast<int>(i), 2, 7);
    d.z += 1e-5 * lattice(static_cast<int>(i), 3, 7);
    double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / n, d.y / n, d.z / n};
  }
  MaskModel m;
  m.facets = sphere_hull(dirs);
  for (const auto& d : dirs) m.points.push_back(head_point(d));
  m.u_lo = m.v_lo = 1e9;
  m.u_hi = m.v_hi = -1e9;
  for (const auto& p : m.points) {
    m.u_lo = std::min(m.u_lo, p.x);
    m.u_hi = std::max(m.u_hi, p.x);
    m.v_lo = std::min(m.v_lo, p.y);
    m.v_hi = std::max(m.v_hi, p.y);
  }
  return m;
}

// Facets whose outside faces the head's centre: a fold in the surface.
int folded_facets(const MaskModel& m) {
  int folded = 0;
  for (const auto& f : m.facets) {
    if (orient(m.points[f[0]], m.points[f[1]], m.points[f[2]], {0, 0, 0}) >= 0) ++folded;
  }
  return folded;
}

}  // namespace

namespace {

// ------------------------------------------------------------ ornament
//
// The painted design, in face units and symmetric in u. The texture paints
// it and the bump map engraves the same lines, so relief and paint agree.

struct Segment {
  double ax, ay, bx, by;
};

double segment_distance(const Segment& s, double x, double y) {
  double dx = s.bx - s.ax, dy = s.by - s.ay;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? clamp01(((x - s.ax) * dx + (y - s.ay) * dy) / len2) : 0;
  return std::hypot(x - (s.ax + t * dx), y - (s.ay + t * dy));
}

// A distance that is < 0 inside an ellipse, roughly in face units.
double ellipse_distance(double x, double y, double cx, double cy, double rx, double ry) {
  double k = std::hypot((x - cx) / rx, (y - cy) / ry);
  return (k - 1.0) * std::min(rx, ry);
}

double smooth_min(double a, double b, double k) {
  double h = clamp01(0.5 + 0.5 * (b - a) / k);
  return mix(b, a, h) - k * h * (1 - h);
}

struct Ornament {
  std::vector<Segment> filigree;  // right half; mirrored by |u|

  void add_path(const std::vector<std::array<double, 2>>& pts) {
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      filigree.push_back({pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]});
  }

  // A scroll: a lead-in through the given points, then a spiral that starts
  // where the lead-in ends and winds inwards round (cx, cy).
  void add_scroll(std::vector<std::array<double, 2>> lead, double cx, double cy, double turns, double end_radius,
                  int winding) {
    double sx = lead.back()[0], sy = lead.back()[1];
    double r0 = std::hypot(sx - cx, sy - cy), a0 = std::atan2(sy - cy, sx - cx);
    const int steps = 48;
    for (int s = 1; s <= steps; ++s) {
      double t = static_cast<double>(s) / steps;
      double r = mix(r0, end_radius, std::pow(t, 0.8));
      double a = a0 + winding * turns * 2 * pi * t;
      lead.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    add_path(lead);
  }

  Ornament() {
    // Over the brow, out to a curl at the temple.
    add_scroll({{0.03, -0.285}, {0.14, -0.305}, {0.28, -0.325}, {0.40, -0.36}, {0.50, -0.44}}, 0.43, -0.50, 1.35, 0.012,
               -1);
    // From the jewel up over the forehead.
    add_scroll({{0.0, -0.66}, {0.05, -0.72}, {0.12, -0.76}}, 0.19, -0.69, 1.2, 0.012, 1);
    // Down the cheek from the band's wing.
    add_scroll({{0.52, -0.06}, {0.50, 0.03}, {0.45, 0.11}}, 0.36, 0.12, 1.25, 0.012, 1);
    // Small curls under the lower lip.
    add_scroll({{0.0, 0.72}, {0.05, 0.73}, {0.09, 0.76}}, 0.105, 0.81, 1.0, 0.01, 1);
  }

  double filigree_distance(double u, double v) const {
    double a = std::fabs(u), best = 1e9;
    for (const auto& s : filigree) best = std::min(best, segment_distance(s, a, v));
    return best;
  }

  // The domino band across the eyes: < 0 inside.
  static double band_distance(double u, double v) {
    double a = std::fabs(u);
    double eye = ellipse_distance(a, v, 0.27, -0.105, 0.18, 0.115);
    double bridge = segment_distance({0.0, -0.15, 0.27, -0.12}, a, v) - 0.065;
    Segment wing = {0.36, -0.16, 0.62, -0.36};
    double t = clamp01(((a - wing.ax) * (wing.bx - wing.ax) + (v - wing.ay) * (wing.by - wing.ay)) /
                       (std::pow(wing.bx - wing.ax, 2) + std::pow(wing.by - wing.ay, 2)));
    double wing_d = segment_distance(wing, a, v) - mix(0.085, 0.008, t);
    return smooth_min(smooth_min(eye, bridge, 0.05), wing_d, 0.05);
  }

  // The closed eye: lid inside an almond, the seam along its lower edge.
  // Returns x across the eye (-1..1 inside) and the distance below the seam.
  static bool in_lid(double u, double v, double& x, double& below_seam) {
    x = (std::fabs(u) - 0.27) / 0.11;
    double seam = -0.092 + 0.028 * (1 - x * x);
    below_seam = v - seam;
    if (std::fabs(x) >= 1) return false;
    double top = -0.10 - 0.05 * std::pow(1 - x * x, 0.8);
    return v > top && v < seam;
  }

  // The lips: 1 upper, 2 lower, 0 outside; mouth_distance is the distance
  // from the line between them.
  static int lip_part(double u, double v, double& mouth_distance) {
    double a = std::fabs(u);
    double mouth = 0.515 - 0.012 * std::pow(a / 0.16, 2);
    mouth_distance = std::fabs(v - mouth);
    if (a >= 0.17) return 0;
    double x = a / 0.17;
    double top = mouth - 0.06 * std::sqrt(1 - x * x) - 0.014 * std::exp(-std::pow((a - 0.04) / 0.025, 2)) +
                 0.01 * std::exp(-std::pow(a / 0.016, 2));
    if (v > top && v <= mouth) return 1;
    double xl = a / 0.15;
    if (xl < 1 && v > mouth && v < mouth + 0.078 * std::sqrt(1 - xl * xl)) return 2;
    return 0;
  }

  // The jewel on the forehead: a diamond. Returns its "radius" (< 1 inside).
  static double jewel(double u, double v) { return std::fabs(u) / 0.065 + std::fabs(v + 0.52) / 0.10; }

  // Marble veins: distance-like value, small on a vein.
  static double vein(double u, double v) {
    double n = fbm(u * 3.0 + 7.1, v * 3.0 - 2.3, 11, 4);
    return std::fabs(std::sin((u * 2.2 + v * 4.1) * 2.5 + n * 6.0));
  }
};

const Ornament& ornament() {
  static const Ornament o;
  return o;
}

// ------------------------------------------------------------- texture

enum Colour : uint8_t {
  ivory = 0,
  ivory_warm = 1,
  marble_vein = 2,
  ivory_light = 3,
  gold_dark = 4,
  gold = 5,
  gold_bright = 6,
  gold_pale = 7,
  band_deep = 8,
  band_blue = 9,
  lid_teal = 10,
  lid_light = 11,
  lash_black = 12,
  lip_deep = 13,
  lip_red = 14,
  lip_light = 15,
  rim_red = 16,
  pearl = 18,
  backdrop_tint = 30,
};

// The 32 colours (0..63 each). Entries the design does not paint repeat the
// ones it paints most, so the palette reduction spends its colours well.
std::array<std::array<uint8_t, 3>, 32> texture_palette() {
  std::array<std::array<uint8_t, 3>, 32> pal{};
  auto set = [&](int i, int r, int g, int b) {
    pal[i] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  };
  set(ivory, 50, 46, 40);
  set(ivory_warm, 47, 41, 35);
  set(marble_vein, 38, 35, 34);
  set(ivory_light, 53, 51, 47);
  set(gold_dark, 30, 19, 6);
  set(gold, 45, 33, 10);
  set(gold_bright, 54, 45, 18);
  set(gold_pale, 58, 54, 34);
  set(band_deep, 5, 8, 26);
  set(band_blue, 9, 17, 40);
  set(lid_teal, 10, 30, 38);
  set(lid_light, 22, 42, 48);
  set(lash_black, 3, 3, 6);
  set(lip_deep, 30, 4, 8);
  set(lip_red, 45, 8, 12);
  set(lip_light, 53, 22, 24);
  set(rim_red, 34, 7, 12);
  set(pearl, 58, 58, 56);
  set(backdrop_tint, 24, 22, 46);
  const int spare[] = {17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
  const int repeat[] = {ivory, ivory_warm, ivory,      backdrop_tint, ivory_light, gold, backdrop_tint,
                        ivory, band_blue,  ivory_warm, backdrop_tint, ivory,       gold};
  for (size_t k = 0; k < sizeof spare / sizeof spare[0]; ++k) pal[spare[k]] = pal[repeat[k]];
  return pal;
}

struct Projection {
  double u_lo, u_hi, v_lo, v_hi;
  // Texel (row, col) to face coordinates: the inverse of the front projection.
  void face(int row, int col, double& u, double& v) const {
    u = u_lo + col / 255.0 * (u_hi - u_lo);
    v = v_lo + row / 255.0 * (v_hi - v_lo);
  }
};

// Round each face: a beaded gold rim just outside its oval, then lacquer
// with gold rays. The rays change only with the angle round the face, so the
// front projection, which stretches the texture over the flanks of the head,
// draws them as clean streaks running back over the head.
struct Surround {
  double oval, angle;  // face_oval value and the angle round the face centre
  Surround(double u, double v)
      : oval(face_oval(u, v)), angle(std::atan2((v - face_centre_v) / face_half_height, u / face_half_width)) {}
  bool in_face() const { return oval < rim_inner; }
  bool in_rim() const { return oval >= rim_inner && oval < rim_outer; }
  // -0.5..0.5 across one bead of the rim, and across its width.
  double bead_along() const { return std::fmod(angle / (2 * pi) * 56 + 56.5, 1.0) - 0.5; }
  double rim_across() const { return (oval - (rim_inner + rim_outer) / 2) / (rim_outer - rim_inner); }
  // -0.5..0.5 across one ray.
  double ray() const { return std::fmod(angle / (2 * pi) * 40 + 40.25, 1.0) - 0.5; }
  static constexpr double rim_inner = 1.0, rim_outer = 1.075;
};

uint8_t paint_texel(double u, double v) {
  const Ornament& o = ornament();
  double a = std::fabs(u);
  Surround around(u, v);

  uint8_t c;
  if (around.in_face()) {
    // Marble skin.
    c = ivory;
    double cloud = fbm(u * 2.5 + 3.0, v * 2.5 + 1.0, 5, 4);
    if (cloud > 0.18) c = ivory_warm;
    if (cloud < -0.22) c = ivory_light;
    if (Ornament::vein(u, v) < 0.04 + 0.04 * fbm(u * 9, v * 9, 17, 2)) c = marble_vein;
  } else if (around.in_rim()) {
    double along = around.bead_along(), across = around.rim_across();
    c = rim_red;
    if (along * along + across * across < 0.09) c = gold_bright;
    if (std::fabs(across) > 0.38) c = gold;
  } else {
    // Lacquer: rays of two blues parted by thin gold lines, darker outwards.
    double r = around.ray();
    c = (r < 0) ? band_blue : band_deep;
    if (std::fabs(std::fabs(r) - 0.25) > 0.22) c = gold_dark;
    if (std::fabs(r) > 0.485 || std::fabs(r) < 0.015) c = gold;
  }

  // Lips.
  double mouth_d;
  int lip = Ornament::lip_part(u, v, mouth_d);
  if (lip) {
    c = lip_red;
    if (lip == 2 && v > 0.54 && v < 0.555 && a < 0.08) c = lip_light;
    if (lip == 1 && v > 0.485 && v < 0.497 && a < 0.07 && a > 0.02) c = lip_light;
    if (mouth_d < 0.007) c = lip_deep;
  }

  // The domino band, its closed eyes and gold dots.
  double band = Ornament::band_distance(u, v);
  if (band < 0) {
    c = (v < -0.15 + 0.05 * fbm(u * 6, v * 6, 23, 2)) ? band_blue : band_deep;
    double x, below;
    if (Ornament::in_lid(u, v, x, below)) c = (below > -0.025) ? lid_teal : lid_light;
    if (std::fabs(x) < 1.05 && std::fabs(below) < 0.0065) c = lash_black;
    // Lashes: short strokes fanning down from the seam.
    if (std::fabs(x) < 0.95 && below > 0 && below < 0.03) {
      double tilt = x * 0.6;
      double phase = (x * 0.11 + tilt * below) / 0.023;
      if (std::fabs(phase - std::round(phase)) < 0.16) c = lash_black;
    }
    // A row of dots along the band's lower edge.
    double along = std::fmod(a / 0.045 + 100.5, 1.0) - 0.5;
    if (band > -0.03 && band < -0.012 && v > -0.06 && along * along < 0.03) c = gold_pale;
  }
  if (std::fabs(band) < 0.009) c = gold;
  if (std::fabs(band) < 0.004) c = gold_bright;

  // The jewel.
  double j = Ornament::jewel(u, v);
  if (j < 1.15) c = gold;
  if (j < 1.0) c = (u < 0) == (v < -0.52) ? lip_red : lip_deep;
  if (std::hypot(u, (v + 0.52) * 0.8) < 0.022) c = pearl;

  // Gold filigree over the rest.
  double f = o.filigree_distance(u, v);
  if (f < 0.013) c = gold_dark;
  if (f < 0.009) c = gold;
  if (f < 0.004) c = gold_bright;
  return c;
}

std::vector<uint8_t> paint_texture(const Projection& proj) {
  std::vector<uint8_t> tex(65536);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      double u, v;
      proj.face(r, c, u, v);
      tex[r * 256 + c] = paint_texel(u, v);
    }
  return tex;
}

// ------------------------------------------------------------ bump map

// A ridge profile: 1 on the line, falling smoothly to 0 at the given width.
double ridge(double distance, double width) {
  double t = clamp01(1.0 - distance / width);
  return t * t * (3 - 2 * t);
}

std::vector<uint8_t> engrave_bump_map(const Projection& proj) {
  const Ornament& o = ornament();
  std::vector<uint8_t> map(65536);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      double u, v;
      proj.face(r, c, u, v);
      Surround around(u, v);
      double h = 128;
      // A fine, soft grain of the porcelain.
      h += 1.0 * value_noise(c * 0.3, r * 0.3, 41);
      if (around.in_face()) {
        h -= 2.5 * ridge(Ornament::vein(u, v), 0.08);  // veins lie a little lower
      } else if (around.in_rim()) {
        // Beads standing out of a sunken rim.
        double along = around.bead_along(), across = around.rim_across();
        h += -12 + 40 * clamp01(1.0 - (along * along + across * across) / 0.09);
      } else {
        // The rays are fluted: a shallow channel in each, a cord between.
        double ray = around.ray();
        h += 3 * std::cos(ray * 4 * pi) + 5 * ridge(0.5 - std::fabs(ray), 0.06) + 5 * ridge(std::fabs(ray), 0.06);
      }
      // The band's edge is an engraved groove, its lids are raised.
      double band = Ornament::band_distance(u, v);
      h -= 24 * ridge(std::fabs(band), 0.012);
      double x, below;
      if (Ornament::in_lid(u, v, x, below)) h += 8;
      if (std::fabs(x) < 1.05) h -= 18 * ridge(std::fabs(below), 0.008);
      // Fine lines across the lips.
      double mouth_d;
      if (Ornament::lip_part(u, v, mouth_d)) h += 4 * std::sin(u * 260) - 14 * ridge(mouth_d, 0.01);
      // The jewel is a pyramid, the filigree a raised cord.
      double j = Ornament::jewel(u, v);
      if (j < 1.0) h += 40 * (1.0 - j);
      h += 30 * ridge(o.filigree_distance(u, v), 0.014);
      map[r * 256 + c] = to_byte(h);
    }
  return map;
}

// ------------------------------------------------------ reflection map
//
// Row r and column c stand for a normal whose screen x component is
// sin((r - 127) pi / 255) and whose y component (downwards) is
// sin((c - 127) pi / 255): the inverse of the program's arcsine table. The
// viewer looks along +z; the map holds what the mirrored ray sees.

struct Environment {
  double sun_x, sun_y, sun_z;
  Environment() {
    double x = -0.42, y = -0.52, z = -0.74, n = std::sqrt(x * x + y * y + z * z);
    sun_x = x / n;
    sun_y = y / n;
    sun_z = z / n;
  }

  // Brightness 0..255 seen along the unit direction (x, y, z), y down.
  double look(double x, double y, double z) const {
    double up = -y;
    double azimuth = std::atan2(x, -z);
    double mountains = 0.07 + 0.05 * fbm(azimuth * 2.0 + 10, 0.5, 61, 4) + 0.03 * std::sin(azimuth * 3 + 1);
    double sky;
    if (up > 0) {
      // Haze at the horizon, a deeper sky above, soft clouds.
      sky = mix(205, 95, std::pow(up, 0.6));
      double cx = x / (up + 0.15), cz = z / (up + 0.15);
      double cloud = fbm(cx * 1.6, cz * 1.6, 71, 5);
      sky += 55 * smoothstep(0.05, 0.45, cloud) * smoothstep(0.0, 0.25, up);
      if (up < mountains) {
        double edge = smoothstep(mountains - 0.02, mountains, up);
        sky = mix(72 + 16 * (up / mountains), sky, edge);
      }
    } else {
      // A checkered floor one unit below, fading into haze far away.
      double t = 1.0 / std::max(-up, 1e-4);
      double px = x * t * 1.2, pz = z * t * 1.2;
      // A checker with soft edges, softer where the squares lie far away.
      double check = std::sin(pi * px) * std::sin(pi * pz);
      double floor_tone = 94 + 56 * std::clamp(check * 4.0 / (1.0 + 0.3 * t), -1.0, 1.0);
      double haze = std::exp(-(-up) * 6.0);
      sky = mix(floor_tone, 165, haze);
    }
    double toward_sun = x * sun_x + y * sun_y + z * sun_z;
    double glow = std::pow(std::max(0.0, toward_sun), 60.0) * 90 + std::pow(std::max(0.0, toward_sun), 8.0) * 35;
    if (toward_sun > 0.9975) return 255;
    return std::min(250.0, sky + glow);
  }
};

std::vector<uint8_t> reflection_map() {
  Environment env;
  std::vector<uint8_t> map(65536);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      double nx = std::sin((r - 127) * pi / 255.0);
      double ny = std::sin((c - 127) * pi / 255.0);
      double s = nx * nx + ny * ny;
      if (s > 1) {  // no unit normal lands here; carry on the rim's values
        nx /= std::sqrt(s);
        ny /= std::sqrt(s);
        s = 1;
      }
      double nz = -std::sqrt(1 - s);  // facing the viewer
      // Mirror the view ray (0, 0, 1) about the normal.
      double k = 2 * nz;
      double rx = -k * nx, ry = -k * ny, rz = 1 - k * nz;
      double len = std::sqrt(rx * rx + ry * ry + rz * rz);
      map[r * 256 + c] = to_byte(env.look(rx / len, ry / len, rz / len));
    }
  return map;
}

// ------------------------------------------------------------ backdrop
//
// A night sky with stars over far mountains and a grid floor running to the
// horizon, a large ringed moon low behind the mask.

std::vector<uint8_t> paint_backdrop() {
  const int w = 320, h = 200, horizon = 136;
  std::vector<double> img(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double b;
      if (y < horizon) {
        double t = static_cast<double>(y) / horizon;
        b = 14 + 70 * std::pow(t, 2.2);
        b += 14 * smoothstep(0.1, 0.6, fbm(x / 60.0, y / 25.0, 81, 4)) * t;  // thin cloud
      } else {
        // The floor: dark, with lines to the vanishing point and across.
        double depth = (y - horizon + 0.5) / (h - horizon);  // 0 far .. 1 near
        double z = 1.0 / depth;
        // Lines across run at gz = whole numbers, lines away from the viewer
        // at gx = whole numbers; each is about one pixel wide. Where they
        // crowd closer than a few pixels they melt into their mean, which
        // keeps the far floor from breaking up into dots.
        double gx = (x - 159.5) * z / 26.0;
        double gz = z * 1.6;
        double across_per_pixel = 1.6 * z * z / (h - horizon);
        double away_per_pixel = z / 26.0;
        double lz = std::fabs(gz - std::round(gz)) / std::max(across_per_pixel, 1e-6);
        double lx = std::fabs(gx - std::round(gx)) / away_per_pixel;
        auto line = [](double pixels, double per_pixel) {
          double crowd = smoothstep(0.12, 0.35, per_pixel);
          return mix(ridge(pixels, 1.0), 0.5 * per_pixel * 2, crowd);
        };
        double lit = std::max(line(lz, across_per_pixel), line(lx, away_per_pixel));
        double fade = smoothstep(0.0, 0.5, depth);
        b = 10 + 18 * depth + std::min(1.0, lit) * mix(60, 190, fade);
        b = mix(80, b, smoothstep(0.0, 0.12, depth));  // haze at the horizon
      }
      img[y * w + x] = b;
    }
  // The moon: a disc with soft bands and a halo, sinking behind the horizon.
  const double mx = 160, my = 112, mr = 74;
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < w; ++x) {
      double d = std::hypot(x - mx, y - my);
      double& b = img[y * w + x];
      b += 40 * std::exp(-std::pow((d - mr) / 22.0, 2)) * (d > mr ? 1 : 0.2);
      if (d < mr) {
        double shade = 150 + 60 * (1 - d / mr) + 18 * fbm(x / 14.0, y / 14.0, 91, 3);
        // Bands cut across the lower half.
        double rel = (y - (my - mr * 0.1)) / (mr * 1.1);
        if (rel > 0) {
          double band = std::fmod(rel * 9.0, 1.0);
          if (band < 0.18 + rel * 0.45) shade = b;
        }
        b = mix(b, shade, smoothstep(mr, mr - 1.5, d));
      }
    }
  // Mountains in front of the moon.
  for (int x = 0; x < w; ++x) {
    double ridge_y = horizon - 10 - 14 * (0.5 + 0.5 * fbm(x / 55.0, 3.0, 97, 5)) -
                     10 * std::pow(std::fabs((x - 160.0) / 160.0), 1.5);
    for (int y = 0; y < horizon; ++y) {
      if (y >= ridge_y) {
        double& b = img[y * w + x];
        b = (y - ridge_y < 1.2) ? 70 : 18 + 8 * fbm(x / 9.0, y / 9.0, 99, 2);
      }
    }
  }
  // Stars, fewer near the horizon.
  Random rng{0x5EEDF00Dull};
  for (int s = 0; s < 260; ++s) {
    int x = static_cast<int>(rng.unit() * w);
    int y = static_cast<int>(std::pow(rng.unit(), 1.6) * (horizon - 40));
    double bright = 110 + rng.unit() * 140;
    double& b = img[y * w + x];
    b = std::max(b, bright);
    if (bright > 225) {  // the brightest have a little cross
      const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k) {
        int nx = x + dx[k], ny = y + dy[k];
        if (nx >= 0 && nx < w && ny >= 0 && ny < h) img[ny * w + nx] = std::max(img[ny * w + nx], bright * 0.6);
      }
    }
  }
  std::vector<uint8_t> out(w * h);
  for (int i = 0; i < w * h; ++i) out[i] = to_byte(img[i]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const data_set::Request request = data_set::request(argc, argv, "lumaric");

  MaskModel model = build_mask();
  lumaric_mesh::Mesh mesh;
  std::string problem;
  if (model.points.size() > static_cast<size_t>(lumaric_mesh::max_vertices) ||
      model.facets.size() > static_cast<size_t>(lumaric_mesh::max_facets)) {
    std::fprintf(stderr, "vgafx: data lumaric: the mask has %zu vertices and %zu facets, over the limits\n",
                 model.points.size(), model.facets.size());
    return 1;
  }
  lumaric_mesh::set_normals(lumaric_mesh::area_normals(model.points, model.facets), mesh);
  lumaric_mesh::set_front_projection(model.points, mesh);
  lumaric_mesh::RotationReport report;
  if (!lumaric_mesh::fit_to_screen(model.points, model.facets, mesh, problem, &report)) {
    std::fprintf(stderr, "vgafx: data lumaric: the mask does not fit: %s\n", problem.c_str());
    return 1;
  }
  if (!lumaric_mesh::closed_and_consistent(mesh, problem)) {
    std::fprintf(stderr, "vgafx: data lumaric: the mask's shell is broken: %s\n", problem.c_str());
    return 1;
  }
  if (int folded = folded_facets(model); folded > 0) {
    std::fprintf(stderr, "vgafx: data lumaric: %d of the mask's facets are folded over\n", folded);
    return 1;
  }
  if (lumaric_mesh::signed_volume(mesh) <= 0) {
    std::fprintf(stderr, "vgafx: data lumaric: the mask's facets face inwards\n");
    return 1;
  }
  if (report.overfull_rotations > 0 || report.cross_wraps > 0) {
    std::fprintf(stderr,
                 "vgafx: data lumaric: the mask strains the depth sort: %ld rotations overfill a bin "
                 "(fullest %d at angle_a %d, angle_b %d), %ld cross products wrap\n",
                 report.overfull_rotations, report.fullest_bin, report.fullest_a, report.fullest_b, report.cross_wraps);
    return 1;
  }

  Projection proj{model.u_lo, model.u_hi, model.v_lo, model.v_hi};
  std::vector<uint8_t> pal_bytes;
  for (const auto& rgb : texture_palette()) pal_bytes.insert(pal_bytes.end(), rgb.begin(), rgb.end());

  // The mesh and the pictures are renamed into place together, only once
  // every one of them was written whole.
  std::vector<fileio::FileBytes> files = lumaric_mesh::mesh_files("", mesh);
  files.push_back({"texture.raw", paint_texture(proj)});
  files.push_back({"texture.pal", pal_bytes});
  files.push_back({"bumpmap.raw", engrave_bump_map(proj)});
  files.push_back({"refmap.raw", reflection_map()});
  files.push_back({"vantel.raw", paint_backdrop()});
  if (int status = data_set::write(request, files); status != 0) return status;
  std::printf(
      "vgafx: data lumaric: %zu vertices, %zu facets; over all rotations x %d..%d, y %d..%d, "
      "depth keys %d..%d, fullest bin %d\n",
      mesh.vertices.size(), mesh.facets.size(), report.min_x, report.max_x, report.min_y, report.max_y, report.min_key,
      report.max_key, report.fullest_bin);
  return 0;
}

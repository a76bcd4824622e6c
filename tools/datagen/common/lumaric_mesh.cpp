// lumaric_mesh.cpp - see lumaric_mesh.h.
#include "lumaric_mesh.h"

#include "fileio.h"
#include "lumaric_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace lumaric_mesh {

namespace {

bool fits_16(int32_t v) { return v >= -32768 && v <= 32767; }

std::string angle_text(int a, int b) { return "angle_a " + std::to_string(a) + ", angle_b " + std::to_string(b); }

// Appends the low byte first: 0x1234 is stored as 34 12.
void put_u16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

// The mask wraps any angle into one turn of 512 steps: 512 becomes 0 and -1 becomes 511.
Rotation rotation_for(int angle_a, int angle_b) { return lumaric::rotation_at(angle_a & 511, angle_b & 511); }

// wrapped is judged on the rotated coordinates, before projection, so it can be set even for a
// vertex whose screen position looks fine.
Projected project_vertex(const std::array<int16_t, 3>& v, const Rotation& r) {
  lumaric::Rotated turned = lumaric::rotate(v[0], v[1], v[2], r);
  lumaric::ProjectedVertex s = lumaric::project(turned, view_distance);
  return {s.x, s.y, s.z, !fits_16(turned.x2) || !fits_16(turned.y1) || !fits_16(turned.z2)};
}

std::array<int, 2> normal_table_indices(const std::array<int16_t, 3>& n, const Rotation& r) {
  lumaric::Rotated turned = lumaric::rotate(n[0], n[1], n[2], r);
  return {lumaric::shade_index(turned.x2), lumaric::shade_index(turned.y1)};
}

namespace {

// The check for the angle_a values first_a, first_a + step, ... below 512.
RotationReport check_rotation_rows(const Mesh& mesh, int first_a, int step) {
  RotationReport rep;
  const int nv = static_cast<int>(mesh.vertices.size());
  // Only the first message is kept, but the loops carry on after a failure so that the bounds and
  // counters still cover all the angles asked for.
  auto fail = [&rep](const std::string& what) {
    if (rep.ok) rep.problem = what;
    rep.ok = false;
  };
  std::vector<int16_t> sx(nv), sy(nv), sz(nv);
  for (int a = first_a; a < 512; a += step) {
    for (int b = 0; b < 512; ++b) {
      Rotation r = rotation_for(a, b);
      for (int i = 0; i < nv; ++i) {
        Projected p = project_vertex(mesh.vertices[i], r);
        if (p.wrapped) fail("vertex " + std::to_string(i) + " leaves 16 bits when rotated at " + angle_text(a, b));
        if (p.x < 0 || p.x > 319 || p.y < 0 || p.y > 199)
          fail("vertex " + std::to_string(i) + " projects to (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
               ") off the screen at " + angle_text(a, b));
        rep.min_x = std::min(rep.min_x, p.x);
        rep.max_x = std::max(rep.max_x, p.x);
        rep.min_y = std::min(rep.min_y, p.y);
        rep.max_y = std::max(rep.max_y, p.y);
        sx[i] = static_cast<int16_t>(p.x);
        sy[i] = static_cast<int16_t>(p.y);
        sz[i] = static_cast<int16_t>(p.z);
        // normals may be empty or shorter than vertices; only the normals present are counted.
        if (i < static_cast<int>(mesh.normals.size())) {
          auto idx = normal_table_indices(mesh.normals[i], r);
          if (idx[0] < 0 || idx[0] > 255 || idx[1] < 0 || idx[1] > 255) ++rep.index_clamps;
        }
      }
      int counts[bin_count] = {};
      for (const auto& fc : mesh.facets) {
        int ia = fc[0], ib = fc[1], ic = fc[2];
        // Even on the screen a product can reach 319 * 199 = 63481, which is more than 16 bits
        // hold, so wraps are counted here without being failures.
        int32_t p1 = (sx[ib] - sx[ia]) * (sy[ia] - sy[ic]);
        int32_t p2 = (sy[ib] - sy[ia]) * (sx[ia] - sx[ic]);
        // Narrowing each product and then the difference keeps the low 16 bits. With p1 = 40000
        // and p2 = 10000 this is -25536 - 10000 = -35536, which wraps back to the true 30000. The
        // sign is wrong only when the true difference itself does not fit: 40000 - 0 comes out as
        // -25536.
        int16_t cross = static_cast<int16_t>(static_cast<int16_t>(p1) - static_cast<int16_t>(p2));
        if (!fits_16(p1) || !fits_16(p2) || !fits_16(p1 - p2)) ++rep.cross_wraps;
        // The shift rounds down, so depths 5000, 5000 and -5000 give 2 + 2 - 3 + 40 = 41. A 16-bit
        // depth gives -16..15, so the key can run from -8 to 85 and has to be checked against
        // bin_count.
        int key = (sz[ia] >> 11) + (sz[ib] >> 11) + (sz[ic] >> 11) + 40;
        rep.min_key = std::min(rep.min_key, key);
        rep.max_key = std::max(rep.max_key, key);
        // Skipping the facet here keeps the key from indexing outside counts. The bounds above are
        // updated first, so the report still shows the bad key.
        if (key < 0 || key >= bin_count) {
          fail("a facet's depth key is " + std::to_string(key) + " at " + angle_text(a, b));
          continue;
        }
        // The sign of the cross product decides whether a facet counts as drawn; one seen edge-on,
        // with cross 0, is counted too.
        if (cross >= 0) ++counts[key];
      }
      int fullest = *std::max_element(counts, counts + bin_count);
      if (fullest > bin_capacity) ++rep.overfull_rotations;
      // Strictly greater, so of several equally full rotations the first one is kept.
      if (fullest > rep.fullest_bin) {
        rep.fullest_bin = fullest;
        rep.fullest_a = a;
        rep.fullest_b = b;
      }
    }
  }
  return rep;
}

// Folds the report of later angles into the running one, so that the first
// problem and the first fullest bin in angle order are the ones kept.
void merge_report(RotationReport& into, const RotationReport& part) {
  if (into.ok && !part.ok) {
    into.ok = false;
    into.problem = part.problem;
  }
  // A default report starts its minimums very high and its maximums very low, so merging into a
  // fresh one simply takes over the part's bounds.
  into.min_x = std::min(into.min_x, part.min_x);
  into.max_x = std::max(into.max_x, part.max_x);
  into.min_y = std::min(into.min_y, part.min_y);
  into.max_y = std::max(into.max_y, part.max_y);
  into.min_key = std::min(into.min_key, part.min_key);
  into.max_key = std::max(into.max_key, part.max_key);
  if (part.fullest_bin > into.fullest_bin) {
    into.fullest_bin = part.fullest_bin;
    into.fullest_a = part.fullest_a;
    into.fullest_b = part.fullest_b;
  }
  into.overfull_rotations += part.overfull_rotations;
  into.cross_wraps += part.cross_wraps;
  into.index_clamps += part.index_clamps;
}

}  // namespace

RotationReport check_all_rotations(const Mesh& mesh) {
  // The vertex numbers are checked before any thread starts, because check_rotation_rows indexes
  // its arrays with them unchecked. They are unsigned, so only the upper end needs a test.
  const int nv = static_cast<int>(mesh.vertices.size());
  for (size_t f = 0; f < mesh.facets.size(); ++f)
    for (int k = 0; k < 3; ++k)
      if (mesh.facets[f][k] >= nv) {
        RotationReport rep;
        rep.ok = false;
        rep.problem = "facet " + std::to_string(f) + " names vertex " + std::to_string(mesh.facets[f][k]) + " of " +
                      std::to_string(nv);
        return rep;
      }
  // Each angle_a is one row of 512 rotations; the rows are shared out among
  // threads, one angle_a in every `workers`, and merged per angle_a in order.
  int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  // The outer vector gets its full size here and each thread appends only to its own rows[w], so
  // no lock is needed.
  std::vector<std::vector<RotationReport>> rows(workers);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&mesh, &rows, w, workers] {
      // A step of 512 makes each call cover just one angle_a, which gives one report per row.
      for (int a = w; a < 512; a += workers) rows[w].push_back(check_rotation_rows(mesh, a, 512));
    });
  for (auto& t : threads) t.join();
  RotationReport rep;
  // Worker w did rows w, w + workers and so on. With 8 workers, angle 19 is the third row of
  // worker 3 (3, 11, 19), found at rows[3][2]. Merging in angle order makes the result independent
  // of the number of threads.
  for (int a = 0; a < 512; ++a) merge_report(rep, rows[a % workers][a / workers]);
  return rep;
}

double safe_radius() {
  // A sphere of radius R about the rotation centre, seen from the eye 256 x
  // view_distance units away with a focal length of 256 pixels, spans at
  // most 256 R / sqrt(D^2 - R^2) pixels from the screen centre. Keep that at
  // 97 of the 100 rows above and below the centre.
  const double eye = 256.0 * view_distance;
  const double reach = 97.0;
  // This is the formula above solved for R. With the eye at 51200 it gives about 18141, which
  // leaves room within 16 bits.
  return reach * eye / std::sqrt(256.0 * 256.0 + reach * reach);
}

bool fit_to_screen(const std::vector<Point>& points, const std::vector<Triangle>& facets, Mesh& mesh,
                   std::string& problem, RotationReport* report) {
  if (points.empty() || facets.empty()) {
    problem = "the model has no facets";
    return false;
  }
  if (points.size() > static_cast<size_t>(max_vertices)) {
    problem = "the model has " + std::to_string(points.size()) + " vertices; at most " + std::to_string(max_vertices) +
              " fit";
    return false;
  }
  if (facets.size() > static_cast<size_t>(max_facets)) {
    problem =
        "the model has " + std::to_string(facets.size()) + " facets; at most " + std::to_string(max_facets) + " fit";
    return false;
  }
  // The numbers are checked while they are still int: the cast to 16 bits below would turn 65536
  // into a valid-looking 0.
  for (const auto& f : facets)
    for (int k : f)
      if (k < 0 || k >= static_cast<int>(points.size())) {
        problem = "a facet names vertex " + std::to_string(k) + " of " + std::to_string(points.size());
        return false;
      }
  Point lo = points[0], hi = points[0];
  for (const auto& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // The middle of the bounding box becomes the origin, and so the point the model turns about. It
  // is not the average of the points, so uneven vertex density does not shift it.
  Point centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  double radius = 0;
  for (const auto& p : points) radius = std::max(radius, std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z));
  // A radius of 0 would divide by zero in the scale below, and an infinite one would shrink the
  // whole model to a point.
  if (!(radius > 0) || !std::isfinite(radius)) {
    problem = "the model has no extent (all its vertices coincide)";
    return false;
  }
  mesh.facets.clear();
  for (const auto& f : facets)
    mesh.facets.push_back({static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1]), static_cast<uint16_t>(f[2])});
  double scale = safe_radius() / radius;
  // Each try is 1% smaller than the last, so the fortieth is at about 68% of the first scale. The
  // vertices are rounded afresh from the original points each time, so rounding errors do not
  // build up.
  for (int attempt = 0; attempt < 40; ++attempt, scale *= 0.99) {
    mesh.vertices.clear();
    for (const auto& p : points)
      mesh.vertices.push_back({static_cast<int16_t>(std::lround((p.x - centre.x) * scale)),
                               static_cast<int16_t>(std::lround((p.y - centre.y) * scale)),
                               static_cast<int16_t>(std::lround((p.z - centre.z) * scale))});
    RotationReport rep = check_all_rotations(mesh);
    // Copied before the result is judged, so the caller also gets the report of a failed try.
    if (report) *report = rep;
    if (rep.ok) return true;
    // The test below searches this message for the words that check_rotation_rows writes for an
    // off-screen vertex. Changing the wording there would end the retries after the first try.
    problem = rep.problem;
    // Only a vertex off the screen is mended by a smaller scale.
    if (rep.problem.find("off the screen") == std::string::npos) return false;
  }
  return false;
}

std::array<int16_t, 3> normal_256(double x, double y, double z) {
  double len = std::sqrt(x * x + y * y + z * z);
  // Without a usable length there is no direction, so the normal faces the viewer, towards
  // negative z.
  if (!(len > 0) || !std::isfinite(len)) return {0, 0, -256};
  std::array<int16_t, 3> n;
  double c[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    long v = std::lround(256.0 * c[k] / len);
    // The top is 255, not 256, because an unrotated component of 256 would give table index (256 +
    // 256) >> 1 = 256, one past the end. So (1, 0, 0) becomes (255, 0, 0), while (-1, 0, 0) keeps
    // its full -256.
    n[k] = static_cast<int16_t>(std::clamp(v, -256L, 255L));
  }
  return n;
}

std::vector<Point> area_normals(const std::vector<Point>& points, const std::vector<Triangle>& facets) {
  // The sums are left unscaled, as normal_256 brings them to length later. A point that no facet
  // uses stays at zero. The facets' vertex numbers must already be valid, since nothing here
  // checks them.
  std::vector<Point> sum(points.size(), Point{0, 0, 0});
  for (const auto& f : facets) {
    const Point &a = points[f[0]], &b = points[f[1]], &c = points[f[2]];
    Point u = {b.x - a.x, b.y - a.y, b.z - a.z};
    Point v = {c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product's length is twice the facet's area: larger facets
    // weigh more.
    Point n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    for (int k : f) {
      sum[k].x += n.x;
      sum[k].y += n.y;
      sum[k].z += n.z;
    }
  }
  return sum;
}

// Normals pair with vertices by position, so directions must be in the same order as the points
// given to fit_to_screen.
void set_normals(const std::vector<Point>& directions, Mesh& mesh) {
  mesh.normals.clear();
  for (const auto& d : directions) mesh.normals.push_back(normal_256(d.x, d.y, d.z));
}

// Needs at least one point, since the bounds start from points[0].
void set_front_projection(const std::vector<Point>& points, Mesh& mesh) {
  double x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
  for (const auto& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  auto to_texel = [](double v, double lo, double hi) -> uint16_t {
    // A model flat along this axis has no range to divide by, so all its points take the middle
    // texel.
    if (!(hi > lo)) return 128;
    // The ends of the range map exactly to 0 and 255; a value a quarter of the way along gives
    // 63.75, rounded to 64.
    return static_cast<uint16_t>(std::clamp(std::lround((v - lo) / (hi - lo) * 255.0), 0L, 255L));
  };
  mesh.texcoords.clear();
  for (const auto& p : points) mesh.texcoords.push_back({to_texel(p.y, y0, y1), to_texel(p.x, x0, x1)});
}

bool closed_and_consistent(const Mesh& mesh, std::string& problem) {
  // Each directed edge is packed into one number, with its start in the upper 32 bits and its end
  // in the lower, so that edges can be sorted and compared as plain integers. A mesh without
  // facets has no edges and passes.
  std::vector<uint64_t> edges;
  for (const auto& f : mesh.facets) {
    for (int k = 0; k < 3; ++k) {
      uint64_t a = f[k], b = f[(k + 1) % 3];
      if (a == b) {
        problem = "a facet repeats a vertex";
        return false;
      }
      edges.push_back(a << 32 | b);
    }
  }
  // Sorting puts equal edges next to each other for the duplicate test and is required by the
  // binary search for the opposite edge.
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size(); ++i) {
    if (i + 1 < edges.size() && edges[i] == edges[i + 1]) {
      problem = "the edge " + std::to_string(edges[i] >> 32) + "-" + std::to_string(edges[i] & 0xFFFFFFFF) +
                " is used twice in the same direction (inconsistent winding)";
      return false;
    }
    // Swapping the halves turns edge 3-7 into 7-3. As no directed edge may occur twice, finding
    // the opposite once means there is exactly one.
    uint64_t reverse = (edges[i] & 0xFFFFFFFF) << 32 | edges[i] >> 32;
    if (!std::binary_search(edges.begin(), edges.end(), reverse)) {
      problem = "the edge " + std::to_string(edges[i] >> 32) + "-" + std::to_string(edges[i] & 0xFFFFFFFF) +
                " has no opposite (the surface is not closed)";
      return false;
    }
  }
  return true;
}

// Each facet adds a . (b x c), six times the signed volume of the tetrahedron it forms with the
// origin. For a closed surface the parts outside cancel, so the origin need not lie inside. The
// facet (1,0,0), (0,1,0), (0,0,1) adds 1, which is a volume of 1/6.
double signed_volume(const Mesh& mesh) {
  double v = 0;
  for (const auto& f : mesh.facets) {
    const auto &a = mesh.vertices[f[0]], &b = mesh.vertices[f[1]], &c = mesh.vertices[f[2]];
    double bx = b[0], by = b[1], bz = b[2], cx = c[0], cy = c[1], cz = c[2];
    v += a[0] * (by * cz - bz * cy) + a[1] * (bz * cx - bx * cz) + a[2] * (bx * cy - by * cx);
  }
  return v / 6.0;
}

std::vector<fileio::FileBytes> mesh_files(const std::string& dir, const Mesh& mesh) {
  // The four files share one layout: a 16-bit record count, then the components of each record as
  // 16-bit values, negative ones in two's complement. A vertex list of 979 entries takes 2 + 979 *
  // 6 = 5876 bytes.
  auto records = [](const auto& list) {
    std::vector<uint8_t> out;
    put_u16(out, static_cast<unsigned>(list.size()));
    for (const auto& rec : list)
      for (auto v : rec) put_u16(out, static_cast<uint16_t>(v));
    return out;
  };
  const std::string in = dir.empty() ? "" : dir + "/";
  return {{in + "mask.vtx", records(mesh.vertices)},
          {in + "mask.nrm", records(mesh.normals)},
          {in + "mask.txr", records(mesh.texcoords)},
          {in + "mask.fct", records(mesh.facets)}};
}

// problem is set only on failure, so the return value is what tells the caller whether the files
// were written.
bool write_mesh(const std::string& dir, const Mesh& mesh, std::string& problem) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    problem = "can't create '" + dir + "': " + ec.message();
    return false;
  }
  std::string why;
  if (fileio::write_files(mesh_files(dir, mesh), &why)) return true;
  problem = "can't write " + why;
  return false;
}

}  // namespace lumaric_mesh

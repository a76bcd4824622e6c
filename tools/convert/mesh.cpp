// convert-mesh - a 3-D model (OBJ, PLY, STL, glTF 2.0, FBX, 3DS, Collada and
// whatever else Assimp reads) as lumaric's four mesh files (mask.vtx,
// mask.nrm, mask.txr, mask.fct).
//
//   convert-mesh MODEL OUTDIR | --into DIR  [--max-facets N]
//                [--normals smooth|flat|angle:DEG] [--uv sphere|front]
//
// How a model becomes the program's mesh:
//   - every part of the model is kept, placed by the file's own transforms;
//     polygons become triangles; points and lines are left out;
//   - corners at one position are one point (texture seams and normal
//     splits in the file are welded); a point's texture coordinate is the
//     first one the file gives it;
//   - a model above the program's limits (979 vertices, 1619 facets, or
//     --max-facets) is simplified with meshoptimizer until it fits, and the
//     converter says how much it kept;
//   - normals come from the faces: smooth (one a point), flat (one a face),
//     or by default angle:60, where faces meeting at more than 60 degrees
//     get their own vertices (a hard edge) and the others share one;
//   - texture coordinates come from the file; points without one, or all
//     points with --uv, get a front projection (x over the columns, y down
//     the rows) or a spherical one (longitude over the columns, latitude
//     down the rows);
//   - the model is centred on its bounding box and scaled so that every
//     vertex stays on the 320 x 200 screen and in the depth bins for every
//     rotation of the show, checked with the program's own integer transform.
// Models are y-up with the viewer on +z; the program is y-down with the
// viewer on -z, so the model is turned half a turn about x (which keeps its
// handedness). Faces keep the file's counter-clockwise-from-outside winding,
// which is what the program's back-face test draws; a face whose file
// normals, added up, point against its winding is turned round. A UTF-8
// byte-order mark in front of an OBJ file is skipped.
//
// Files above max_file_bytes are refused before they are read (the bound
// that keeps a conversion under 512 MB). Exit status 0 on success, 1 with one
// line on standard error for a file that cannot be read or used, 2 for wrong
// arguments.
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data_folder.h"
#include "lumaric_mesh.h"
#include "model_import.h"

namespace {

using lumaric_mesh::Point;
using lumaric_mesh::Triangle;

using model_import::max_file_bytes;

const char* const usage =
    "usage: convert-mesh MODEL OUTDIR | --into DIR  [--max-facets N] [--normals smooth|flat|angle:DEG] "
    "[--uv sphere|front]";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vgafx: convert mesh: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void wrong_arguments(const std::string& message) {
  std::fprintf(stderr, "vgafx: convert mesh: %s; %s\n", message.c_str(), usage);
  std::exit(2);
}

void print_help() {
  std::printf(
      "%s\n\n"
      "Models: everything Assimp reads (OBJ with vertex colours, PLY, STL, glTF 2.0, FBX, 3DS,\n"
      "Collada, ...), files of at most %ld MB; they become lumaric's mask.vtx, mask.nrm, mask.txr\n"
      "and mask.fct, simplified to fit 979 vertices and 1619 facets.\n\n"
      "  --max-facets N        at most N facets (1619)\n"
      "  --normals MODE        smooth, flat or angle:DEG (angle:60: hard edges above 60 degrees)\n"
      "  --uv sphere|front     project the texture (by default the file's, else front)\n"
      "  --into DIR            write into DIR, a copy of lumaric's generated data folder,\n"
      "                        and print the command that runs it\n",
      usage, max_file_bytes / (1024 * 1024));
}

// The model as the converter uses it: welded points in the program's frame
// and triangles over them.
struct Model {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  std::vector<std::array<float, 2>> uv;  // per point; has_uv says which are set
  std::vector<uint8_t> has_uv;
  int parts = 0;
};

Point cross(const Point& a, const Point& b, const Point& c) {
  Point u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Welds the corners into points, turns round the triangles the file's
// normals say face the other way, and drops those that name a point twice.
Model weld(const model_import::Corners& c, const std::string& path) {
  const size_t corners = c.position.size() / 3;
  if (c.triangles.empty()) fail("'" + path + "' has no faces");
  std::vector<unsigned> remap(corners);
  size_t count = meshopt_generateVertexRemap(remap.data(), c.triangles.data(), c.triangles.size(), c.position.data(),
                                             corners, 3 * sizeof(float));
  if (count == 1) fail("'" + path + "' has no extent: all its vertices are at one point");
  Model m;
  m.parts = c.parts;
  m.points.resize(count);
  m.uv.assign(count, {0, 0});
  m.has_uv.assign(count, false);
  for (size_t i = 0; i < corners; ++i) {
    unsigned p = remap[i];
    if (p >= count) continue;  // a corner no triangle uses
    m.points[p] = {c.position[3 * i], c.position[3 * i + 1], c.position[3 * i + 2]};
    if (c.has_uv[i] && !m.has_uv[p]) {
      m.uv[p] = {c.uv[2 * i], c.uv[2 * i + 1]};
      m.has_uv[p] = true;
    }
  }
  for (size_t t = 0; t < c.triangles.size(); t += 3) {
    Triangle f = {static_cast<int>(remap[c.triangles[t]]), static_cast<int>(remap[c.triangles[t + 1]]),
                  static_cast<int>(remap[c.triangles[t + 2]])};
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;
    Point given = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const float* n = &c.normal[3 * c.triangles[t + k]];
      given = {given.x + n[0], given.y + n[1], given.z + n[2]};
    }
    if (dot(cross(m.points[f[0]], m.points[f[1]], m.points[f[2]]), given) < 0) std::swap(f[1], f[2]);
    m.triangles.push_back(f);
  }
  return m;
}

// Refuses a model of no size: all points at one place, or no face with an
// area. Then centres it and scales it to a unit box, so that the
// simplifier's and the normals' arithmetic works at a sane scale.
void normalise(Model& m, const std::string& path) {
  if (m.triangles.empty()) fail("'" + path + "' has no faces with an area (every face repeats a vertex)");
  Point lo = m.points[0], hi = m.points[0];
  for (const auto& p : m.points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  if (!std::isnormal(extent)) fail("'" + path + "' has no extent: all its vertices are at one point");
  Point centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  for (auto& p : m.points) p = {(p.x - centre.x) / extent, (p.y - centre.y) / extent, (p.z - centre.z) / extent};
  double largest = 0;
  for (const auto& t : m.triangles) {
    Point n = cross(m.points[t[0]], m.points[t[1]], m.points[t[2]]);
    largest = std::max(largest, dot(n, n));
  }
  if (!(largest > 1e-24)) fail("'" + path + "' has no area: every face is a line or a point");
}

// ---------------------------------------------------------------- shaping

struct Settings {
  int max_facets = lumaric_mesh::max_facets;
  enum class Normals { smooth, flat, angle } normals = Normals::angle;
  double hard_angle = 60;  // degrees
  enum class Uv { file, sphere, front } uv = Uv::file;
};

// The triangles reduced by meshoptimizer to at most target (fewer points
// follow). It keeps the shape's outline first; where the mesh's topology
// stops it short, the sloppy simplifier finishes the job.
std::vector<Triangle> simplify(const Model& m, size_t target) {
  if (m.triangles.size() <= target) return m.triangles;
  std::vector<float> position;
  for (const auto& p : m.points)
    position.insert(position.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  std::vector<unsigned> in;
  for (const auto& t : m.triangles)
    for (int k : t) in.push_back(static_cast<unsigned>(k));
  std::vector<unsigned> out(in.size());
  size_t n = meshopt_simplify(out.data(), in.data(), in.size(), position.data(), m.points.size(), 3 * sizeof(float),
                              target * 3, 1.0f, 0, nullptr);
  if (n > target * 3)
    n = meshopt_simplifySloppy(out.data(), in.data(), in.size(), position.data(), m.points.size(), 3 * sizeof(float),
                               target * 3, 1.0f, nullptr);
  std::vector<Triangle> kept;
  for (size_t i = 0; i + 2 < n; i += 3) {
    Triangle t = {static_cast<int>(out[i]), static_cast<int>(out[i + 1]), static_cast<int>(out[i + 2])};
    if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) kept.push_back(t);
  }
  return kept;
}

// The program's vertices: a point with the normal it has at some corners.
struct Shaped {
  std::vector<int> point;        // the model point of each vertex
  std::vector<Point> direction;  // its normal
  std::vector<Triangle> facets;  // over the vertices
};

// Splits points into vertices by their normals: one a point (smooth), one a
// face (flat), or one for each group of faces that meet at the point within
// the hard angle. Corners whose normals round to the same program normal
// share a vertex.
Shaped shape(const Model& m, const std::vector<Triangle>& triangles, const Settings& s) {
  const size_t nf = triangles.size();
  std::vector<Point> area(nf), unit(nf);
  for (size_t f = 0; f < nf; ++f) {
    const Triangle& t = triangles[f];
    area[f] = cross(m.points[t[0]], m.points[t[1]], m.points[t[2]]);
    double len = std::sqrt(dot(area[f], area[f]));
    unit[f] = len > 0 ? Point{area[f].x / len, area[f].y / len, area[f].z / len} : Point{0, 0, 0};
  }
  // The faces around each point.
  std::vector<std::vector<int>> around(m.points.size());
  for (size_t f = 0; f < nf; ++f)
    for (int k : triangles[f]) around[k].push_back(static_cast<int>(f));
  const double min_cos = std::cos(s.hard_angle * M_PI / 180.0);
  Shaped out;
  std::map<std::pair<int, std::array<int16_t, 3>>, int> vertex_of;
  for (size_t f = 0; f < nf; ++f) {
    Triangle facet{};
    for (int k = 0; k < 3; ++k) {
      int p = triangles[f][k];
      Point n = {0, 0, 0};
      for (int g : around[p]) {
        bool joins =
            s.normals == Settings::Normals::smooth ||
            (s.normals == Settings::Normals::flat ? g == static_cast<int>(f) : dot(unit[f], unit[g]) >= min_cos - 1e-9);
        if (joins) n = {n.x + area[g].x, n.y + area[g].y, n.z + area[g].z};
      }
      auto key = std::make_pair(p, lumaric_mesh::normal_256(n.x, n.y, n.z));
      auto [at, added] = vertex_of.try_emplace(key, static_cast<int>(out.point.size()));
      if (added) {
        out.point.push_back(p);
        out.direction.push_back(n);
      }
      facet[k] = at->second;
    }
    out.facets.push_back(facet);
  }
  return out;
}

// Reduces and splits until both the facets and the vertices fit.
Shaped fit_limits(const Model& m, const Settings& s) {
  size_t target = static_cast<size_t>(s.max_facets);
  for (int attempt = 0; attempt < 60; ++attempt) {
    Shaped shaped = shape(m, simplify(m, target), s);
    size_t vertices = shaped.point.size(), facets = shaped.facets.size();
    if (vertices <= static_cast<size_t>(lumaric_mesh::max_vertices) && facets <= static_cast<size_t>(s.max_facets))
      return shaped;
    double by_vertices = 0.97 * lumaric_mesh::max_vertices / vertices;
    target = std::min<size_t>(std::min(target, facets) - 1,
                              static_cast<size_t>(std::min(target, facets) * std::min(0.95, by_vertices)));
    if (target < 4) break;
  }
  fail("the model cannot be simplified to fit " + std::to_string(lumaric_mesh::max_vertices) + " vertices");
}

uint16_t to_texel(double t) { return static_cast<uint16_t>(std::clamp(std::lround(t * 255.0), 0L, 255L)); }

// 0..1 stays as it is, anything else repeats the texture.
double wrap_unit(double t) { return (t >= 0 && t <= 1) ? t : t - std::floor(t); }

void set_sphere_projection(const std::vector<Point>& points, lumaric_mesh::Mesh& mesh) {
  mesh.texcoords.clear();
  for (const auto& p : points) {
    double r = std::sqrt(dot(p, p));
    double column = std::atan2(p.x, -p.z) / (2 * M_PI) + 0.5;  // the side facing the viewer in the middle
    double row = r > 0 ? std::acos(std::clamp(p.y / r, -1.0, 1.0)) / M_PI : 0.5;  // y runs down
    mesh.texcoords.push_back({to_texel(1.0 - row), to_texel(column)});
  }
}

struct Result {
  lumaric_mesh::Mesh mesh;
  int from_file_uv = 0;
};

Result build_mesh(const Model& m, const Shaped& shaped, const Settings& s) {
  Result r;
  std::vector<Point> positions;
  for (int p : shaped.point) positions.push_back(m.points[p]);
  lumaric_mesh::set_normals(shaped.direction, r.mesh);
  if (s.uv == Settings::Uv::sphere) set_sphere_projection(positions, r.mesh);
  else lumaric_mesh::set_front_projection(positions, r.mesh);
  if (s.uv == Settings::Uv::file)
    for (size_t v = 0; v < shaped.point.size(); ++v)
      if (int p = shaped.point[v]; m.has_uv[p]) {
        // The file's v runs up the picture; texture rows run down.
        r.mesh.texcoords[v] = {to_texel(1.0 - wrap_unit(m.uv[p][1])), to_texel(wrap_unit(m.uv[p][0]))};
        ++r.from_file_uv;
      }
  std::string problem;
  lumaric_mesh::RotationReport report;
  if (!lumaric_mesh::fit_to_screen(positions, shaped.facets, r.mesh, problem, &report))
    fail("the model cannot be fitted to the screen: " + problem);
  if (report.overfull_rotations > 0)
    std::fprintf(stderr,
                 "vgafx: convert mesh: warning: at %ld of the 262144 rotations a depth bin gets more than %d "
                 "facets (at most %d); the program draws the rest a bin farther away (--max-facets with "
                 "fewer avoids that)\n",
                 report.overfull_rotations, lumaric_mesh::bin_capacity, report.fullest_bin);
  if (report.cross_wraps > 0)
    std::fprintf(stderr,
                 "vgafx: convert mesh: warning: some facets are so large on the screen that the program's "
                 "16-bit back-face test can misjudge them; a finer model avoids that\n");
  return r;
}

// ---------------------------------------------------------------- the command

struct Options {
  std::string model, out_dir, into;
  Settings settings;
};

long whole_number(const std::string& text, const std::string& option, long lo, long hi) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || n < lo || n > hi)
    wrong_arguments(option + " takes " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'");
  return n;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) wrong_arguments(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      print_help();
      std::exit(0);
    } else if (a == "--into") {
      o.into = value();
    } else if (a == "--max-facets") {
      o.settings.max_facets = static_cast<int>(whole_number(value(), a, 4, lumaric_mesh::max_facets));
    } else if (a == "--normals") {
      std::string v = value();
      if (v == "smooth") {
        o.settings.normals = Settings::Normals::smooth;
      } else if (v == "flat") {
        o.settings.normals = Settings::Normals::flat;
      } else if (v.rfind("angle:", 0) == 0) {
        o.settings.normals = Settings::Normals::angle;
        o.settings.hard_angle = static_cast<double>(whole_number(v.substr(6), "--normals angle:", 0, 180));
      } else {
        wrong_arguments("--normals takes smooth, flat or angle:DEG, not '" + v + "'");
      }
    } else if (a == "--uv") {
      std::string v = value();
      if (v == "sphere") o.settings.uv = Settings::Uv::sphere;
      else if (v == "front") o.settings.uv = Settings::Uv::front;
      else wrong_arguments("--uv takes sphere or front, not '" + v + "'");
    } else if (a.rfind("--", 0) == 0) {
      wrong_arguments("unknown option '" + a + "'");
    } else if (o.model.empty()) {
      o.model = a;
    } else if (o.out_dir.empty()) {
      o.out_dir = a;
    } else {
      wrong_arguments("too many arguments");
    }
  }
  if (o.model.empty() || o.out_dir.empty() == o.into.empty())
    wrong_arguments(o.model.empty() ? "no model named" : "name one output: OUTDIR or --into DIR");
  return o;
}

std::string percent(size_t part, size_t whole) {
  double p = whole ? 100.0 * part / whole : 100.0;
  char text[32];
  std::snprintf(text, sizeof text, p < 10 ? "%.1f%%" : "%.0f%%", p);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  const std::string dir = o.into.empty() ? o.out_dir : o.into;
  std::vector<std::string> outputs;
  for (const char* name : {"mask.vtx", "mask.nrm", "mask.txr", "mask.fct"}) outputs.push_back(dir + "/" + name);
  if (std::string clash = convert_common::clashing_output({o.model}, outputs); !clash.empty())
    fail("refusing to write: " + clash);

  model_import::Corners corners;
  std::string problem;
  if (!model_import::read_corners(o.model, corners, &problem)) fail(problem);
  Model model = weld(corners, o.model);
  corners = {};
  normalise(model, o.model);
  Shaped shaped = fit_limits(model, o.settings);
  Result result = build_mesh(model, shaped, o.settings);

  std::string why;
  convert_common::DataFolder into;
  std::string target = dir;
  if (!o.into.empty()) {
    if (!into.open(o.into, "lumaric", {"mask.vtx", "mask.nrm", "mask.txr", "mask.fct"}, &why)) fail(why);
    target = into.folder();
  }
  if (!lumaric_mesh::write_mesh(target, result.mesh, why)) fail(why);
  if (!into.close(&why)) fail(why);

  const lumaric_mesh::Mesh& mesh = result.mesh;
  const size_t vertices = mesh.vertices.size(), facets = mesh.facets.size();
  const size_t given = model.triangles.size();
  std::string kept = facets < given ? "simplified to " + std::to_string(facets) + " of " + std::to_string(given) +
                                          " facets (" + percent(facets, given) + " kept)"
                                    : std::to_string(facets) + " facets";
  const char* normals = o.settings.normals == Settings::Normals::smooth ? "smooth"
                        : o.settings.normals == Settings::Normals::flat ? "flat"
                                                                        : "hard edges above";
  std::string angle = o.settings.normals == Settings::Normals::angle
                          ? " " + std::to_string(static_cast<int>(o.settings.hard_angle)) + " degrees"
                          : "";
  const char* projection = o.settings.uv == Settings::Uv::sphere ? "spherical projection" : "front projection";
  std::printf(
      "vgafx: convert mesh: %s, %zu vertices, %d part%s, into %s (normals: %s%s; texture coordinates: %d from "
      "the file, %zu by %s)\n",
      kept.c_str(), vertices, model.parts, model.parts == 1 ? "" : "s", dir.c_str(), normals, angle.c_str(),
      result.from_file_uv, vertices - result.from_file_uv, projection);
  if (!o.into.empty()) std::printf("%s", into.run_hint().c_str());
  return 0;
}

// mesh.cpp - convert-mesh MODEL.obj OUTDIR: a Wavefront OBJ model as
// lumaric's four mesh files (mask.vtx, mask.nrm, mask.txr, mask.fct).
//
// Reads v, vt, vn and f statements (corners as v, v/vt, v//vn or v/vt/vn,
// negative numbers counting back from the latest entry); polygons become fans
// of triangles from their first corner; every other statement is ignored.
// The model is centred on its bounding box and scaled so that every vertex
// stays on the 320 x 200 screen for every rotation of the show, checked with
// the program's own integer transform.
//
// The program keeps one texture coordinate and one normal per vertex, while
// OBJ may give each corner its own. The rules here:
//   - a vertex is an OBJ position; positions no face uses are dropped;
//   - its texture coordinate is the one its first corner names (later ones
//     are ignored); a vertex none of whose corners names one gets the front
//     projection (x across the columns, y down the rows, over the model);
//   - its normal is the mean of the normals all its corners name; a vertex
//     with none gets the area-weighted mean of its faces' normals.
// OBJ is y-up with the viewer on +z; the program is y-down with the viewer on
// -z, so the model is turned half a turn about x (which keeps its
// handedness). Faces keep OBJ's counter-clockwise-from-outside winding, which
// is what the program's back-face test draws; a face whose corners all name
// normals that, added up, point against its winding is turned round.
//
// Exit status 0 on success, 1 with a message on standard error for a file
// that cannot be read, a malformed line, or a model above 979 vertices or
// 1619 facets; 2 for wrong arguments.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumaric_mesh.h"

namespace {

using lumaric_mesh::Point;
using lumaric_mesh::Triangle;

struct Corner {
  int v, vt, vn;  // 0-based; -1 when the corner names none
};

struct ObjModel {
  std::vector<Point> positions, normals;
  std::vector<std::array<double, 2>> texcoords;
  std::vector<std::array<Corner, 3>> triangles;
};

struct ReadError {
  std::string text;
};

// An OBJ index (1-based, or negative from the end) as a 0-based one.
int resolve_index(const std::string& text, size_t count, const std::string& where, const char* what) {
  char* end = nullptr;
  long k = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') throw ReadError{where + ": bad " + what + " number '" + text + "'"};
  long index = k > 0 ? k - 1 : static_cast<long>(count) + k;
  if (k == 0 || index < 0 || index >= static_cast<long>(count))
    throw ReadError{where + ": " + what + " number " + text + " is out of range (" + std::to_string(count) +
                    " so far)"};
  return static_cast<int>(index);
}

Corner parse_corner(const std::string& token, const ObjModel& m, const std::string& where) {
  std::string part[3];
  int n = 0;
  for (char ch : token) {
    if (ch == '/') {
      if (++n > 2) throw ReadError{where + ": bad face corner '" + token + "'"};
    } else {
      part[n] += ch;
    }
  }
  Corner c{resolve_index(part[0], m.positions.size(), where, "vertex"), -1, -1};
  if (!part[1].empty()) c.vt = resolve_index(part[1], m.texcoords.size(), where, "texture coordinate");
  if (!part[2].empty()) c.vn = resolve_index(part[2], m.normals.size(), where, "normal");
  return c;
}

std::vector<double> parse_numbers(std::istringstream& in, size_t least, size_t most, const std::string& where,
                                  const char* what) {
  std::vector<double> out;
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) throw ReadError{where + ": bad number '" + token + "' in " + what};
    out.push_back(v);
  }
  if (out.size() < least || out.size() > most)
    throw ReadError{where + ": " + what + " needs " + std::to_string(least) +
                    (least == most ? "" : " to " + std::to_string(most)) + " numbers"};
  return out;
}

ObjModel read_obj(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw ReadError{"can't open '" + path + "'"};
  ObjModel m;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number);
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string kind;
    if (!(in >> kind)) continue;
    if (kind == "v") {
      auto n = parse_numbers(in, 3, 4, where, "a vertex");
      // OBJ is y-up, viewer on +z; the program is y-down, viewer on -z.
      m.positions.push_back({n[0], -n[1], -n[2]});
    } else if (kind == "vn") {
      auto n = parse_numbers(in, 3, 3, where, "a normal");
      m.normals.push_back({n[0], -n[1], -n[2]});
    } else if (kind == "vt") {
      auto n = parse_numbers(in, 1, 3, where, "a texture coordinate");
      m.texcoords.push_back({n[0], n.size() > 1 ? n[1] : 0.0});
    } else if (kind == "f") {
      std::vector<Corner> corners;
      std::string token;
      while (in >> token) corners.push_back(parse_corner(token, m, where));
      if (corners.size() < 3) throw ReadError{where + ": a face needs at least 3 corners"};
      for (size_t k = 1; k + 1 < corners.size(); ++k) m.triangles.push_back({corners[0], corners[k], corners[k + 1]});
    }
  }
  if (file.bad()) throw ReadError{"can't read '" + path + "'"};
  if (m.triangles.empty()) throw ReadError{"'" + path + "' has no faces"};
  return m;
}

// 0..1 stays as it is, anything else repeats the texture.
double wrap_unit(double t) { return (t >= 0 && t <= 1) ? t : t - std::floor(t); }

uint16_t to_texel(double t) { return static_cast<uint16_t>(std::clamp(std::lround(t * 255.0), 0L, 255L)); }

Point cross(const Point& a, const Point& b, const Point& c) {
  Point u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

int convert(const std::string& obj_path, const std::string& out_dir) {
  ObjModel obj = read_obj(obj_path);

  // Number the positions the faces use, in file order.
  std::vector<int> number(obj.positions.size(), -1);
  for (const auto& t : obj.triangles)
    for (const auto& c : t) number[c.v] = 0;
  std::vector<Point> points;
  for (size_t i = 0; i < number.size(); ++i)
    if (number[i] == 0) {
      number[i] = static_cast<int>(points.size());
      points.push_back(obj.positions[i]);
    }
  if (points.size() > static_cast<size_t>(lumaric_mesh::max_vertices)) {
    std::fprintf(stderr, "convert-mesh: '%s' has %zu vertices; lumaric takes at most %d\n", obj_path.c_str(),
                 points.size(), lumaric_mesh::max_vertices);
    return 1;
  }

  // Facets, turned round where the file's normals say so; faces that name a
  // vertex twice have no area and are left out.
  std::vector<Triangle> facets;
  for (const auto& t : obj.triangles) {
    Triangle f = {number[t[0].v], number[t[1].v], number[t[2].v]};
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;
    Point given = {0, 0, 0};
    bool all_given = true;
    for (const auto& c : t) {
      if (c.vn < 0) {
        all_given = false;
        break;
      }
      given = {given.x + obj.normals[c.vn].x, given.y + obj.normals[c.vn].y, given.z + obj.normals[c.vn].z};
    }
    if (all_given && dot(cross(points[f[0]], points[f[1]], points[f[2]]), given) < 0) std::swap(f[1], f[2]);
    facets.push_back(f);
  }
  if (facets.empty()) {
    std::fprintf(stderr, "convert-mesh: '%s' has no faces with an area\n", obj_path.c_str());
    return 1;
  }
  if (facets.size() > static_cast<size_t>(lumaric_mesh::max_facets)) {
    std::fprintf(stderr, "convert-mesh: '%s' has %zu facets (after splitting polygons into triangles); "
                 "lumaric takes at most %d\n", obj_path.c_str(), facets.size(), lumaric_mesh::max_facets);
    return 1;
  }

  // Normals: the file's, averaged over the corners; else from the faces.
  std::vector<Point> given(points.size(), Point{0, 0, 0});
  std::vector<bool> has_given(points.size(), false);
  std::vector<int> first_texcoord(points.size(), -1);
  for (const auto& t : obj.triangles)
    for (const auto& c : t) {
      int v = number[c.v];
      if (c.vn >= 0) {
        const Point& n = obj.normals[c.vn];
        double len = std::sqrt(dot(n, n));
        if (len > 0) {
          given[v] = {given[v].x + n.x / len, given[v].y + n.y / len, given[v].z + n.z / len};
          has_given[v] = true;
        }
      }
      if (c.vt >= 0 && first_texcoord[v] < 0) first_texcoord[v] = c.vt;
    }
  std::vector<Point> from_faces = lumaric_mesh::area_normals(points, facets);
  int file_normals = 0, file_texcoords = 0;
  std::vector<Point> directions(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    bool usable = has_given[i] && dot(given[i], given[i]) > 1e-12;
    directions[i] = usable ? given[i] : from_faces[i];
    file_normals += usable;
  }

  lumaric_mesh::Mesh mesh;
  lumaric_mesh::set_normals(directions, mesh);
  lumaric_mesh::set_front_projection(points, mesh);
  for (size_t i = 0; i < points.size(); ++i)
    if (first_texcoord[i] >= 0) {
      const auto& t = obj.texcoords[first_texcoord[i]];
      // OBJ's v runs up the picture; texture rows run down.
      mesh.texcoords[i] = {to_texel(1.0 - wrap_unit(t[1])), to_texel(wrap_unit(t[0]))};
      ++file_texcoords;
    }

  std::string problem;
  lumaric_mesh::RotationReport report;
  if (!lumaric_mesh::fit_to_screen(points, facets, mesh, problem, &report)) {
    std::fprintf(stderr, "convert-mesh: '%s' cannot be fitted to the screen: %s\n", obj_path.c_str(),
                 problem.c_str());
    return 1;
  }
  if (report.overfull_rotations > 0)
    std::fprintf(stderr,
                 "convert-mesh: warning: at %ld of the 262144 rotations a depth bin gets more than %d "
                 "facets (at most %d); the program draws the rest a bin farther away\n",
                 report.overfull_rotations, lumaric_mesh::bin_capacity, report.fullest_bin);
  if (report.cross_wraps > 0)
    std::fprintf(stderr,
                 "convert-mesh: warning: some facets are so large on the screen that the program's "
                 "16-bit back-face test can misjudge them; a finer model avoids that\n");
  if (!lumaric_mesh::write_mesh(out_dir, mesh, problem)) {
    std::fprintf(stderr, "convert-mesh: %s\n", problem.c_str());
    return 1;
  }
  std::printf("convert-mesh: %zu vertices, %zu facets into %s (normals: %d from the file, %zu from the faces; "
              "texture coordinates: %d from the file, %zu by front projection)\n",
              mesh.vertices.size(), mesh.facets.size(), out_dir.c_str(), file_normals,
              points.size() - file_normals, file_texcoords, points.size() - file_texcoords);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: convert-mesh MODEL.obj OUTDIR\n");
    return 2;
  }
  try {
    return convert(argv[1], argv[2]);
  } catch (const ReadError& e) {
    std::fprintf(stderr, "convert-mesh: %s\n", e.text.c_str());
    return 1;
  }
}

// lumaric_fixture.cpp - small data sets and helpers. See lumaric_fixture.h.
#include "lumaric_fixture.h"

#include <unistd.h>

#include <cmath>
#include <stdexcept>

#include "lumaric_frame.h"
#include "testkit.h"

using namespace lumaric;

namespace lumtest {

namespace {

struct Vec {
  double x, y, z;
};

Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Writes the low byte first. Negative values keep their two's complement bits, so -2 becomes FE
// FF.
void put16(std::vector<uint8_t>& bytes, int value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Carries the reported text from the hook to failure_of. Being a type of its own, it lets the
// catch there ignore other exceptions.
struct FailureReported {
  std::string message;
};

// Throwing leaves the failing code at the point of the report, so nothing after it runs.
[[noreturn]] void throw_failure(const char* message) { throw FailureReported{message}; }

}  // namespace

// Points are stored as one pole, then rings - 1 circles of segments points, then the other pole.
// With 8 rings and 12 segments that is 2 + 7 * 12 = 86 points and 2 * 12 * 7 = 168 facets. The
// radius must fit in an int16_t.
MeshFiles ball_mesh(int rings, int segments, int radius) {
  MeshFiles mesh;
  std::vector<Vec> points;
  // Takes a unit vector and appends to all four lists together, so one index names the same point
  // in each. Texture coordinates map -1..1 to 0..255.
  auto add_point = [&](Vec unit) {
    points.push_back(unit);
    mesh.vertices.push_back({static_cast<int16_t>(std::lround(unit.x * radius)),
                             static_cast<int16_t>(std::lround(unit.y * radius)),
                             static_cast<int16_t>(std::lround(unit.z * radius))});
    mesh.normals.push_back({static_cast<int16_t>(std::lround(unit.x * 255)),
                            static_cast<int16_t>(std::lround(unit.y * 255)),
                            static_cast<int16_t>(std::lround(unit.z * 255))});
    // front projection: row from y, column from x
    mesh.tex_coords.push_back({static_cast<uint16_t>(std::lround((unit.y + 1) * 127.5)),
                               static_cast<uint16_t>(std::lround((unit.x + 1) * 127.5))});
  };
  add_point({0, -1, 0});
  // The poles are left out here, since a circle there would shrink to repeated points.
  for (int r = 1; r < rings; ++r) {
    double polar = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      double around = 2 * M_PI * s / segments;
      add_point({std::sin(polar) * std::cos(around), -std::cos(polar), std::sin(polar) * std::sin(around)});
    }
  }
  add_point({0, 1, 0});
  int south = static_cast<int>(points.size()) - 1;
  // The 1 skips the first pole and the modulo closes the circle: with 12 segments, (1, 12) gives 1
  // again and (2, 0) gives 13.
  auto ring_vertex = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  // Outward winding: (p1 - p0) x (p2 - p0) points away from the centre.
  auto add_facet = [&](int a, int b, int c) {
    Vec n = cross(sub(points[b], points[a]), sub(points[c], points[a]));
    // The sum of the corners is not divided by three, because only the sign of the dot product is
    // used.
    Vec centre = {(points[a].x + points[b].x + points[c].x), (points[a].y + points[b].y + points[c].y),
                  (points[a].z + points[b].z + points[c].z)};
    // Exchanging two corners reverses the normal, so callers may pass the corners in either
    // winding.
    if (dot(n, centre) < 0) std::swap(b, c);
    mesh.facets.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
  };
  for (int s = 0; s < segments; ++s) add_facet(0, ring_vertex(1, s), ring_vertex(1, s + 1));
  // Covers the bands between neighbouring circles; the fans before and after close the poles. Both
  // triangles of a quad share the diagonal from (r, s) to (r + 1, s + 1).
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      add_facet(ring_vertex(r, s), ring_vertex(r + 1, s), ring_vertex(r + 1, s + 1));
      add_facet(ring_vertex(r, s), ring_vertex(r + 1, s + 1), ring_vertex(r, s + 1));
    }
  }
  for (int s = 0; s < segments; ++s) add_facet(south, ring_vertex(rings - 1, s), ring_vertex(rings - 1, s + 1));
  return mesh;
}

// The leading count is in vertices, not bytes: 86 vertices make 2 + 86 * 6 = 518 bytes.
std::vector<uint8_t> vertex_file(const std::vector<MeshVertex>& vertices) {
  std::vector<uint8_t> bytes;
  put16(bytes, static_cast<int>(vertices.size()));
  for (const auto& v : vertices) {
    put16(bytes, v.x);
    put16(bytes, v.y);
    put16(bytes, v.z);
  }
  return bytes;
}

std::vector<uint8_t> normal_file(const std::vector<MeshNormal>& normals) {
  std::vector<uint8_t> bytes;
  put16(bytes, static_cast<int>(normals.size()));
  for (const auto& n : normals) {
    put16(bytes, n.x);
    put16(bytes, n.y);
    put16(bytes, n.z);
  }
  return bytes;
}

std::vector<uint8_t> tex_coord_file(const std::vector<TexCoord>& tex_coords) {
  std::vector<uint8_t> bytes;
  put16(bytes, static_cast<int>(tex_coords.size()));
  for (const auto& t : tex_coords) {
    put16(bytes, t.row);
    put16(bytes, t.col);
  }
  return bytes;
}

std::vector<uint8_t> facet_file(const std::vector<std::array<uint16_t, 3>>& facets) {
  std::vector<uint8_t> bytes;
  put16(bytes, static_cast<int>(facets.size()));
  for (const auto& f : facets) {
    for (uint16_t number : f) put16(bytes, number);
  }
  return bytes;
}

// Values run from 40 to 40 + 149 + 20 = 209, so the cast never wraps.
std::vector<uint8_t> backdrop_picture() {
  std::vector<uint8_t> bytes(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      bytes[y * 320 + x] = static_cast<uint8_t>(40 + (y * 150) / 200 + ((x / 16 + y / 16) % 2) * 20);
  }
  return bytes;
}

std::vector<uint8_t> reflection_picture() {
  std::vector<uint8_t> bytes(65536);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) bytes[r * 256 + c] = static_cast<uint8_t>(r < 128 ? 200 - r / 2 : 60 + (c % 32) * 4);
  }
  return bytes;
}

// Heights stay within 2..14 and repeat every 16 rows and columns, so opposite edges join without a
// step.
std::vector<uint8_t> bump_picture() {
  std::vector<uint8_t> bytes(65536);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      bytes[r * 256 + c] = static_cast<uint8_t>(std::lround(8 + 6 * std::sin(r * M_PI / 8) * std::cos(c * M_PI / 8)));
    }
  }
  return bytes;
}

// The modulo keeps every number within the 32 entries of texture_palette_file.
std::vector<uint8_t> texture_picture() {
  std::vector<uint8_t> bytes(65536);
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) bytes[r * 256 + c] = static_cast<uint8_t>(((r / 16) * 3 + (c / 32)) % 32);
  }
  return bytes;
}

// Components stay within 0..63; blue falls from 63 to 1 without a modulo.
std::vector<uint8_t> texture_palette_file() {
  std::vector<uint8_t> bytes;
  for (int c = 0; c < 32; ++c) {
    bytes.push_back(static_cast<uint8_t>((c * 37) % 64));
    bytes.push_back(static_cast<uint8_t>((c * 11 + 20) % 64));
    bytes.push_back(static_cast<uint8_t>(63 - (c * 2)));
  }
  return bytes;
}

void write_data_set(const std::string& dir, const MeshFiles& mesh) {
  testkit::write_file(dir + "/mask.vtx", vertex_file(mesh.vertices));
  testkit::write_file(dir + "/mask.nrm", normal_file(mesh.normals));
  testkit::write_file(dir + "/mask.txr", tex_coord_file(mesh.tex_coords));
  testkit::write_file(dir + "/mask.fct", facet_file(mesh.facets));
  testkit::write_file(dir + "/vantel.raw", backdrop_picture());
  testkit::write_file(dir + "/refmap.raw", reflection_picture());
  testkit::write_file(dir + "/bumpmap.raw", bump_picture());
  testkit::write_file(dir + "/texture.raw", texture_picture());
  testkit::write_file(dir + "/texture.pal", texture_palette_file());
}

std::string write_small_data_set(const MeshFiles& mesh) {
  std::string dir = testkit::temp_dir("lumaric-small");
  write_data_set(dir, mesh);
  return dir;
}

// The change applies to the whole process and lasts after the return.
void enter_folder(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
}

std::unique_ptr<State> new_state() {
  auto state = std::make_unique<State>();
  allocate_blocks(*state);
  return state;
}

std::string failure_of(State& state, const std::function<void()>& f) {
  state.failure_hook = throw_failure;
  try {
    f();
  } catch (const FailureReported& failure) {
    // Cleared here and on normal return, so a later report does not throw from this hook.
    state.failure_hook = nullptr;
    return failure.message;
  }
  state.failure_hook = nullptr;
  return "";
}

std::unique_ptr<State> started_state(const std::string& dir) {
  // Must come before start, whose loaders read from the current folder.
  enter_folder(dir);
  auto state = std::make_unique<State>();
  start(*state);
  return state;
}

}  // namespace lumtest

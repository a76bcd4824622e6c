// lumaric_mesh_files.h - reading lumaric's mesh files back and running the
// program's vertex transform, for the tests of the data set and the model
// converter. Written from the program's rules, independently of the tools'
// own code, so the tests check that code rather than restate it.
//
//   lumaric_test::MeshFiles m;
//   ASSERT_TRUE(lumaric_test::read_mesh_files(dir, m));
//   auto s = lumaric_test::project(m.vertices[0], lumaric_test::Angles(a, b));
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit.h"

namespace lumaric_test {

using Triple = std::array<int16_t, 3>;

inline uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A counted file of records of K 16-bit numbers; false when the size does
// not match the count.
template <size_t K, class T>
bool read_records(const std::vector<uint8_t>& bytes, std::vector<std::array<T, K>>& out) {
  if (bytes.size() < 2) return false;
  size_t n = u16(bytes, 0);
  if (bytes.size() != 2 + 2 * K * n) return false;
  out.resize(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < K; ++k) out[i][k] = static_cast<T>(u16(bytes, 2 + 2 * (K * i + k)));
  return true;
}

struct MeshFiles {
  std::vector<Triple> vertices, normals;
  std::vector<std::array<uint16_t, 2>> texcoords;  // row, column
  std::vector<std::array<uint16_t, 3>> facets;
};

inline bool read_mesh_files(const std::string& dir, MeshFiles& m) {
  return read_records(testkit::read_file(dir + "/mask.vtx"), m.vertices) &&
         read_records(testkit::read_file(dir + "/mask.nrm"), m.normals) &&
         read_records(testkit::read_file(dir + "/mask.txr"), m.texcoords) &&
         read_records(testkit::read_file(dir + "/mask.fct"), m.facets);
}

struct Screen {
  int x, y, z;
};

// cos and sin of angle/512 turns times 256, truncated, for both angles.
struct Angles {
  int ca, sa, cb, sb;
  Angles(int a, int b) {
    auto c = [](int t) { return static_cast<int>(std::cos(t / 512.0 * 2.0 * M_PI) * 256.0); };
    auto s = [](int t) { return static_cast<int>(std::sin(t / 512.0 * 2.0 * M_PI) * 256.0); };
    ca = c(a), sa = s(a), cb = c(b), sb = s(b);
  }
};

// The program's vertex transform at view distance 200.
inline Screen project(const Triple& v, const Angles& r) {
  int32_t y1 = (v[1] * r.ca - v[2] * r.sa) >> 8;
  int32_t z1 = (v[1] * r.sa + v[2] * r.ca) >> 8;
  int32_t x2 = (v[0] * r.cb - z1 * r.sb) >> 8;
  int32_t z2 = (v[0] * r.sb + z1 * r.cb) >> 8;
  int16_t z = static_cast<int16_t>(z2);
  int d = (z >> 8) + 200;
  return {static_cast<int16_t>(x2) / d + 160, static_cast<int16_t>(y1) / d + 100, z};
}

inline std::vector<Screen> project_all(const MeshFiles& m, int a, int b) {
  Angles r(a, b);
  std::vector<Screen> s;
  for (const auto& v : m.vertices) s.push_back(project(v, r));
  return s;
}

// The back-face test's cross product, in 16 bits as the program forms it;
// below 0 the facet is skipped.
inline int cross16(const Screen& a, const Screen& b, const Screen& c) {
  int16_t p1 = static_cast<int16_t>((b.x - a.x) * (a.y - c.y));
  int16_t p2 = static_cast<int16_t>((b.y - a.y) * (a.x - c.x));
  return static_cast<int16_t>(p1 - p2);
}

inline int depth_key(const Screen& a, const Screen& b, const Screen& c) {
  return (static_cast<int16_t>(a.z) >> 11) + (static_cast<int16_t>(b.z) >> 11) + (static_cast<int16_t>(c.z) >> 11) + 40;
}

}  // namespace lumaric_test

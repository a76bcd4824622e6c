// lumaric_data_test.cpp - the generated lumaric data set against what the
// program needs of it.
//
// Runs build/bin/datagen-lumaric and reads its nine files back with readers
// of its own; the screen, winding and depth-bin checks use a transform
// written here from the program's rules, not the generator's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumaric_mesh_files.h"
#include "testkit.h"

namespace {

using namespace lumaric_test;

const char* const data_files[] = {"mask.vtx",    "mask.nrm",    "mask.fct",   "mask.txr",  "texture.raw",
                                  "texture.pal", "bumpmap.raw", "refmap.raw", "vantel.raw"};

class LumaricData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = testkit::data_set("lumaric");
    MeshFiles m;
    ok = read_mesh_files(dir, m);
    vertices = m.vertices, normals = m.normals, texcoords = m.texcoords, facets = m.facets;
  }
  void SetUp() override { ASSERT_TRUE(ok) << "a mesh file's size does not match its count"; }

  std::vector<Screen> screen_at(int a, int b) const {
    Angles r(a, b);
    std::vector<Screen> s;
    for (const auto& v : vertices) s.push_back(project(v, r));
    return s;
  }

  static inline std::string dir;
  static inline bool ok = false;
  static inline std::vector<Triple> vertices, normals;
  static inline std::vector<std::array<uint16_t, 2>> texcoords;
  static inline std::vector<std::array<uint16_t, 3>> facets;
};

TEST_F(LumaricData, FilesHaveTheSizesTheProgramReads) {
  const std::map<std::string, size_t> fixed = {{"texture.raw", 65536},
                                               {"texture.pal", 96},
                                               {"bumpmap.raw", 65536},
                                               {"refmap.raw", 65536},
                                               {"vantel.raw", 64000}};
  for (const auto& [name, size] : fixed) EXPECT_EQ(testkit::read_file(dir + "/" + name).size(), size) << name;
  EXPECT_EQ(testkit::read_file(dir + "/mask.vtx").size(), 2 + 6 * vertices.size());
  EXPECT_EQ(testkit::read_file(dir + "/mask.txr").size(), 2 + 4 * texcoords.size());
}

TEST_F(LumaricData, CountsAndValuesStayWithinTheLimits) {
  EXPECT_GE(vertices.size(), 4u);
  EXPECT_LE(vertices.size(), 979u);
  EXPECT_LE(facets.size(), 1619u);
  EXPECT_EQ(normals.size(), vertices.size());
  EXPECT_EQ(texcoords.size(), vertices.size());
  for (const auto& f : facets)
    for (uint16_t k : f) ASSERT_LT(k, vertices.size());
  for (const auto& t : texcoords) {
    EXPECT_LE(t[0], 255);
    EXPECT_LE(t[1], 255);
  }
  auto texture = testkit::read_file(dir + "/texture.raw");
  EXPECT_LE(*std::max_element(texture.begin(), texture.end()), 31);
  auto palette = testkit::read_file(dir + "/texture.pal");
  EXPECT_LE(*std::max_element(palette.begin(), palette.end()), 63);
}

TEST_F(LumaricData, NormalsHaveLength256AndPointOutOfTheSurface) {
  std::vector<std::array<double, 3>> surface(vertices.size(), {0, 0, 0});
  for (const auto& f : facets) {
    const Triple &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
    double u[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
    double v[3] = {double(c[0] - a[0]), double(c[1] - a[1]), double(c[2] - a[2])};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (uint16_t k : f)
      for (int i = 0; i < 3; ++i) surface[k][i] += n[i];
  }
  for (size_t i = 0; i < normals.size(); ++i) {
    const Triple& n = normals[i];
    double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    EXPECT_NEAR(len, 256.0, 2.0) << "normal " << i;
    for (int16_t c : n) {
      EXPECT_GE(c, -256) << "normal " << i;
      EXPECT_LE(c, 255) << "normal " << i;
    }
    double dot = surface[i][0] * n[0] + surface[i][1] * n[1] + surface[i][2] * n[2];
    EXPECT_GT(dot, 0) << "normal " << i << " points into the shell";
  }
}

TEST_F(LumaricData, ShellIsClosedAndWoundOutwards) {
  std::map<std::pair<int, int>, int> edges;
  for (const auto& f : facets)
    for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second << " twice the same way";
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second << " open";
  }
  double volume = 0;
  for (const auto& f : facets) {
    const Triple &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
    volume += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
              double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
              double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  EXPECT_GT(volume, 0) << "the facets face inwards";
}

// Seen straight on, the nearest facet must pass the back-face test and the
// farthest must not; at the opposite view the roles swap.
TEST_F(LumaricData, FrontFacetIsDrawnAndBackFacetSkipped) {
  for (int b : {0, 256}) {
    auto s = screen_at(0, b);
    size_t nearest = 0, farthest = 0;
    auto depth = [&](size_t f) { return s[facets[f][0]].z + s[facets[f][1]].z + s[facets[f][2]].z; };
    for (size_t f = 1; f < facets.size(); ++f) {
      if (depth(f) < depth(nearest)) nearest = f;
      if (depth(f) > depth(farthest)) farthest = f;
    }
    auto cross = [&](size_t f) { return cross16(s[facets[f][0]], s[facets[f][1]], s[facets[f][2]]); };
    EXPECT_GE(cross(nearest), 0) << "angle_b " << b;
    EXPECT_LT(cross(farthest), 0) << "angle_b " << b;
  }
}

TEST_F(LumaricData, EveryVertexProjectsOnScreenAndEveryKeyFitsForAllRotations) {
  int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000, min_key = 1000, max_key = -1000;
  long wraps = 0;
  auto fits = [](int32_t v) { return v >= -32768 && v <= 32767; };
  for (int a = 0; a < 512; ++a)
    for (int b = 0; b < 512; ++b) {
      Angles r(a, b);
      for (const auto& v : vertices) {
        Screen p = project(v, r);
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        // A facet's key lies between three times its nearest and its
        // farthest vertex's share.
        int share = static_cast<int16_t>(p.z) >> 11;
        min_key = std::min(min_key, 3 * share + 40), max_key = std::max(max_key, 3 * share + 40);
        // The rotated model coordinates must not wrap in 16 bits.
        int32_t y1 = (v[1] * r.ca - v[2] * r.sa) >> 8, z1 = (v[1] * r.sa + v[2] * r.ca) >> 8;
        int32_t x2 = (v[0] * r.cb - z1 * r.sb) >> 8, z2 = (v[0] * r.sb + z1 * r.cb) >> 8;
        if (!fits(y1) || !fits(z1) || !fits(x2) || !fits(z2)) ++wraps;
      }
    }
  EXPECT_GE(min_x, 0);
  EXPECT_LE(max_x, 319);
  EXPECT_GE(min_y, 0);
  EXPECT_LE(max_y, 199);
  EXPECT_GE(min_key, 0);
  EXPECT_LE(max_key, 79);
  EXPECT_EQ(wraps, 0);
}

// The depth sort holds 128 facets per bin: the show's own rotations (the
// look setups render at 127, 20, then each frame adds 2 and 5) and a grid of
// all others must not fill one beyond that.
TEST_F(LumaricData, NoDepthBinOverflows) {
  std::vector<std::pair<int, int>> rotations;
  for (int k = 0; k <= 1537; ++k) rotations.push_back({(127 + 2 * k) % 512, (20 + 5 * k) % 512});
  for (int a = 0; a < 512; a += 8)
    for (int b = 0; b < 512; b += 8) rotations.push_back({a, b});
  int fullest = 0;
  for (auto [a, b] : rotations) {
    auto s = screen_at(a, b);
    int bins[80] = {};
    for (const auto& f : facets) {
      const Screen &p = s[f[0]], &q = s[f[1]], &r = s[f[2]];
      int key = depth_key(p, q, r);
      ASSERT_GE(key, 0);
      ASSERT_LT(key, 80);
      if (cross16(p, q, r) >= 0) ++bins[key];
    }
    fullest = std::max(fullest, *std::max_element(bins, bins + 80));
  }
  EXPECT_LE(fullest, 128);
  EXPECT_GT(fullest, 0);
}

// Texture coordinates are the front projection: columns follow x, rows y,
// over the model's extent.
TEST_F(LumaricData, TextureCoordinatesAreAFrontProjection) {
  int x0 = 1 << 20, x1 = -(1 << 20), y0 = 1 << 20, y1 = -(1 << 20);
  for (const auto& v : vertices) {
    x0 = std::min<int>(x0, v[0]), x1 = std::max<int>(x1, v[0]);
    y0 = std::min<int>(y0, v[1]), y1 = std::max<int>(y1, v[1]);
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    double col = (vertices[i][0] - x0) * 255.0 / (x1 - x0);
    double row = (vertices[i][1] - y0) * 255.0 / (y1 - y0);
    EXPECT_NEAR(texcoords[i][0], row, 1.0) << "vertex " << i;
    EXPECT_NEAR(texcoords[i][1], col, 1.0) << "vertex " << i;
  }
}

// The reflection is indexed by the rotated normal: row by its x (screen
// right), column by its y (screen down). The sun stands up and to the left,
// so its reflection lies where both are negative.
TEST_F(LumaricData, ReflectionMapShowsTheSunUpAndLeft) {
  auto map = testkit::read_file(dir + "/refmap.raw");
  ASSERT_EQ(map.size(), 65536u);
  long rows = 0, cols = 0, n = 0;
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c)
      if (map[r * 256 + c] == 255) rows += r, cols += c, ++n;
  ASSERT_GT(n, 0) << "no sun";
  EXPECT_LT(rows / n, 127);
  EXPECT_LT(cols / n, 127);
  // The sky (normals pointing up reflect it) is brighter than the floor.
  long sky = 0, ground = 0;
  for (int r = 100; r < 156; ++r)
    for (int c = 20; c < 50; ++c) sky += map[r * 256 + c], ground += map[r * 256 + 255 - c];
  EXPECT_GT(sky, ground);
}

TEST(LumaricDataGenerator, WritesTheSameFilesEveryRun) {
  std::string first = testkit::data_set("lumaric");
  std::string second = testkit::temp_dir("lumaric-again");
  auto r = testkit::run_program(testkit::bin("datagen-lumaric"), second, {}, {second + "/sub"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : data_files) {
    auto a = testkit::read_file(first + "/" + name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, testkit::read_file(second + "/sub/" + name)) << name << " differs between runs";
  }
}

TEST(LumaricDataGenerator, RefusesAMissingOutputFolderArgument) {
  std::string dir = testkit::temp_dir("lumaric-usage");
  auto r = testkit::run_program(testkit::bin("datagen-lumaric"), dir, {});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
}

// The program itself on the data: the whole show runs to its end without a
// facet diagnostic.
TEST(LumaricDataGenerator, TheShowRunsOnTheData) {
  std::string dir = testkit::temp_dir("lumaric-show");
  testkit::copy_folder(testkit::data_set("lumaric"), dir);
  auto r =
      testkit::run_program(testkit::bin("lumaric"), dir, {{"VGAFX_HEADLESS", "1"}, {"VGAFX_CAPTURE", dir + "/cap"}});
  EXPECT_EQ(r.out.find("facet out of bin range"), std::string::npos);
  EXPECT_EQ(r.out.find("***"), std::string::npos) << r.out;
  EXPECT_EQ(testkit::frame_files(dir + "/cap").size(), 1536u);
}

}  // namespace

// convert_mesh_test.cpp - build/bin/convert-mesh on small models written
// here (OBJ, PLY, STL): what it writes, how it reads, simplifies, splits
// normals and projects textures, how it refuses, and that lumaric shows the
// result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lumaric_mesh_files.h"
#include "testkit.h"
#include "tool_runs.h"

namespace {

using namespace lumaric_test;

struct Converted {
  testkit::RunResult run;
  std::string dir, out;  // the test's folder, the output folder
  MeshFiles mesh;
  bool read = false;
};

Converted convert_file(const std::string& text, const std::string& name, const std::vector<std::string>& options = {}) {
  Converted c;
  c.dir = testkit::temp_dir("convert-mesh");
  testkit::write_file(c.dir + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  c.out = c.dir + "/out";
  std::vector<std::string> args = {name, c.out};
  args.insert(args.end(), options.begin(), options.end());
  c.run = testkit::run_program(testkit::bin("convert-mesh"), c.dir, {}, args);
  if (c.run.status == 0) c.read = read_mesh_files(c.out, c.mesh);
  return c;
}

Converted convert(const std::string& obj_text, const std::vector<std::string>& options = {}) {
  return convert_file(obj_text, "model.obj", options);
}

const char* const cube_obj = R"(# a cube, faces counter-clockwise seen from outside
o cube
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
s off
f 5/1 6/2 7/3 8/4
f 2/1 1/2 4/3 3/4
f 1/1 5/2 8/3 4/4
f 6/1 2/2 3/3 7/4
f 8/1 7/2 3/3 4/4
f 1/1 2/2 6/3 5/4
)";

// ------------------------------------------------------------ model files

struct Mesh3 {
  std::vector<std::array<double, 3>> v;
  std::vector<std::array<int, 3>> f;  // 0-based, counter-clockwise from outside
};

// A torus about the y axis: nu x nv vertices, 2 nu nv triangles.
Mesh3 torus(int nu, int nv, double shift_x = 0) {
  Mesh3 m;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double a = 2 * M_PI * i / nu, b = 2 * M_PI * j / nv;
      double r = 2 + 0.7 * std::cos(b);
      m.v.push_back({shift_x + r * std::cos(a), 0.7 * std::sin(b), r * std::sin(a)});
    }
  auto at = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      m.f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      m.f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  return m;
}

std::string num(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

// OBJ with a colour after each vertex, as common exporters write it; one
// object per part.
std::string to_obj(const std::vector<Mesh3>& parts) {
  std::string s;
  int base = 1;
  for (size_t p = 0; p < parts.size(); ++p) {
    s += "o part" + std::to_string(p) + "\n";
    for (const auto& v : parts[p].v) s += "v " + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " 0.8 0.5 0.25\n";
    for (const auto& t : parts[p].f)
      s += "f " + std::to_string(t[0] + base) + " " + std::to_string(t[1] + base) + " " + std::to_string(t[2] + base) +
           "\n";
    base += static_cast<int>(parts[p].v.size());
  }
  return s;
}

std::string to_ply(const Mesh3& m) {
  std::string s = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(m.v.size()) +
                  "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(m.f.size()) +
                  "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& v : m.v) s += num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + "\n";
  for (const auto& t : m.f)
    s += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  return s;
}

// STL repeats every corner: the converter has to weld them.
std::string to_stl(const Mesh3& m) {
  std::string s = "solid torus\n";
  for (const auto& t : m.f) {
    s += "facet normal 0 0 0\nouter loop\n";
    for (int k : t) s += "vertex " + num(m.v[k][0]) + " " + num(m.v[k][1]) + " " + num(m.v[k][2]) + "\n";
    s += "endloop\nendfacet\n";
  }
  return s + "endsolid torus\n";
}

// Runs lumaric on the converted mesh with the generated pictures; the
// frames of the shaded look.
std::vector<testkit::Png> run_lumaric(const std::string& out, int frames) {
  std::string data = testkit::data_set("lumaric");
  for (const char* name : {"texture.raw", "texture.pal", "bumpmap.raw", "refmap.raw", "vantel.raw"})
    testkit::write_file(out + "/" + name, testkit::read_file(data + "/" + name));
  auto r = testkit::run_program(
      testkit::bin("lumaric"), out,
      {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", std::to_string(frames)}, {"VGAFX_CAPTURE", out + "/cap"}});
  EXPECT_EQ(r.out.find("***"), std::string::npos) << r.out;
  std::vector<testkit::Png> shots;
  for (const auto& name : testkit::frame_files(out + "/cap")) {
    shots.emplace_back();
    EXPECT_TRUE(testkit::read_png(out + "/cap/" + name, shots.back()));
  }
  return shots;
}

// In the shaded look the background shows its bytes as palette indices; the
// pixels that differ from it are the model's.
std::vector<bool> model_pixels(const testkit::Png& frame, const std::string& out) {
  auto backdrop = testkit::read_file(out + "/vantel.raw");
  std::vector<bool> covered(frame.pixels.size());
  for (size_t i = 0; i < backdrop.size() && i < covered.size(); ++i) covered[i] = frame.pixels[i] != backdrop[i];
  return covered;
}

long count(const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); }

// ------------------------------------------------------------ the tests

TEST(ConvertMesh, CubeFitsTheScreenForEveryRotation) {
  Converted c = convert(cube_obj, {"--normals", "smooth"});
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  ASSERT_TRUE(c.read);
  EXPECT_EQ(c.mesh.vertices.size(), 8u);
  EXPECT_EQ(c.mesh.normals.size(), 8u);
  EXPECT_EQ(c.mesh.texcoords.size(), 8u);
  EXPECT_EQ(c.mesh.facets.size(), 12u);  // six quads, two triangles each
  int reach = 0;
  for (int a = 0; a < 512; ++a)
    for (int b = 0; b < 512; ++b)
      for (const auto& s : project_all(c.mesh, a, b)) {
        ASSERT_GE(s.x, 0);
        ASSERT_LE(s.x, 319);
        ASSERT_GE(s.y, 0);
        ASSERT_LE(s.y, 199);
        reach = std::max(reach, std::abs(s.y - 100));
      }
  // Scaled to use the screen, not just to stay on it.
  EXPECT_GE(reach, 85);
  // Centred: the corners are symmetric about the rotation centre.
  for (int k = 0; k < 3; ++k) {
    int lo = 1 << 20, hi = -(1 << 20);
    for (const auto& v : c.mesh.vertices) lo = std::min<int>(lo, v[k]), hi = std::max<int>(hi, v[k]);
    EXPECT_NEAR(lo, -hi, 1);
  }
}

TEST(ConvertMesh, CubeFacetsFaceOut) {
  Converted c = convert(cube_obj);
  ASSERT_TRUE(c.read) << c.run.err;
  // Seen straight on, the two facets nearest the viewer are drawn and the
  // two farthest skipped.
  auto s = project_all(c.mesh, 0, 0);
  std::vector<std::pair<int, size_t>> by_depth;
  for (size_t f = 0; f < c.mesh.facets.size(); ++f) {
    const auto& t = c.mesh.facets[f];
    by_depth.push_back({s[t[0]].z + s[t[1]].z + s[t[2]].z, f});
  }
  std::sort(by_depth.begin(), by_depth.end());
  auto cross = [&](size_t f) {
    const auto& t = c.mesh.facets[f];
    return cross16(s[t[0]], s[t[1]], s[t[2]]);
  };
  EXPECT_GE(cross(by_depth[0].second), 0);
  EXPECT_GE(cross(by_depth[1].second), 0);
  EXPECT_LT(cross(by_depth[10].second), 0);
  EXPECT_LT(cross(by_depth[11].second), 0);
}

// On a cube every edge is a right angle: smooth normals share the eight
// corners (each normal pointing out along the diagonal); flat ones and hard
// edges below 90 degrees give each face its four corners with the face's
// own normal; a hard angle above 90 degrees joins them again.
TEST(ConvertMesh, NormalsSplitAtHardEdges) {
  struct Case {
    std::vector<std::string> options;
    size_t vertices;
    bool axis_aligned;
  };
  const Case cases[] = {
      {{"--normals", "smooth"}, 8, false},   {{"--normals", "flat"}, 24, true},     {{}, 24, true},  // angle:60
      {{"--normals", "angle:89"}, 24, true}, {{"--normals", "angle:91"}, 8, false},
  };
  for (const Case& k : cases) {
    std::string what = k.options.empty() ? "default" : k.options[1];
    Converted c = convert(cube_obj, k.options);
    ASSERT_TRUE(c.read) << what << ": " << c.run.err;
    EXPECT_EQ(c.mesh.vertices.size(), k.vertices) << what;
    for (size_t i = 0; i < c.mesh.vertices.size(); ++i) {
      const Triple &n = c.mesh.normals[i], &v = c.mesh.vertices[i];
      double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
      EXPECT_NEAR(len, 256.0, 2.0) << what;
      int zeros = 0, pulled = 0;  // axis-aligned: two zeros; shared: every face pulls its way
      for (int k3 = 0; k3 < 3; ++k3) {
        zeros += n[k3] == 0;
        pulled += std::abs(n[k3]) >= 60;
        // Outwards: never against the corner's own side of the centre.
        if (n[k3] != 0) {
          EXPECT_EQ(n[k3] > 0, v[k3] > 0) << what << ": normal " << i << " points inwards";
        }
      }
      if (k.axis_aligned) {
        EXPECT_EQ(zeros, 2) << what << ": normal " << i;
      } else {
        EXPECT_EQ(pulled, 3) << what << ": normal " << i;
      }
    }
  }
}

// The cube with hard edges, shaded by the program: inside each face the
// neighbouring pixels are equal; smooth normals shade it in gradients.
TEST(ConvertMesh, HardEdgesShadeFacesFlat) {
  auto equal_neighbours = [](const std::vector<std::string>& options) {
    Converted c = convert(cube_obj, options);
    EXPECT_TRUE(c.read) << c.run.err;
    auto frames = run_lumaric(c.out, 40);
    EXPECT_GE(frames.size(), 30u);
    if (frames.empty()) return 0.0;
    const testkit::Png& f = frames.back();
    auto covered = model_pixels(f, c.out);
    long pairs = 0, equal = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x + 1 < f.width; ++x) {
        size_t i = static_cast<size_t>(y) * f.width + x;
        if (!covered[i] || !covered[i + 1]) continue;
        ++pairs;
        equal += f.pixels[i] == f.pixels[i + 1];
      }
    EXPECT_GT(pairs, 3000);
    return pairs ? double(equal) / pairs : 0.0;
  };
  EXPECT_GT(equal_neighbours({}), 0.97);
  EXPECT_LT(equal_neighbours({"--normals", "smooth"}), 0.9);
}

// The file's y points up and its viewer sits on +z; the program's y points
// down and its viewer on -z.
TEST(ConvertMesh, TakesTexcoordsFromTheFile) {
  Converted c = convert(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
      "vt 0 0\nvt 1 0\nvt 0 1\n"
      "vn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1\n");
  ASSERT_TRUE(c.read) << c.run.err;
  ASSERT_EQ(c.mesh.texcoords.size(), 3u);
  // (u, v) = (0, 0) is the picture's bottom left: row 255, column 0.
  EXPECT_EQ(c.mesh.texcoords[0], (std::array<uint16_t, 2>{255, 0}));
  EXPECT_EQ(c.mesh.texcoords[1], (std::array<uint16_t, 2>{255, 255}));
  EXPECT_EQ(c.mesh.texcoords[2], (std::array<uint16_t, 2>{0, 0}));
  for (const auto& n : c.mesh.normals) EXPECT_EQ(n, (Triple{0, 0, -256}));
  // It faces the viewer, so the program draws it at angle 0, 0.
  auto s = project_all(c.mesh, 0, 0);
  const auto& t = c.mesh.facets[0];
  EXPECT_GE(cross16(s[t[0]], s[t[1]], s[t[2]]), 0);
}

TEST(ConvertMesh, TurnsAFaceRoundWhenItsNormalsPointTheOtherWay) {
  // Wound clockwise as seen from +z, but its normals say it faces +z.
  Converted c = convert("v 0 0 0\nv 0 1 0\nv 1 0 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
  ASSERT_TRUE(c.read) << c.run.err;
  auto s = project_all(c.mesh, 0, 0);
  const auto& t = c.mesh.facets[0];
  EXPECT_GE(cross16(s[t[0]], s[t[1]], s[t[2]]), 0);
}

// An octahedron, y up: the sphere projection puts the top on row 0, the
// bottom on row 255 and the point facing the viewer in the middle column;
// the front projection lays x over the columns and y down the rows. --uv
// replaces the file's own coordinates.
TEST(ConvertMesh, ProjectsTextureCoordinates) {
  const std::string octahedron =
      "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\nvt 0.5 0.5\n"
      "f 5/1 1/1 3/1\nf 1/1 6/1 3/1\nf 6/1 2/1 3/1\nf 2/1 5/1 3/1\n"
      "f 1/1 5/1 4/1\nf 6/1 1/1 4/1\nf 2/1 6/1 4/1\nf 5/1 2/1 4/1\n";
  struct Case {
    const char* uv;
    std::array<uint16_t, 2> top, bottom, front, right;  // row, column
  };
  const Case cases[] = {
      {"sphere", {0, 128}, {255, 128}, {128, 128}, {128, 191}},
      {"front", {0, 128}, {255, 128}, {128, 128}, {128, 255}},
  };
  for (const Case& k : cases) {
    Converted c = convert(octahedron, {"--uv", k.uv, "--normals", "smooth"});
    ASSERT_TRUE(c.read) << c.run.err;
    ASSERT_EQ(c.mesh.vertices.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const Triple& v = c.mesh.vertices[i];
      // The back and the left are the sphere's seam and the front's mirror image.
      const std::array<uint16_t, 2>* want = v[1] < 0   ? &k.top
                                            : v[1] > 0 ? &k.bottom
                                            : v[2] < 0 ? &k.front
                                            : v[0] > 0 ? &k.right
                                                       : nullptr;
      if (!want) continue;
      EXPECT_NEAR(c.mesh.texcoords[i][0], (*want)[0], 1) << k.uv << " vertex " << i;
      EXPECT_NEAR(c.mesh.texcoords[i][1], (*want)[1], 1) << k.uv << " vertex " << i;
    }
  }
  // Without --uv the file's coordinate (the middle of the picture) stays.
  Converted c = convert(octahedron);
  ASSERT_TRUE(c.read) << c.run.err;
  for (const auto& t : c.mesh.texcoords) EXPECT_EQ(t, (std::array<uint16_t, 2>{128, 128}));
}

// Negative numbers count back from the latest vertex; the first corner's
// texture coordinate wins; vertices no face uses are dropped.
TEST(ConvertMesh, ReadsCornersTheWayObjWritesThem) {
  Converted c = convert(
      "v 5 5 5\n"  // unused
      "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
      "vt 0.5 0.5\nvt 0.25 0.75\nvt 1 1\n"
      "f -4/1 -3/3 -2/3 -1/3\n"
      "f 2/2 4/3 5/3\n");
  ASSERT_TRUE(c.read) << c.run.err;
  EXPECT_EQ(c.mesh.vertices.size(), 4u);
  EXPECT_EQ(c.mesh.facets.size(), 3u);
  for (size_t i = 0; i < 4; ++i) {
    const Triple& v = c.mesh.vertices[i];
    // OBJ (-1, -1), the program's (-, +): the first face named vt 1 for it.
    std::array<uint16_t, 2> want =
        v[0] < 0 && v[1] > 0 ? std::array<uint16_t, 2>{128, 128} : std::array<uint16_t, 2>{0, 255};
    EXPECT_EQ(c.mesh.texcoords[i], want) << "vertex " << i;
  }
}

std::string strip_obj(int vertices) {
  // A zigzag strip: vertices - 2 triangles over the given vertices.
  std::string obj;
  for (int i = 0; i < vertices; ++i)
    obj += "v " + std::to_string(i / 2) + " " + std::to_string(i % 2) + " " + std::to_string((i * 7) % 3) + "\n";
  for (int i = 1; i + 2 <= vertices; ++i)
    obj += (i % 2) ? "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n"
                   : "f " + std::to_string(i + 1) + " " + std::to_string(i) + " " + std::to_string(i + 2) + "\n";
  return obj;
}

TEST(ConvertMesh, KeepsTheLargestModelsTheProgramTakesWhole) {
  Converted c = convert(strip_obj(979), {"--normals", "smooth"});
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(c.mesh.vertices.size(), 979u);
  EXPECT_EQ(c.mesh.facets.size(), 977u);
  EXPECT_EQ(c.run.out.find("simplified"), std::string::npos) << c.run.out;
}

// A torus of 3600 triangles (1800 vertices) as OBJ with vertex colours, PLY
// and STL: each is simplified to fit, says so, and the program shows it.
TEST(ConvertMesh, ModelsAboveTheLimitsAreSimplifiedAndShown) {
  Mesh3 t = torus(60, 30);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    size_t most_facets;
  };
  const Case cases[] = {
      {"torus.obj", to_obj({t}), {}, 1619},
      {"torus.ply", to_ply(t), {"--normals", "smooth"}, 1619},
      {"torus.stl", to_stl(t), {"--max-facets", "600"}, 600},
  };
  for (const Case& k : cases) {
    Converted c = convert_file(k.text, k.name, k.options);
    ASSERT_EQ(c.run.status, 0) << k.name << ": " << c.run.err;
    ASSERT_TRUE(c.read) << k.name;
    EXPECT_LE(c.mesh.facets.size(), k.most_facets) << k.name;
    EXPECT_GT(c.mesh.facets.size(), k.most_facets * 8 / 10) << k.name << ": simplified further than needed";
    EXPECT_LE(c.mesh.vertices.size(), 979u) << k.name;
    EXPECT_NE(c.run.out.find("of 3600 facets"), std::string::npos) << k.name << ": " << c.run.out;
    // The silhouette stays: the hole and the ring's reach, seen from above.
    double reach = 0, hole = 1e9;
    for (const auto& v : c.mesh.vertices) {
      double r = std::hypot(double(v[0]), double(v[2]));
      reach = std::max(reach, r), hole = std::min(hole, r);
    }
    EXPECT_NEAR(hole / reach, 1.3 / 2.7, 0.06) << k.name;
    auto frames = run_lumaric(c.out, 12);
    ASSERT_GE(frames.size(), 10u) << k.name;
    long shown = count(model_pixels(frames.back(), c.out));
    EXPECT_GT(shown, 3000) << k.name;
  }
}

// Two tori side by side: both parts survive the simplification.
TEST(ConvertMesh, KeepsEveryPart) {
  Converted c = convert(to_obj({torus(40, 24, -3.5), torus(40, 24, 3.5)}));
  ASSERT_TRUE(c.read) << c.run.err;
  EXPECT_NE(c.run.out.find("2 parts"), std::string::npos) << c.run.out;
  long left = 0, right = 0;
  for (const auto& f : c.mesh.facets) {
    int x = c.mesh.vertices[f[0]][0] + c.mesh.vertices[f[1]][0] + c.mesh.vertices[f[2]][0];
    (x < 0 ? left : right) += 1;
  }
  EXPECT_GT(left, 400);
  EXPECT_GT(right, 400);
}

// glTF 2.0: one tetrahedron placed twice by the scene's nodes, once moved
// right, once moved left and mirrored. Both parts come out where their
// nodes put them, and both face out (the mirror's winding is turned back).
TEST(ConvertMesh, PlacesEveryNodeOfAScene) {
  const std::string gltf = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
    "nodes": [{"mesh": 0, "translation": [3, 0, 0]}, {"mesh": 0, "translation": [-3, 0, 0], "scale": [-1, 1, 1]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "buffers": [{"byteLength": 72, "uri": "data:application/octet-stream;base64,AACAPwAAgD8AAIA/AACAPwAAgL8AAIC/AACAvwAAgD8AAIC/AACAvwAAgL8AAIA/AAABAAIAAAADAAEAAAACAAMAAQADAAIA"}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 24}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, -1], "max": [1, 1, 1]},
                  {"bufferView": 1, "componentType": 5123, "count": 12, "type": "SCALAR"}]})";
  Converted c = convert_file(gltf, "tetra.gltf");
  ASSERT_TRUE(c.read) << c.run.err;
  EXPECT_NE(c.run.out.find("2 parts"), std::string::npos) << c.run.out;
  ASSERT_EQ(c.mesh.facets.size(), 8u);
  double volume[2] = {0, 0};  // left, right
  int facets[2] = {0, 0};
  for (const auto& f : c.mesh.facets) {
    const Triple &a = c.mesh.vertices[f[0]], &b = c.mesh.vertices[f[1]], &d = c.mesh.vertices[f[2]];
    int side = a[0] + b[0] + d[0] > 0;
    ++facets[side];
    double ax = a[0], ay = a[1], az = a[2], bx = b[0], by = b[1], bz = b[2], dx = d[0], dy = d[1], dz = d[2];
    volume[side] += ax * (by * dz - bz * dy) + ay * (bz * dx - bx * dz) + az * (bx * dy - by * dx);
  }
  EXPECT_EQ(facets[0], 4);
  EXPECT_EQ(facets[1], 4);
  // A closed part's signed volume does not depend on the origin: positive
  // when its facets face out.
  EXPECT_GT(volume[0], 0);
  EXPECT_GT(volume[1], 0);
}

// A leading UTF-8 byte-order mark changes nothing.
TEST(ConvertMesh, SkipsAByteOrderMark) {
  const std::string model = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nf 1 2 3\nf 2 4 3\n";
  Converted plain = convert(model), marked = convert("\xEF\xBB\xBF" + model);
  ASSERT_TRUE(plain.read) << plain.run.err;
  ASSERT_TRUE(marked.read) << marked.run.err;
  for (const char* name : {"mask.vtx", "mask.nrm", "mask.txr", "mask.fct"})
    EXPECT_EQ(testkit::read_file(marked.out + "/" + name), testkit::read_file(plain.out + "/" + name)) << name;
}

struct Refusal {
  const char* what;
  std::string name, text;
  std::vector<std::string> message;  // parts the one line must hold
  bool memory_limit = false;         // shown by the reader's memory limit
};

// An ASCII PLY of three vertices (or as many as claimed) and one face.
std::string ply_triangle(const std::string& vertices, const std::string& face) {
  return "ply\nformat ascii 1.0\nelement vertex " + vertices +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n" +
         face + "\n";
}

// A 309-byte OFF whose header claims the given number of vertices: the
// model reader's own out-of-memory case, which the library once took
// gigabytes over.
std::string out_of_memory_off(const std::string& vertices) {
  std::string text = "OFF\n" + vertices + " 1 0\n";
  for (int i = 0; text.size() < 290; ++i) text += std::to_string(i % 10) + ".0 " + std::to_string(i % 7) + ".5 0.25\n";
  text += "3 0 1 2\n";
  text.resize(309, ' ');
  return text;
}

// A tetrahedron whose vertex at (0-based) index has the position given.
std::string tetrahedron_with(const std::string& position, int index) {
  std::string points[4] = {"0 0 0", "1 0 0", "0 1 0", "0 0 1"};
  points[index] = position;
  std::string text;
  for (const std::string& p : points) text += "v " + p + "\n";
  return text + "f 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
}

TEST(ConvertMesh, RefusesWhatItCannotUseInOneLine) {
  const std::vector<Refusal> cases = {
      {"no faces", "model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 1\nl 1 2\n", {"'model.obj' has no faces"}},
      {"a face past the vertices",
       "model.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
       {"cannot read 'model.obj'", "out of range"}},
      {"a damaged PLY",
       "model.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 300\nproperty float x\n"
       "property float y\nproperty float z\nelement face 100\nproperty list uchar int "
       "vertex_indices\nend_header\n\x01\x02",
       {"cannot read 'model.ply'", "damaged"}},
      {"an unknown format",
       "model.xyz",
       "hello world, these are not triangles\n",
       {"'model.xyz'", "not in a model format", ".xyz"}},
      {"vanishing size", "model.obj", "v 5e-324 0 0\nv 0 5e-324 0\nv 0 0 5e-324\nf 1 2 3\n", {"no extent"}},
      {"one point", "model.obj", "v 1 2 3\nv 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 2 3\nf 1 3 4\n", {"no extent"}},
      {"faces that repeat a vertex",
       "model.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 1 2\nf 2 3 3\n",
       {"no faces with an area"}},
      {"all in a line", "model.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3\nf 2 3 4\n", {"no area"}},
      {"a PLY face past the vertices",
       "model.ply",
       ply_triangle("3", "3 0 1 999999"),
       {"cannot read 'model.ply'", "vertex 999999, out of range (the file has 3)"}},
      {"a negative PLY index", "model.ply", ply_triangle("3", "3 0 1 -5"), {"cannot read 'model.ply'", "out of range"}},
      // The reader's memory limit (none in builds with the address sanitizer).
      {"a PLY claiming 2^31 vertices",
       "model.ply",
       ply_triangle("2147483648", "3 0 1 2"),
       {"'model.ply' needs more memory than the model reader may take"},
       true},
      {"an OFF claiming 3.5e11 vertices",
       "model.off",
       out_of_memory_off("350000000000"),
       {"'model.off' needs more memory than the model reader may take"},
       true},
      {"one vertex not a number, first", "model.obj", tetrahedron_with("nan 0 0", 0), {"not a number"}},
      {"one vertex not a number, last", "model.obj", tetrahedron_with("0 0 nan", 3), {"not a number"}},
  };
  for (const auto& r : cases) {
    if (r.memory_limit && !tool_runs::memory_is_measurable) continue;
    Converted c = convert_file(r.text, r.name);
    EXPECT_EQ(c.run.status, 1) << r.what;
    EXPECT_EQ(std::count(c.run.err.begin(), c.run.err.end(), '\n'), 1) << r.what << ": " << c.run.err;
    for (const auto& part : r.message)
      EXPECT_NE(c.run.err.find(part), std::string::npos) << r.what << ": " << c.run.err;
    EXPECT_FALSE(testkit::file_exists(c.out + "/mask.vtx")) << r.what << " wrote files";
  }
}

// A PLY cut inside its header keeps the model library reading for ever:
// the converter gives up at the reader's time limit and says so.
TEST(ConvertMesh, GivesUpOnAModelItCannotMakeAnEndOf) {
  const std::string cut =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\npropert";
  const auto started = std::chrono::steady_clock::now();
  Converted c = convert_file(cut, "cut.ply");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(c.run.status, 1) << c.run.err;
  EXPECT_NE(c.run.err.find("gave up on 'cut.ply': the model reader was still reading it after"), std::string::npos)
      << c.run.err;
  EXPECT_EQ(std::count(c.run.err.begin(), c.run.err.end(), '\n'), 1) << c.run.err;
  EXPECT_LT(seconds, 60);
}

TEST(ConvertMesh, RefusesMissingFilesFifosAndWrongArguments) {
  std::string dir = testkit::temp_dir("convert-mesh");
  ASSERT_EQ(mkfifo((dir + "/pipe.obj").c_str(), 0600), 0);
  testkit::write_file(dir + "/cube.obj", std::vector<uint8_t>(cube_obj, cube_obj + std::strlen(cube_obj)));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"nothing.obj", "out"}, 1, "cannot read 'nothing.obj': No such file or directory"},
      {{"pipe.obj", "out"}, 1, "not a regular file"},
      {{"only-one"}, 2, "usage: convert-mesh MODEL OUTDIR"},
      {{"cube.obj", "out", "--into", "elsewhere"}, 2, "name one output"},
      {{"cube.obj", "out", "--normals", "round"}, 2, "--normals takes smooth, flat or angle:DEG"},
      {{"cube.obj", "out", "--normals", "angle:200"}, 2, "angle: takes 0 to 180"},
      {{"cube.obj", "out", "--max-facets", "2000"}, 2, "--max-facets takes 4 to 1619"},
      {{"cube.obj", "out", "--uv", "cylinder"}, 2, "--uv takes sphere or front"},
  };
  for (const Case& k : cases) {
    auto r = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, k.args, "", 10);
    EXPECT_EQ(r.status, k.status) << k.says;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
  }
}

// The converter refuses to write over its own input, whatever the name.
TEST(ConvertMesh, RefusesAnOutputThatIsTheInput) {
  std::string dir = testkit::temp_dir("convert-mesh");
  mkdir((dir + "/out").c_str(), 0700);
  testkit::write_file(dir + "/out/mask.vtx", std::vector<uint8_t>(cube_obj, cube_obj + std::strlen(cube_obj)));
  ASSERT_EQ(link((dir + "/out/mask.vtx").c_str(), (dir + "/cube.obj").c_str()), 0);
  for (const std::string& model : {std::string("out/mask.vtx"), std::string("cube.obj")}) {
    auto r = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {model, "./out"});
    EXPECT_EQ(r.status, 1) << model;
    EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
    EXPECT_EQ(testkit::read_file(dir + "/cube.obj").size(), std::strlen(cube_obj));
  }
}

// --into a new folder makes lumaric's whole data set with the model in it,
// ready to run; into an existing one it replaces the mesh only.
TEST(ConvertMesh, IntoAFolderThatRuns) {
  std::string dir = testkit::temp_dir("convert-into");
  testkit::write_file(dir + "/cube.obj", std::vector<uint8_t>(cube_obj, cube_obj + std::strlen(cube_obj)));
  auto r = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {"cube.obj", "--into", "mine"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(VGAFX_SOURCE_DIR) + "/vgafx run lumaric --data mine"), std::string::npos) << r.out;
  for (const char* name : {"texture.raw", "texture.pal", "bumpmap.raw", "refmap.raw", "vantel.raw"})
    EXPECT_EQ(testkit::read_file(dir + "/mine/" + name), testkit::read_file(testkit::data_set("lumaric") + "/" + name))
        << name;
  MeshFiles m;
  ASSERT_TRUE(read_mesh_files(dir + "/mine", m));
  EXPECT_EQ(m.facets.size(), 12u);
  auto run =
      testkit::run_program(testkit::bin("lumaric"), dir + "/mine", {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "5"}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("***"), std::string::npos) << run.out;

  // Again, into the folder that now exists, with the user's own file in it.
  testkit::write_file(dir + "/mine/notes.txt", {'m', 'y'});
  auto again = testkit::run_program(testkit::bin("convert-mesh"), dir, {},
                                    {"cube.obj", "--into", "mine", "--normals", "smooth"});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_TRUE(read_mesh_files(dir + "/mine", m));
  EXPECT_EQ(m.vertices.size(), 8u);
  EXPECT_EQ(testkit::read_file(dir + "/mine/notes.txt").size(), 2u);

  // A file in the way is named, with the reason.
  auto blocked = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {"cube.obj", "--into", "mine/notes.txt"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("'mine/notes.txt': it is not a folder"), std::string::npos) << blocked.err;
}

// A file far above the bound (a sparse 300 MB "OBJ") is refused before it is
// read; a model of a quarter of a million triangles converts within 512 MB.
TEST(ConvertMesh, LargeModelsStayWithinTheMemoryBound) {
  std::string dir = testkit::temp_dir("convert-big");
  std::string bomb = dir + "/bomb.obj";
  testkit::write_file(bomb, {'v', ' ', '0', ' ', '0', ' ', '0', '\n'});
  ASSERT_EQ(truncate(bomb.c_str(), 300L << 20), 0);
  auto refused = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {bomb, dir + "/out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("models of at most 32 MB are read"), std::string::npos) << refused.err;
  auto bomb_run = tool_runs::measure(testkit::bin("convert-mesh"), {bomb, dir + "/out"});
  if (tool_runs::memory_is_measurable) {
    EXPECT_LT(bomb_run.peak_kb, 64 * 1024);
  }

  // A file claiming far more than it holds stops at the reader's memory
  // limit: 3.5e10 vertices, which the library would fill in gigabytes (so
  // not tried where there is no limit).
  if (tool_runs::memory_is_measurable) {
    testkit::write_file(dir + "/OutOfMemory.off", [] {
      std::string s = out_of_memory_off("35000000000");
      return std::vector<uint8_t>(s.begin(), s.end());
    }());
    auto claims = tool_runs::measure(testkit::bin("convert-mesh"), {dir + "/OutOfMemory.off", dir + "/out"});
    EXPECT_EQ(claims.status, 1);
    EXPECT_LT(claims.peak_kb, 1024 * 1024);
  }

  testkit::write_file(dir + "/big.obj", [] {
    std::string s = to_obj({torus(500, 250)});
    return std::vector<uint8_t>(s.begin(), s.end());
  }());
  auto big = tool_runs::measure(testkit::bin("convert-mesh"), {dir + "/big.obj", dir + "/out"});
  EXPECT_EQ(big.status, 0);
  if (tool_runs::memory_is_measurable) {
    EXPECT_LT(big.peak_kb, 512 * 1024);
  }
  EXPECT_TRUE(testkit::file_exists(dir + "/out/mask.vtx"));
}

}  // namespace

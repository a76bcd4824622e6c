// convert_mesh_test.cpp - build/bin/convert-mesh on small OBJ files written
// here: what it writes, how it reads OBJ's corners, and how it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lumaric_mesh_files.h"
#include "testkit.h"

namespace {

using namespace lumaric_test;

struct Converted {
  testkit::RunResult run;
  std::string out;  // the output folder
  MeshFiles mesh;
  bool read = false;
};

Converted convert(const std::string& obj_text, const std::string& name = "model.obj") {
  Converted c;
  std::string dir = testkit::temp_dir("convert-mesh");
  testkit::write_file(dir + "/" + name, std::vector<uint8_t>(obj_text.begin(), obj_text.end()));
  c.out = dir + "/out";
  c.run = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {name, c.out});
  if (c.run.status == 0) c.read = read_mesh_files(c.out, c.mesh);
  return c;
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

TEST(ConvertMesh, CubeFitsTheScreenForEveryRotation) {
  Converted c = convert(cube_obj);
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

TEST(ConvertMesh, CubeNormalsPointOutAndItsFacetsFaceOut) {
  Converted c = convert(cube_obj);
  ASSERT_TRUE(c.read) << c.run.err;
  for (size_t i = 0; i < c.mesh.vertices.size(); ++i) {
    const Triple &n = c.mesh.normals[i], &v = c.mesh.vertices[i];
    double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    EXPECT_NEAR(len, 256.0, 2.0);
    // At a corner of a cube each of the three faces pulls the normal its
    // way: every component points away from the centre.
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(n[k], -256);
      EXPECT_LE(n[k], 255);
      EXPECT_GE(std::abs(n[k]), 60) << "normal " << i;
      EXPECT_EQ(n[k] > 0, v[k] > 0) << "normal " << i << " points inwards";
    }
  }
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

// OBJ's y points up and its viewer sits on +z; the program's y points down
// and its viewer on -z.
TEST(ConvertMesh, TakesTexcoordsAndNormalsFromTheFile) {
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

// Negative numbers count back from the latest vertex; a polygon becomes a
// fan from its first corner; the first corner's texture coordinate wins;
// vertices no face uses are dropped; a vertex with no vt gets the front
// projection.
TEST(ConvertMesh, ReadsCornersTheWayObjWritesThem) {
  Converted c = convert(
      "v 5 5 5\n"  // unused
      "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
      "vt 0.5 0.5\nvt 0.25 0.75\n"
      "f -4/1 -3 -2 -1\n"
      "f 2/2 4 5\n");
  ASSERT_TRUE(c.read) << c.run.err;
  EXPECT_EQ(c.mesh.vertices.size(), 4u);
  EXPECT_EQ(c.mesh.facets.size(), 3u);
  // The first vertex kept is OBJ's second; its first corner named vt 1.
  EXPECT_EQ(c.mesh.texcoords[0], (std::array<uint16_t, 2>{128, 128}));
  // The others: front projection, x over the columns, y (down) over the rows.
  EXPECT_EQ(c.mesh.texcoords[1], (std::array<uint16_t, 2>{255, 255}));  // OBJ (1, -1): right, bottom
  EXPECT_EQ(c.mesh.texcoords[2], (std::array<uint16_t, 2>{0, 255}));    // (1, 1): right, top
  EXPECT_EQ(c.mesh.texcoords[3], (std::array<uint16_t, 2>{0, 0}));      // (-1, 1): left, top
  // The fan: (1, 2, 3) and (1, 3, 4) in the kept numbering.
  EXPECT_EQ(c.mesh.facets[0], (std::array<uint16_t, 3>{0, 1, 2}));
  EXPECT_EQ(c.mesh.facets[1], (std::array<uint16_t, 3>{0, 2, 3}));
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

std::string grid_obj(int side) {
  // side x side vertices, 2 (side - 1)^2 triangles.
  std::string obj;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
  auto at = [side](int i, int j) { return std::to_string(j * side + i + 1); };
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) obj += "f " + at(i, j) + " " + at(i + 1, j) + " " + at(i + 1, j + 1) + " " + at(i, j + 1) + "\n";
  return obj;
}

TEST(ConvertMesh, TakesTheLargestModelsTheProgramTakes) {
  Converted c = convert(strip_obj(979));
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(c.mesh.vertices.size(), 979u);
}

struct Refusal {
  const char* what;
  std::string obj;
  std::vector<std::string> message;  // parts the message must hold
};

TEST(ConvertMesh, RefusesBadAndOversizedModelsWithAClearMessage) {
  const std::vector<Refusal> cases = {
      {"980 vertices", strip_obj(980), {"980 vertices", "979"}},
      {"1682 facets", grid_obj(30), {"1682 facets", "1619"}},
      {"a bad number", "v 0 0 0\nv 1 x 0\n", {"model.obj:2", "bad number 'x'"}},
      {"too few numbers", "v 0 0\n", {"model.obj:1", "vertex"}},
      {"a face past the vertices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", {"model.obj:4", "out of range"}},
      {"vertex number 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", {"model.obj:4", "out of range"}},
      {"a texcoord that is not there", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", {"model.obj:4", "texture coordinate"}},
      {"a two-corner face", "v 0 0 0\nv 1 0 0\nf 1 2\n", {"model.obj:3", "at least 3"}},
      {"no faces", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", {"no faces"}},
      {"a corner with three slashes", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", {"model.obj:4", "bad face corner"}},
  };
  for (const auto& r : cases) {
    Converted c = convert(r.obj);
    EXPECT_EQ(c.run.status, 1) << r.what;
    for (const auto& part : r.message) EXPECT_NE(c.run.err.find(part), std::string::npos) << r.what << ": " << c.run.err;
    EXPECT_FALSE(testkit::file_exists(c.out + "/mask.vtx")) << r.what << " wrote files";
  }
}

TEST(ConvertMesh, RefusesAMissingFileAndWrongArguments) {
  std::string dir = testkit::temp_dir("convert-mesh");
  auto missing = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {"nothing.obj", dir + "/out"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("can't open 'nothing.obj'"), std::string::npos) << missing.err;
  auto usage = testkit::run_program(testkit::bin("convert-mesh"), dir, {}, {"only-one"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage: convert-mesh MODEL.obj OUTDIR"), std::string::npos) << usage.err;
}

// The converted cube, with the generated pictures, runs in the program.
TEST(ConvertMesh, TheProgramShowsAConvertedModel) {
  if (!testkit::file_exists(testkit::bin("lumaric"))) GTEST_SKIP() << "lumaric is not built";
  Converted c = convert(cube_obj);
  ASSERT_TRUE(c.read) << c.run.err;
  std::string data = testkit::data_set("lumaric");
  for (const char* name : {"texture.raw", "texture.pal", "bumpmap.raw", "refmap.raw", "vantel.raw"})
    testkit::write_file(c.out + "/" + name, testkit::read_file(data + "/" + name));
  auto r = testkit::run_program(testkit::bin("lumaric"), c.out,
                                {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "40"}, {"VGAFX_CAPTURE", c.out + "/cap"}});
  EXPECT_EQ(r.out.find("***"), std::string::npos) << r.out;
  auto frames = testkit::frame_files(c.out + "/cap");
  ASSERT_GE(frames.size(), 30u);
  // In the shaded look the background shows its bytes as palette indices;
  // the pixels that differ from it are the cube's, a good part of the screen.
  testkit::Png last;
  ASSERT_TRUE(testkit::read_png(c.out + "/cap/" + frames.back(), last));
  ASSERT_TRUE(last.paletted);
  auto backdrop = testkit::read_file(c.out + "/vantel.raw");
  ASSERT_EQ(last.pixels.size(), backdrop.size());
  long covered = 0;
  for (size_t i = 0; i < backdrop.size(); ++i) covered += last.pixels[i] != backdrop[i];
  EXPECT_GT(covered, 4000);
  EXPECT_LT(covered, 32000);
}

}  // namespace

// lumaric_mesh.h - lumaric's mesh files: building, fitting, checking, writing.
//
// Shared by the data-set generator (datagen-lumaric) and the model converter
// (convert-mesh). A model is built in any units as floating-point points and
// triangles wound so that (b - a) x (c - a) points out of the surface, in the
// program's frame (x right, y down, z away from the viewer). Then:
//
//   lumaric_mesh::Mesh mesh;
//   std::string problem;
//   lumaric_mesh::RotationReport report;
//   lumaric_mesh::set_normals(lumaric_mesh::area_normals(points, facets), mesh);
//   lumaric_mesh::set_front_projection(points, mesh);  // or your own texcoords
//   if (!lumaric_mesh::fit_to_screen(points, facets, mesh, problem, &report)) ...
//   ... report.fullest_bin, report.min_x ...
//   lumaric_mesh::write_mesh(dir, mesh, problem);
//
// check_all_rotations runs the program's own integer transform (lumaric_core's
// rotate and project) for every pair of
// angles 0..511 at view distance 200 and reports the screen bounds, the depth
// keys, the fullest depth bin and any 16-bit overflow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio.h"
#include "lumaric_transform.h"

namespace lumaric_mesh {

constexpr int max_vertices = 979;  // the program refuses 980 or more
constexpr int max_facets = 1619;   // and 1620 or more
constexpr int view_distance = 200;
constexpr int bin_count = 80;
constexpr int bin_capacity = 128;

struct Point {
  double x, y, z;
};

using Triangle = std::array<int, 3>;

struct Mesh {
  std::vector<std::array<int16_t, 3>> vertices;    // model units
  std::vector<std::array<int16_t, 3>> normals;     // length 256
  std::vector<std::array<uint16_t, 2>> texcoords;  // row, column, 0..255
  std::vector<std::array<uint16_t, 3>> facets;     // vertex numbers
};

// The frame's rotation coefficients, cos/sin of angle/512 turns times 256,
// truncated towards zero: the program's own.
using Rotation = lumaric::Rotation;
Rotation rotation_for(int angle_a, int angle_b);

// One vertex through the program's transform. wrapped is set when a rotated
// coordinate does not fit in 16 bits (the program would wrap it).
struct Projected {
  int x, y, z;
  bool wrapped;
};
Projected project_vertex(const std::array<int16_t, 3>& v, const Rotation& r);

// The rotated normal's shade-map table indices, (x2 + 256) >> 1 and
// (y1 + 256) >> 1 in 16-bit arithmetic; may fall outside 0..255.
std::array<int, 2> normal_table_indices(const std::array<int16_t, 3>& n, const Rotation& r);

struct RotationReport {
  bool ok = true;
  std::string problem;  // first failure, with its angles
  int min_x = 1 << 30, max_x = -(1 << 30), min_y = 1 << 30, max_y = -(1 << 30);
  int min_key = 1 << 30, max_key = -(1 << 30);
  int fullest_bin = 0;               // most drawn facets in one depth bin
  int fullest_a = 0, fullest_b = 0;  // angles where that happens
  long overfull_rotations = 0;       // rotations with a bin above 128 facets
  long cross_wraps = 0;              // facet cross products that wrap in 16 bits
  long index_clamps = 0;             // normal table indices outside 0..255
};

// Every angle pair 0..511 x 0..511. A vertex off screen, a coordinate that
// wraps, a depth key outside 0..79 or a vertex number out of range is a
// failure (ok = false). Bin overflow, cross-product wraps and table clamps are
// counted for the caller to judge.
RotationReport check_all_rotations(const Mesh& mesh);

// The largest distance from the rotation centre that projects inside the
// screen for every rotation, with a small margin.
double safe_radius();

// Centres the points on their bounding box, scales them so the farthest lies
// at safe_radius(), rounds them into mesh.vertices and copies the facets;
// shrinks the scale in small steps until check_all_rotations agrees, and
// leaves its last report in *report. Set the normals first (they do not
// change with scale) so the report counts their table clamps. Fails (with a
// message) on no points, too many vertices or facets, or a bad index.
bool fit_to_screen(const std::vector<Point>& points, const std::vector<Triangle>& facets, Mesh& mesh,
                   std::string& problem, RotationReport* report = nullptr);

// A direction as a normal of length 256, each component within -256..255.
std::array<int16_t, 3> normal_256(double x, double y, double z);

// Area-weighted vertex normals from the facets (their winding gives "out").
// A vertex no facet gives a direction points at the viewer.
std::vector<Point> area_normals(const std::vector<Point>& points, const std::vector<Triangle>& facets);
void set_normals(const std::vector<Point>& directions, Mesh& mesh);

// Texture coordinates by projecting the points onto the screen plane: the
// bounding box in x becomes columns 0..255, in y rows 0..255.
void set_front_projection(const std::vector<Point>& points, Mesh& mesh);

// Closed and consistently wound: every edge a->b has exactly one b->a.
// Outward: the enclosed signed volume is positive.
bool closed_and_consistent(const Mesh& mesh, std::string& problem);
double signed_volume(const Mesh& mesh);

// The four files mask.vtx, mask.nrm, mask.txr, mask.fct for dir (bare names
// when dir is empty).
std::vector<fileio::FileBytes> mesh_files(const std::string& dir, const Mesh& mesh);

// Writes them into dir (created when missing), all or none.
bool write_mesh(const std::string& dir, const Mesh& mesh, std::string& problem);

}  // namespace lumaric_mesh

// lumaric_fixture.h - small data sets and helpers for the lumaric tests.
//
//   auto dir = lumtest::write_small_data_set(lumtest::ball_mesh(8, 12));
//   lumtest::enter_folder(dir);               // the loaders read the current folder
//   auto state = lumtest::new_state();        // a State with its blocks
//   std::string m = lumtest::failure_of(*state, [&] { load_mesh(*state); });  // "" when none
//
// The ball is wound so that its outside faces the viewer under the back-face
// rule, its normals have length 255, its texture coordinates come from a front
// projection, and it projects inside the screen for every rotation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumaric_data.h"

namespace lumtest {

struct MeshFiles {
  std::vector<lumaric::MeshVertex> vertices;
  std::vector<lumaric::MeshNormal> normals;
  std::vector<lumaric::TexCoord> tex_coords;
  std::vector<std::array<uint16_t, 3>> facets;
};

// A ball of the given radius (model units) with rings x segments quads.
MeshFiles ball_mesh(int rings, int segments, int radius = 12000);

// The bytes of the four mask files.
std::vector<uint8_t> vertex_file(const std::vector<lumaric::MeshVertex>& vertices);
std::vector<uint8_t> normal_file(const std::vector<lumaric::MeshNormal>& normals);
std::vector<uint8_t> tex_coord_file(const std::vector<lumaric::TexCoord>& tex_coords);
std::vector<uint8_t> facet_file(const std::vector<std::array<uint16_t, 3>>& facets);

// Deterministic pictures of the sizes the loaders read.
std::vector<uint8_t> backdrop_picture();      // 64000 brightness bytes
std::vector<uint8_t> reflection_picture();    // 65536 grey levels
std::vector<uint8_t> bump_picture();          // 65536 heights
std::vector<uint8_t> texture_picture();       // 65536 colour numbers 0..31
std::vector<uint8_t> texture_palette_file();  // 96 bytes

// All nine files into dir.
void write_data_set(const std::string& dir, const MeshFiles& mesh);
// A fresh temp folder with all nine files.
std::string write_small_data_set(const MeshFiles& mesh);

void enter_folder(const std::string& dir);

// A State with its six blocks taken from the C heap (zeroed), nothing loaded.
std::unique_ptr<lumaric::State> new_state();

// A State started from a data folder the way the program starts: blocks,
// texture, colour samples, median cut, asin table, bump map, mesh.
std::unique_ptr<lumaric::State> started_state(const std::string& dir);

// Runs f with the State's failure_hook set; returns the message
// report_failure was given, or "" when f returned normally.
std::string failure_of(lumaric::State& state, const std::function<void()>& f);

}  // namespace lumtest

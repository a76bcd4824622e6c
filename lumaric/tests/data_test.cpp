// Data files and memory: the loaders, their limits and their failure reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "testkit.h"

using namespace lumaric;

namespace {

class Loaders : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  std::string dir;
  lumtest::MeshFiles mesh = lumtest::ball_mesh(6, 8);

  // A fresh State each time: the loads of one case cannot leak into the next.
  void SetUp() override {
    *owned = State{};
    allocate_blocks(state);
    dir = lumtest::write_small_data_set(mesh);
    lumtest::enter_folder(dir);
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    testkit::write_file(dir + "/" + name, bytes);
  }
  void remove_file(const std::string& name) { std::remove((dir + "/" + name).c_str()); }
  // A mesh file whose count says n but which holds no records.
  static std::vector<uint8_t> count_only(int n) {
    return {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
  }
};

// The blocks come from the allocator the caller hands in (the program hands
// the host's); the first block it refuses is reported by number, and the
// blocks it gave are zeroed and used in order.
// (The State releases its blocks with std::free, as it does the host's.)
uint8_t* given_blocks[6];
int allocations = 0;
int refused_allocation = 0;  // 1..6, or 0: none refused
void* counting_allocator(std::size_t bytes) {
  EXPECT_EQ(bytes, kBlockBytes);
  ++allocations;
  if (allocations == refused_allocation) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  std::memset(block, 0xA5, bytes);
  given_blocks[allocations - 1] = block;
  return block;
}

TEST(Blocks, ComeFromTheCallersAllocator) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    State state;
    allocations = 0;
    refused_allocation = k;
    EXPECT_EQ(lumtest::failure_of(state, [&] { allocate_blocks(state, counting_allocator); }),
              "   *** out of memory #" + std::to_string(k) + "/6, 540 kb free needed");
    EXPECT_EQ(allocations, k);
  }
  State state;
  allocations = 0;
  refused_allocation = 0;
  allocate_blocks(state, counting_allocator);
  uint8_t* const blocks[] = {state.back_buffer,
                             state.backdrop,
                             state.bump_map,
                             state.shade_map,
                             reinterpret_cast<uint8_t*>(static_cast<uint16_t*>(state.bin_table)),
                             state.texture_map};
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(blocks[b], given_blocks[b]) << b;
    EXPECT_EQ(std::count(blocks[b], blocks[b] + kBlockBytes, 0), static_cast<long>(kBlockBytes)) << b;
  }
}

// Without a handler a failure cannot be shown: it names itself on standard
// error and the process aborts rather than going on.
TEST(BlocksDeathTest, AFailureWithoutAHandlerAborts) {
  State state;
  EXPECT_DEATH(report_failure(state, "   *** can't open 'mask.vtx'"), "can't open 'mask.vtx'");
}

TEST_F(Loaders, MissingFilesAreReportedByName) {
  struct Case {
    const char* file;
    void (*load)(State&);
  } cases[] = {
      {"vantel.raw", load_backdrop},  {"refmap.raw", load_reflection_map},
      {"bumpmap.raw", load_bump_map}, {"texture.raw", load_texture},
      {"texture.pal", load_texture},  {"mask.vtx", load_mesh},
      {"mask.txr", load_mesh},        {"mask.nrm", load_mesh},
      {"mask.fct", load_mesh},
  };
  for (const auto& c : cases) {
    SetUp();
    remove_file(c.file);
    EXPECT_EQ(lumtest::failure_of(state, [&] { c.load(state); }), std::string("   *** can't open '") + c.file + "'");
  }
}

TEST_F(Loaders, RecordCountLimits) {
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* message;  // "" loads
  } cases[] = {
      {"mask.vtx", count_only(980), "   *** internal error #2"},
      {"mask.vtx", count_only(65535), "   *** internal error #2"},
      {"mask.txr", count_only(980), "   *** internal error #6"},
      {"mask.txr", count_only(979), ""},  // its count is not compared
      {"mask.txr", count_only(0), ""},
      {"mask.nrm", count_only(980), "   *** internal error #3"},
      {"mask.nrm", count_only(static_cast<int>(mesh.normals.size()) - 1), "   *** internal error #4"},
      {"mask.fct", count_only(1620), "   *** internal error #5"},
      // The facet records past the file's end stay as they were (zero), and
      // vertex 0 is a valid number: 1619 facets load.
      {"mask.fct", count_only(1619), ""},
  };
  for (const auto& c : cases) {
    SetUp();
    write(c.file, c.bytes);
    SCOPED_TRACE(testing::Message() << c.file << " count " << (c.bytes[0] | (c.bytes[1] << 8)));
    EXPECT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), c.message);
  }
}

TEST_F(Loaders, LargestMeshLoads) {
  lumtest::MeshFiles big;
  for (int i = 0; i < kMaxVertices; ++i) {
    big.vertices.push_back({static_cast<int16_t>(i), static_cast<int16_t>(-i), static_cast<int16_t>(2 * i)});
    big.normals.push_back({0, 0, static_cast<int16_t>(-256 + i % 3)});
    big.tex_coords.push_back({static_cast<uint16_t>(i % 256), static_cast<uint16_t>(255 - i % 256)});
  }
  for (int f = 0; f < kMaxFacets; ++f) {
    big.facets.push_back({static_cast<uint16_t>(f % 979), static_cast<uint16_t>((f + 1) % 979), 978});
  }
  lumtest::write_data_set(dir, big);
  ASSERT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), "");
  EXPECT_EQ(state.vertex_count, 979);
  EXPECT_EQ(state.facet_count, 1619);
  EXPECT_EQ(state.mesh_vertices[978].z, 2 * 978);
  EXPECT_EQ(state.mesh_normals[977].z, -256 + 977 % 3);
  EXPECT_EQ(state.screen_vertices[300].tex_row, 300 % 256);
  EXPECT_EQ(state.screen_vertices[300].tex_col, 255 - 300 % 256);
  EXPECT_EQ(state.facets[1618].a, 1618 % 979);
  EXPECT_EQ(state.facets[1618].b, 1619 % 979);
  EXPECT_EQ(state.facets[1618].c, 978);
}

TEST_F(Loaders, FacetNamingAVertexPastTheListIsRefused) {
  struct Case {
    uint16_t number;
    const char* message;
  } cases[] = {{static_cast<uint16_t>(mesh.vertices.size() - 1), ""},
               {static_cast<uint16_t>(mesh.vertices.size()), "   *** bad vertex number in 'mask.fct'"},
               {65535, "   *** bad vertex number in 'mask.fct'"}};
  for (const auto& c : cases) {
    SetUp();
    auto facets_list = mesh.facets;
    facets_list[3][2] = c.number;
    write("mask.fct", lumtest::facet_file(facets_list));
    EXPECT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), c.message) << c.number;
  }
}

TEST_F(Loaders, FewerTextureRecordsLeaveTheRestZero) {
  auto tex = mesh.tex_coords;
  for (auto& t : tex) t = {77, 88};
  tex.resize(5);
  write("mask.txr", lumtest::tex_coord_file(tex));
  ASSERT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(state.screen_vertices[i].tex_row, 77);
    EXPECT_EQ(state.screen_vertices[i].tex_col, 88);
  }
  for (int i = 5; i < state.vertex_count; ++i) {
    EXPECT_EQ(state.screen_vertices[i].tex_row, 0) << i;
    EXPECT_EQ(state.screen_vertices[i].tex_col, 0) << i;
  }
  // The normals are read over the texture records.
  for (int i = 0; i < state.vertex_count; ++i) EXPECT_EQ(state.mesh_normals[i].x, mesh.normals[i].x);
}

TEST_F(Loaders, ShortFilesKeepTheEarlierContent) {
  // A backdrop of 100 bytes: the rest of the block keeps the previous picture.
  load_backdrop(state);
  uint8_t before = state.backdrop[5000];
  write("vantel.raw", std::vector<uint8_t>(100, 3));
  load_backdrop(state);
  EXPECT_EQ(state.backdrop[99], 3);
  EXPECT_EQ(state.backdrop[5000], before);
  // A vertex file that stops inside its records: the missing ones stay as they were.
  lumtest::MeshFiles m = mesh;
  ASSERT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), "");
  MeshVertex last = state.mesh_vertices[m.vertices.size() - 1];
  auto bytes = lumtest::vertex_file(m.vertices);
  for (auto& v : m.vertices) v = {1, 2, 3};
  auto changed = lumtest::vertex_file(m.vertices);
  changed.resize(bytes.size() - 6);
  write("mask.vtx", changed);
  ASSERT_EQ(lumtest::failure_of(state, [&] { load_mesh(state); }), "");
  EXPECT_EQ(state.mesh_vertices[0].z, 3);
  EXPECT_EQ(state.mesh_vertices[m.vertices.size() - 1].x, last.x);
  EXPECT_EQ(state.mesh_vertices[m.vertices.size() - 1].z, last.z);
}

TEST_F(Loaders, TextureNumbersAreLimitedAndLastMapBytesAreZero) {
  std::vector<uint8_t> texture(65536);
  for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>(i % 256);
  write("texture.raw", texture);
  write("bumpmap.raw", std::vector<uint8_t>(65536, 200));
  write("refmap.raw", std::vector<uint8_t>(65536, 201));
  load_texture(state);
  load_bump_map(state);
  load_reflection_map(state);
  struct Case {
    int value, expected;
  } cases[] = {{0, 0}, {31, 31}, {32, 31}, {200, 31}, {255, 31}};
  for (const auto& c : cases) EXPECT_EQ(state.texture_map[c.value], c.expected) << c.value;
  EXPECT_EQ(state.texture_map[65535], 0);
  EXPECT_EQ(state.bump_map[65534], 200);
  EXPECT_EQ(state.bump_map[65535], 0);
  EXPECT_EQ(state.shade_map[65534], 201);
  EXPECT_EQ(state.shade_map[65535], 0);
  auto pal = lumtest::texture_palette_file();
  EXPECT_EQ(std::memcmp(state.texture_palette, pal.data(), 96), 0);
}

}  // namespace

// lumaric_data.cpp - memory blocks, the nine data files, the failure report.
// See lumaric_data.h.
#include "lumaric_data.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"

namespace lumaric {

void report_failure(const State& state, const char* message) {
  if (state.failure_hook != nullptr) {
    state.failure_hook(message);
    std::abort();  // a hook that returns has broken its promise
  }
  std::fprintf(stderr, "lumaric: %s (no failure handler installed)\n", message);
  std::abort();
}

static void* heap_allocate(std::size_t bytes) { return std::malloc(bytes); }

constexpr char kOutOfMemory[6][48] = {
    "   *** out of memory #1/6, 540 kb free needed", "   *** out of memory #2/6, 540 kb free needed",
    "   *** out of memory #3/6, 540 kb free needed", "   *** out of memory #4/6, 540 kb free needed",
    "   *** out of memory #5/6, 540 kb free needed", "   *** out of memory #6/6, 540 kb free needed"};

// Takes one block from the allocator, zeroed (a short file leaves the rest of
// a block as it was: make that zero), or reports block k as out of memory.
template <typename T>
static void allocate_block(State& state, BlockAllocator allocate, int k, Block<T>& block) {
  void* memory = allocate(kBlockBytes);
  if (memory == nullptr) report_failure(state, kOutOfMemory[k]);
  std::memset(memory, 0, kBlockBytes);
  block = Block<T>(memory);
}

void allocate_blocks(State& state, BlockAllocator allocate) {
  if (allocate == nullptr) allocate = heap_allocate;
  allocate_block(state, allocate, 0, state.back_buffer);
  allocate_block(state, allocate, 1, state.backdrop);
  allocate_block(state, allocate, 2, state.bump_map);
  allocate_block(state, allocate, 3, state.shade_map);
  allocate_block(state, allocate, 4, state.bin_table);
  allocate_block(state, allocate, 5, state.texture_map);
}

// Opens a data file of the current folder or reports that it cannot; a file
// that is not a regular one (a FIFO would block the open) counts as one that
// cannot be opened.
static std::FILE* open_data_file(const State& state, const char* name, const char* message) {
  std::FILE* file = fileio::open_data_file(name);
  if (file == nullptr) report_failure(state, message);
  return file;
}

// One read of at most `bytes` bytes; a short file delivers what it has.
static void read_into(std::FILE* file, void* target, std::size_t bytes) {
  std::size_t got = std::fread(target, 1, bytes, file);
  (void)got;
}

// The 256 x 256 map files fill all but the block's last byte, which is 0.
static void load_map(const State& state, const char* name, const char* message, uint8_t* block) {
  std::FILE* file = open_data_file(state, name, message);
  read_into(file, block, kBlockBytes - 1);
  std::fclose(file);
  block[kBlockBytes - 1] = 0;
}

void load_backdrop(State& state) {
  std::FILE* file = open_data_file(state, "vantel.raw", "   *** can't open 'vantel.raw'");
  read_into(file, state.backdrop, kBackdropBytes);
  std::fclose(file);
}

void load_reflection_map(State& state) {
  load_map(state, "refmap.raw", "   *** can't open 'refmap.raw'", state.shade_map);
}

void load_bump_map(State& state) { load_map(state, "bumpmap.raw", "   *** can't open 'bumpmap.raw'", state.bump_map); }

void load_texture(State& state) {
  uint8_t* texture_map = state.texture_map;
  load_map(state, "texture.raw", "   *** can't open 'texture.raw'", texture_map);
  for (std::size_t i = 0; i < kBlockBytes - 1; ++i) {
    if (texture_map[i] >= kTextureColours) texture_map[i] = kTextureColours - 1;
  }
  std::FILE* file = open_data_file(state, "texture.pal", "   *** can't open 'texture.pal'");
  read_into(file, state.texture_palette, sizeof state.texture_palette);
  std::fclose(file);
}

// The record count at the head of a mesh file; a file too short to hold it
// leaves the count 0. A count above the limit is reported (the file closed
// first, so that a failure hook that unwinds leaks nothing).
static int read_count(const State& state, std::FILE* file, int limit, const char* message) {
  uint8_t bytes[2] = {0, 0};
  read_into(file, bytes, 2);
  int count = bytes[0] | (bytes[1] << 8);
  if (count > limit) {
    std::fclose(file);
    report_failure(state, message);
  }
  return count;
}

// The records are read straight into the arrays: the files and this machine
// are both little-endian.
static_assert(std::endian::native == std::endian::little, "the mesh files are little-endian");
static_assert(sizeof(MeshVertex) == 6 && sizeof(MeshNormal) == 6 && sizeof(TexCoord) == 4 && sizeof(Facet) == 6);

void load_mesh(State& state) {
  // 1. vertices
  std::FILE* file = open_data_file(state, "mask.vtx", "   *** can't open 'mask.vtx'");
  int n_v = read_count(state, file, kMaxVertices, "   *** internal error #2");
  read_into(file, state.mesh_vertices, static_cast<std::size_t>(n_v) * sizeof(MeshVertex));
  std::fclose(file);

  // 2. texture coordinates, read into the normal list's storage and copied out
  file = open_data_file(state, "mask.txr", "   *** can't open 'mask.txr'");
  int n_t = read_count(state, file, kMaxVertices, "   *** internal error #6");
  auto* tex_coords = reinterpret_cast<TexCoord*>(state.mesh_normals);
  read_into(file, tex_coords, static_cast<std::size_t>(n_t) * sizeof(TexCoord));
  std::fclose(file);
  for (int i = 0; i < n_v; ++i) {
    state.screen_vertices[i].tex_row = static_cast<int16_t>(tex_coords[i].row);
    state.screen_vertices[i].tex_col = static_cast<int16_t>(tex_coords[i].col);
  }

  // 3. normals, over the texture coordinates
  file = open_data_file(state, "mask.nrm", "   *** can't open 'mask.nrm'");
  int n_n = read_count(state, file, kMaxVertices, "   *** internal error #3");
  read_into(file, state.mesh_normals, static_cast<std::size_t>(n_n) * sizeof(MeshNormal));
  std::fclose(file);
  if (n_v != n_n) report_failure(state, "   *** internal error #4");

  // 4. facets, whose vertex numbers must name vertices of the list (one
  //    past it would draw from a vertex the model does not have)
  file = open_data_file(state, "mask.fct", "   *** can't open 'mask.fct'");
  int n_f = read_count(state, file, kMaxFacets, "   *** internal error #5");
  read_into(file, state.facets, static_cast<std::size_t>(n_f) * sizeof(Facet));
  std::fclose(file);
  for (int f = 0; f < n_f; ++f) {
    const Facet& facet = state.facets[f];
    if (facet.a >= n_v || facet.b >= n_v || facet.c >= n_v) {
      report_failure(state, "   *** bad vertex number in 'mask.fct'");
    }
  }
  state.vertex_count = n_v;
  state.facet_count = n_f;
}

}  // namespace lumaric

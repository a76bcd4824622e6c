// lumaric_data.cpp - memory blocks, the nine data files, the failure report.
// See lumaric_data.h.
#include "lumaric_data.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"

namespace lumaric {

uint8_t* back_buffer = nullptr;
uint8_t* backdrop = nullptr;
uint8_t* bump_map = nullptr;
uint8_t* shade_map = nullptr;
uint16_t* bin_table = nullptr;
uint8_t* texture_map = nullptr;

MeshVertex mesh_vertices[kMaxVertices];
MeshNormal mesh_normals[kMaxVertices];
ScreenVertex screen_vertices[kScreenVertexSlots];
Facet facets[kMaxFacets];
int vertex_count = 0;
int facet_count = 0;

uint8_t texture_palette[kTextureColours * 3];

void (*failure_hook)(const char* message) = nullptr;

// The facet file's vertex numbers as read, before they become references.
static uint16_t facet_numbers[kMaxFacets][3];

void report_failure(const char* message) {
  if (failure_hook != nullptr) {
    failure_hook(message);
    std::abort();  // a hook that returns has broken its promise
  }
  std::fprintf(stderr, "lumaric: %s (no failure handler installed)\n", message);
  std::abort();
}

static void* heap_allocate(std::size_t bytes) { return std::malloc(bytes); }

void allocate_blocks(BlockAllocator allocate) {
  if (allocate == nullptr) allocate = heap_allocate;
  static const char* const messages[6] = {
      "   *** out of memory #1/6, 540 kb free needed", "   *** out of memory #2/6, 540 kb free needed",
      "   *** out of memory #3/6, 540 kb free needed", "   *** out of memory #4/6, 540 kb free needed",
      "   *** out of memory #5/6, 540 kb free needed", "   *** out of memory #6/6, 540 kb free needed"};
  uint8_t* blocks[6];
  for (int k = 0; k < 6; ++k) {
    blocks[k] = static_cast<uint8_t*>(allocate(kBlockBytes));
    if (blocks[k] == nullptr) report_failure(messages[k]);
    // A short file leaves the rest of a block as it was: make that zero.
    std::memset(blocks[k], 0, kBlockBytes);
  }
  back_buffer = blocks[0];
  backdrop = blocks[1];
  bump_map = blocks[2];
  shade_map = blocks[3];
  bin_table = reinterpret_cast<uint16_t*>(blocks[4]);
  texture_map = blocks[5];
}

// Opens a data file of the current folder or reports that it cannot; a file
// that is not a regular one (a FIFO would block the open) counts as one that
// cannot be opened.
static std::FILE* open_data_file(const char* name, const char* message) {
  std::FILE* file = fileio::open_data_file(name);
  if (file == nullptr) report_failure(message);
  return file;
}

// One read of at most `bytes` bytes; a short file delivers what it has.
static void read_into(std::FILE* file, void* target, std::size_t bytes) {
  std::size_t got = std::fread(target, 1, bytes, file);
  (void)got;
}

// The 256 x 256 map files fill all but the block's last byte, which is 0.
static void load_map(const char* name, const char* message, uint8_t* block) {
  std::FILE* file = open_data_file(name, message);
  read_into(file, block, kBlockBytes - 1);
  std::fclose(file);
  block[kBlockBytes - 1] = 0;
}

void load_backdrop() {
  std::FILE* file = open_data_file("vantel.raw", "   *** can't open 'vantel.raw'");
  read_into(file, backdrop, kBackdropBytes);
  std::fclose(file);
}

void load_reflection_map() { load_map("refmap.raw", "   *** can't open 'refmap.raw'", shade_map); }

void load_bump_map() { load_map("bumpmap.raw", "   *** can't open 'bumpmap.raw'", bump_map); }

void load_texture() {
  load_map("texture.raw", "   *** can't open 'texture.raw'", texture_map);
  for (std::size_t i = 0; i < kBlockBytes - 1; ++i) {
    if (texture_map[i] >= kTextureColours) texture_map[i] = kTextureColours - 1;
  }
  std::FILE* file = open_data_file("texture.pal", "   *** can't open 'texture.pal'");
  read_into(file, texture_palette, sizeof texture_palette);
  std::fclose(file);
}

// The record count at the head of a mesh file; a file too short to hold it
// leaves the count 0. A count above the limit is reported (the file closed
// first, so that a failure hook that unwinds leaks nothing).
static int read_count(std::FILE* file, int limit, const char* message) {
  uint8_t bytes[2] = {0, 0};
  read_into(file, bytes, 2);
  int count = bytes[0] | (bytes[1] << 8);
  if (count > limit) {
    std::fclose(file);
    report_failure(message);
  }
  return count;
}

// The records are read straight into the arrays: the files and this machine
// are both little-endian.
static_assert(std::endian::native == std::endian::little, "the mesh files are little-endian");
static_assert(sizeof(MeshVertex) == 6 && sizeof(MeshNormal) == 6 && sizeof(TexCoord) == 4);

void load_mesh() {
  // 1. vertices
  std::FILE* file = open_data_file("mask.vtx", "   *** can't open 'mask.vtx'");
  int n_v = read_count(file, kMaxVertices, "   *** internal error #2");
  read_into(file, mesh_vertices, static_cast<std::size_t>(n_v) * sizeof(MeshVertex));
  std::fclose(file);

  // 2. texture coordinates, read into the normal list's storage and copied out
  file = open_data_file("mask.txr", "   *** can't open 'mask.txr'");
  int n_t = read_count(file, kMaxVertices, "   *** internal error #6");
  auto* tex_coords = reinterpret_cast<TexCoord*>(mesh_normals);
  read_into(file, tex_coords, static_cast<std::size_t>(n_t) * sizeof(TexCoord));
  std::fclose(file);
  for (int i = 0; i < n_v; ++i) {
    screen_vertices[i].tex_row = static_cast<int16_t>(tex_coords[i].row);
    screen_vertices[i].tex_col = static_cast<int16_t>(tex_coords[i].col);
  }

  // 3. normals, over the texture coordinates
  file = open_data_file("mask.nrm", "   *** can't open 'mask.nrm'");
  int n_n = read_count(file, kMaxVertices, "   *** internal error #3");
  read_into(file, mesh_normals, static_cast<std::size_t>(n_n) * sizeof(MeshNormal));
  std::fclose(file);
  if (n_v != n_n) report_failure("   *** internal error #4");

  // 4. facets, whose vertex numbers become references; a number outside the
  //    vertex list would reference past it
  file = open_data_file("mask.fct", "   *** can't open 'mask.fct'");
  int n_f = read_count(file, kMaxFacets, "   *** internal error #5");
  read_into(file, facet_numbers, static_cast<std::size_t>(n_f) * sizeof facet_numbers[0]);
  std::fclose(file);
  for (int f = 0; f < n_f; ++f) {
    for (int k = 0; k < 3; ++k) {
      if (facet_numbers[f][k] >= n_v) report_failure("   *** bad vertex number in 'mask.fct'");
    }
    facets[f] = {&screen_vertices[facet_numbers[f][0]], &screen_vertices[facet_numbers[f][1]],
                 &screen_vertices[facet_numbers[f][2]]};
  }
  vertex_count = n_v;
  facet_count = n_f;
}

void clear_mesh() {
  std::memset(mesh_vertices, 0, sizeof mesh_vertices);
  std::memset(mesh_normals, 0, sizeof mesh_normals);
  std::memset(screen_vertices, 0, sizeof screen_vertices);
  std::memset(facets, 0, sizeof facets);
  std::memset(facet_numbers, 0, sizeof facet_numbers);
  vertex_count = 0;
  facet_count = 0;
}

}  // namespace lumaric

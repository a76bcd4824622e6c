// lumaric_data.h - the data files and memory of the mesh demo.
//
// Six 64 KB blocks hold the pictures and tables, fixed arrays hold the model.
// Start-up calls, in this order:
//
//   allocate_blocks(host_allocate); // back_buffer ... texture_map, zeroed
//   load_texture();                 // texture.raw (clamped to 0..31), texture.pal
//   load_bump_map();                // bumpmap.raw
//   load_mesh();                    // mask.vtx, mask.txr, mask.nrm, mask.fct
//
// and the look setups call load_backdrop() (vantel.raw) and
// load_reflection_map() (refmap.raw) while the show runs. Every failure goes
// through report_failure(), which hands the message to failure_hook: the
// program's driver installs one that prints it, waits for a key and ends the
// program with status 1; tests and fuzzers install one that throws. The hook
// must not return.
//
// A data file must be a regular file: a FIFO, a device or a folder is
// refused at once with the file's "can't open" message.
//
// Files are little-endian, without headers beyond the record counts. A short
// file is not an error: what the read delivers is used, the rest of the
// block or array keeps its earlier content (zero after allocate_blocks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumaric {

// ---- records ---------------------------------------------------------------

// One model vertex in model units.
struct MeshVertex {
  int16_t x, y, z;
};

// One model normal in units of 1/256 (a unit normal has length 256).
struct MeshNormal {
  int16_t x, y, z;
};

// One texture coordinate record of mask.txr.
struct TexCoord {
  uint16_t row, col;
};

// One vertex as the fillers see it. Loading fills tex_row and tex_col; the
// transform rewrites the rest every frame.
struct ScreenVertex {
  int16_t x, y;            // screen pixel
  int16_t z;               // rotated depth, larger is farther
  int16_t tex_row, tex_col;  // texture coordinates 0..255
  int16_t env_row, env_col;  // shade map coordinates 0..244
};

// A facet: its three vertices, references into screen_vertices.
struct Facet {
  ScreenVertex* a;
  ScreenVertex* b;
  ScreenVertex* c;
};

// A screen area, bounds inclusive, fields in this order.
struct UpdateRect {
  int16_t min_x, min_y, max_y, max_x;
};

// ---- sizes -----------------------------------------------------------------

constexpr std::size_t kBlockBytes = 65536;
constexpr std::size_t kBackdropBytes = 320 * 200;  // one screen, vantel.raw
constexpr int kMaxVertices = 979;       // largest count mask.vtx/.txr/.nrm may hold
constexpr int kMaxFacets = 1619;        // largest count mask.fct may hold
constexpr int kScreenVertexSlots = 980;
constexpr int kTextureColours = 32;
constexpr int kBinCount = 80;
constexpr int kBinSlots = 128;

// ---- memory blocks (allocate_blocks) ----------------------------------------

extern uint8_t* back_buffer;   // block 1: the frame being drawn, 64000 bytes used
extern uint8_t* backdrop;      // block 2: vantel.raw
extern uint8_t* bump_map;      // block 3: 256 x 256 heights
extern uint8_t* shade_map;     // block 4: highlight map, refmap.raw or light map
extern uint16_t* bin_table;    // block 5: 80 bins x 128 facet numbers
extern uint8_t* texture_map;   // block 6: 256 x 256 colour numbers 0..31

// ---- the model --------------------------------------------------------------

extern MeshVertex mesh_vertices[kMaxVertices];
extern MeshNormal mesh_normals[kMaxVertices];  // also holds the TexCoord records while loading
extern ScreenVertex screen_vertices[kScreenVertexSlots];
extern Facet facets[kMaxFacets];
extern int vertex_count;  // n_v
extern int facet_count;   // n_f

extern uint8_t texture_palette[kTextureColours * 3];

// ---- operations -------------------------------------------------------------

// Where the blocks come from: returns nullptr when it cannot give them. The
// program passes the host's allocator (which tests of the out-of-memory paths
// can make fail); nullptr takes them from the C heap.
using BlockAllocator = void* (*)(std::size_t bytes);

// Allocates blocks 1 to 6 in order and zeroes them; the first that fails is
// reported as "out of memory #k/6".
void allocate_blocks(BlockAllocator allocate = nullptr);

void load_backdrop();        // vantel.raw into backdrop (64000 bytes)
void load_reflection_map();  // refmap.raw into shade_map, last byte 0
void load_bump_map();        // bumpmap.raw into bump_map, last byte 0
void load_texture();         // texture.raw into texture_map (>= 32 becomes 31), texture.pal
void load_mesh();            // the four mask.* files

// Hands the message to failure_hook, which does not return. Without a hook
// (a caller that installed none) the message goes to standard error and the
// process aborts.
[[noreturn]] void report_failure(const char* message);
extern void (*failure_hook)(const char* message);

// Zeroes the model arrays and counts (what a fresh start has); for tests and
// the fuzzer, which load many data sets in one process.
void clear_mesh();

}  // namespace lumaric

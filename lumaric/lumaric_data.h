// lumaric_data.h - the State of the mesh demo, its data files and memory.
//
// Everything that changes while the show runs lives in one State: six 64 KB
// blocks for the pictures and tables (taken from the allocator start() is
// given and owned by the State), the model in fixed arrays, the palettes,
// the angles, the look and the two rectangles. lumaric_frame.h starts a State
// and draws its frames:
//
//   auto state = std::make_unique<State>();   // about 55 KB besides the blocks
//   state->failure_hook = quit;               // and bin_range_hook
//   start(*state, host_allocate, print_dot);  // blocks, texture, palettes, bump map, mesh
//   enter_look(*state, kShadedLook);          // backdrop, maps and palette of a look
//   frame(*state);                            // turn and draw into back_buffer
//
// The loaders below are start()'s steps; the look set-ups call
// load_backdrop() (vantel.raw) and load_reflection_map() (refmap.raw) while
// the show runs. Every failure goes through report_failure(), which hands the
// message to the State's failure_hook: the program's driver installs one that
// prints it, waits for a key and ends the program with status 1; tests and
// fuzzers install one that throws. The hook must not return.
//
// A data file must be a regular file: a FIFO, a device or a folder is
// refused at once with the file's "can't open" message.
//
// Files are little-endian, without headers beyond the record counts. A short
// file is not an error: what the read delivers is used, the rest of the
// block or array keeps its earlier content (zero after allocate_blocks).
//
// A State is a value: a copy (its blocks copied into blocks of its own)
// draws on exactly as the original.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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
  int16_t x, y;              // screen pixel
  int16_t z;                 // rotated depth, larger is farther
  int16_t tex_row, tex_col;  // texture coordinates 0..255
  int16_t env_row, env_col;  // shade map coordinates 0..244
};

// A facet: the numbers of its three vertices in screen_vertices.
struct Facet {
  uint16_t a, b, c;
};

// A screen area, bounds inclusive, fields in this order.
struct UpdateRect {
  int16_t min_x, min_y, max_y, max_x;
};
constexpr UpdateRect kEmptyRect = {319, 199, 0, 0};
constexpr UpdateRect kWholeScreen = {0, 0, 199, 319};

// ---- sizes -----------------------------------------------------------------

constexpr std::size_t kBlockBytes = 65536;
constexpr std::size_t kBackdropBytes = 320 * 200;  // one screen, vantel.raw
constexpr int kMaxVertices = 979;                  // largest count mask.vtx/.txr/.nrm may hold
constexpr int kMaxFacets = 1619;                   // largest count mask.fct may hold
constexpr int kScreenVertexSlots = 980;
constexpr int kTextureColours = 32;
constexpr int kBinCount = 80;
constexpr int kBinSlots = 128;
constexpr int kLightLevels = 128;
constexpr int kColourSamples = 32 * kLightLevels;  // 4096

// ---- the State ----------------------------------------------------------------

// One 64 KB block owned by the State. It comes from the allocator start() is
// given, whose blocks std::free releases (the C heap's and the host's); a
// copy takes a block of its own from the C heap and copies the bytes.
template <typename T>
class Block {
 public:
  Block() = default;
  explicit Block(void* memory) : bytes_(static_cast<T*>(memory)) {}
  Block(const Block& other) : bytes_(other.bytes_ == nullptr ? nullptr : copy_of(other.bytes_)) {}
  Block(Block&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
  Block& operator=(Block other) noexcept {
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  ~Block() { std::free(bytes_); }

  operator T*() const { return bytes_; }

 private:
  static T* copy_of(const T* bytes) {
    void* copy = std::malloc(kBlockBytes);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, bytes, kBlockBytes);
    return static_cast<T*>(copy);
  }
  T* bytes_ = nullptr;
};

struct State {
  // The six blocks (allocate_blocks).
  Block<uint8_t> back_buffer;  // block 1: the frame being drawn, 64000 bytes used
  Block<uint8_t> backdrop;     // block 2: vantel.raw
  Block<uint8_t> bump_map;     // block 3: 256 x 256 heights
  Block<uint8_t> shade_map;    // block 4: highlight map, refmap.raw or light map
  Block<uint16_t> bin_table;   // block 5: 80 bins x 128 facet numbers
  Block<uint8_t> texture_map;  // block 6: 256 x 256 colour numbers 0..31

  // The model (load_mesh).
  MeshVertex mesh_vertices[kMaxVertices] = {};
  MeshNormal mesh_normals[kMaxVertices] = {};  // also holds the TexCoord records while loading
  ScreenVertex screen_vertices[kScreenVertexSlots] = {};
  Facet facets[kMaxFacets] = {};
  int vertex_count = 0;  // n_v
  int facet_count = 0;   // n_f
  uint8_t texture_palette[kTextureColours * 3] = {};

  // The palettes (lumaric_palette.h).
  uint8_t ramp_palette[768] = {};
  uint8_t cut_palette[768] = {};
  // 4096 entries; index c * 128 + l. The bytes past 4095 stay 0: a light
  // value above 127 (no computed light map holds one) cannot read outside.
  uint8_t colour_table[kColourSamples + 256] = {};
  uint8_t colour_samples[kColourSamples][3] = {};
  uint16_t next_index = 0;  // the next cut_palette entry the median cut fills

  // The turn, the look and the depth bins (lumaric_transform.h).
  int16_t angle_a = 127, angle_b = 20;  // 1/512 of a turn, 0..511
  int16_t view_distance = 200;
  int look = 0;     // 0 shaded, 1 reflection, 2 texture
  int bump_on = 0;  // 0 or 1
  int16_t asin_table[256] = {};
  uint16_t bin_counts[kBinCount] = {};

  // The area of the frame being drawn, widened by every projected vertex;
  // before a frame the area of the previous one, after it the union of both
  // (lumaric_frame.h).
  UpdateRect current_rect = kWholeScreen;
  UpdateRect previous_rect = kWholeScreen;

  // Told of every start-up failure; must not return (report_failure).
  void (*failure_hook)(const char* message) = nullptr;
  // Told of every facet whose depth key falls outside the bins (the facet is
  // left out); unset, the facet is left out silently.
  void (*bin_range_hook)(int facet, int key) = nullptr;
};

// ---- operations -------------------------------------------------------------

// Where the blocks come from: returns nullptr when it cannot give them. The
// program passes the host's allocator (which tests of the out-of-memory paths
// can make fail); nullptr takes them from the C heap.
using BlockAllocator = void* (*)(std::size_t bytes);

// Allocates blocks 1 to 6 in order and zeroes them; the first that fails is
// reported as "out of memory #k/6".
void allocate_blocks(State& state, BlockAllocator allocate = nullptr);

void load_backdrop(State& state);        // vantel.raw into backdrop (64000 bytes)
void load_reflection_map(State& state);  // refmap.raw into shade_map, last byte 0
void load_bump_map(State& state);        // bumpmap.raw into bump_map, last byte 0
void load_texture(State& state);         // texture.raw into texture_map (>= 32 becomes 31), texture.pal
void load_mesh(State& state);            // the four mask.* files

// Hands the message to the State's failure_hook, which does not return.
// Without a hook (a caller that installed none) the message goes to standard
// error and the process aborts.
[[noreturn]] void report_failure(const State& state, const char* message);

}  // namespace lumaric

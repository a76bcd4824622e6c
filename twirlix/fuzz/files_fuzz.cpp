// files_fuzz.cpp - libFuzzer target: arbitrary texture files, then a few
// frames drawn through the console, headless, in-process.
//
// Input layout (missing bytes read as 0):
//   0-1   first angle (mod 360)      2      frames to draw - 1 (low 2 bits)
//   3     length L of the console's first argument (low 4 bits), then L bytes
//   then  3 bytes: size of texture.raw, 3 bytes: size of texture1.raw
//         (each mod 196608 + 4096, so short, exact and oversized files occur)
//   rest  the pattern both files are filled with (repeated; the second file
//         starts half way into it)
// Checks: the start stops at the first file shorter than 196608 bytes, says
// it is short and counts the bytes it read, and loads both otherwise; the
// fast and scalar frames agree; alpha stays 0 and every channel is even (a
// sum of two halves of multiples of 4).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "twirlix.h"

using namespace twirlix;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  uint32_t u24() { return byte() | (uint32_t{byte()} << 8) | (uint32_t{byte()} << 16); }
};

// The folder the files are written to, made once and removed at exit (a plain
// array, so it outlives the exit handler that removes the folder).
char g_work_dir[] = "/tmp/twirlix-fuzz-XXXXXX";

std::string work_dir() {
  static const bool made = [] {
    if (!mkdtemp(g_work_dir)) std::abort();
    std::atexit([] { std::filesystem::remove_all(g_work_dir); });
    return true;
  }();
  (void)made;
  return g_work_dir;
}

void write_pattern_file(const std::string& path, size_t size, const uint8_t* pattern, size_t n, size_t offset) {
  static std::vector<uint8_t> bytes;
  bytes.assign(size, 0);
  if (n)
    for (size_t i = 0; i < size; ++i) bytes[i] = pattern[(i + offset) % n];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(bytes.data(), 1, size, f) != size) std::abort();
  std::fclose(f);
}

// The start on the two files: Ok when both are whole, else Short for the
// first that is not, with the bytes it holds.
void check_start(State& state, size_t size_a, size_t size_b) {
  const StartResult r = start(state, work_dir());
  const size_t whole = static_cast<size_t>(kTextureFileBytes);
  const char* short_file = size_a < whole ? kTextureAFile : size_b < whole ? kTextureBFile : nullptr;
  if (short_file == nullptr) {
    if (r.load != TextureLoad::Ok) __builtin_trap();
    return;
  }
  const size_t size = size_a < whole ? size_a : size_b;
  if (r.load != TextureLoad::Short || std::strcmp(r.file, short_file) != 0) __builtin_trap();
  if (r.bytes_read != static_cast<long>(size)) __builtin_trap();
}

State g_state;
uint32_t g_scalar[kFramePixels];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    setenv("VGAFX_HEADLESS", "1", 1);
    return true;
  }();
  (void)started;
  Reader in{data, size};
  const int angle = (in.byte() | (in.byte() << 8)) % kAngles;
  const int frames = (in.byte() & 3) + 1;
  const int name_length = in.byte() & 15;
  std::string name;
  for (int i = 0; i < name_length; ++i) name.push_back(static_cast<char>(in.byte()));
  const size_t span = static_cast<size_t>(kTextureFileBytes) + 4096;
  const size_t size_a = in.u24() % span, size_b = in.u24() % span;
  const uint8_t* pattern = data + std::min(in.pos, size);
  const size_t pattern_size = size - std::min(in.pos, size);

  const std::string a = work_dir() + "/texture.raw", b = work_dir() + "/texture1.raw";
  write_pattern_file(a, size_a, pattern, pattern_size, 0);
  write_pattern_file(b, size_b, pattern, pattern_size, pattern_size / 2);
  // The program stops at a short file; the frames are drawn from what was read.
  check_start(g_state, size_a, size_b);
  g_state.angle = angle;

  std::string program = "twirlix";
  char* argv[] = {program.data(), name.data(), nullptr};
  Console* console = console_construct(kFrameWidth, kFrameHeight, name_length ? 2 : 1, argv, -1, -1, -1);
  if (!console_is_open(console) && !console_open(console, kFrameWidth, kFrameHeight, 1127, -1, -1, -1))
    __builtin_trap();  // headless always opens
  Surface* surface = surface_create(console, kFrameWidth, kFrameHeight, kFormatARGB8888, kMemoryOrdinary, -1, -1, -1);
  if (!surface_valid(surface) || surface_pitch(surface) != 4 * kFrameWidth) __builtin_trap();
  uint32_t* pixels = static_cast<uint32_t*>(surface_lock(surface, 1));
  for (int f = 0; f < frames; ++f) {
    frame(g_state, {pixels, kFrameWidth});
    draw_frame_scalar(g_state, {g_scalar, kFrameWidth}, g_state.angle);
    if (std::memcmp(pixels, g_scalar, sizeof g_scalar) != 0) __builtin_trap();
    for (int i = 0; i < kFramePixels; ++i)
      if (pixels[i] & 0xFF010101u) __builtin_trap();  // alpha 0, every channel even
    surface_unlock(surface);
    console_update(console, surface);
    if (console_key(console)) break;
  }
  console_close(console);
  surface_destroy(surface);
  console_destroy(console);
  return 0;
}

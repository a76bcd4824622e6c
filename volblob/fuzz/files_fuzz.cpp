// files_fuzz.cpp - volblob's data files with arbitrary contents, then a few frames.
//
// One input becomes texture2.raw and texture.pal in a scratch folder (the
// loader reads them by name from the current folder):
//   byte 0      bit 0: pad texture2.raw to its full 65536 bytes by repeating
//               the input's texture part; bit 1: the same for texture.pal
//   bytes 1-2   how many frames the balls turn before drawing starts (0..1023)
//   bytes 3-4   length of the palette part (little endian, at most what is left)
//   then        the palette part, then the texture part
// A file the loader refuses ends the input; otherwise three frames are drawn
// from the turned balls.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "volblob_draw.h"
#include "volblob_scene.h"

using namespace volblob;

namespace {

bool write_part(const char* name, const uint8_t* data, size_t size, bool pad, size_t full) {
  static uint8_t padded[kTextureBytes + kPaletteBytes];
  const uint8_t* bytes = data;
  size_t count = size;
  if (pad) {
    for (size_t n = 0; n < full; ++n) padded[n] = size ? data[n % size] : 0;
    bytes = padded;
    count = full;
  }
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, count, f) == count;
  return std::fclose(f) == 0 && ok;
}

// The two files live in a scratch folder made and removed around each
// input, so nothing is left behind however the fuzzer ends.
enum class Load { loaded, refused, not_written };

Load load_through_scratch_folder(State& state, const uint8_t* data, size_t palette_size, size_t texture_size, int flags,
                                 uint8_t* palette, char* message, size_t message_size) {
  char scratch[] = "/tmp/volblob-fuzz-XXXXXX";
  char here[4096];
  if (!getcwd(here, sizeof here) || !mkdtemp(scratch) || chdir(scratch) != 0) std::abort();
  Load result = Load::not_written;
  if (write_part(kPaletteFile, data, palette_size, flags & 2, kPaletteBytes) &&
      write_part(kTextureFile, data + palette_size, texture_size, flags & 1, kTextureBytes)) {
    result = load_texture_and_palette(state, palette, message, message_size) ? Load::loaded : Load::refused;
  }
  std::remove(kTextureFile);
  std::remove(kPaletteFile);
  if (chdir(here) != 0 || rmdir(scratch) != 0) std::abort();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  int flags = data[0];
  int turns = (data[1] | data[2] << 8) & 1023;
  size_t palette_size = static_cast<size_t>(data[3] | data[4] << 8);
  data += 5;
  size -= 5;
  if (palette_size > size) palette_size = size;

  auto state = std::make_unique<State>();
  uint8_t palette[kPaletteBytes];
  char message[128] = "";
  Load result = load_through_scratch_folder(*state, data, palette_size, size - palette_size, flags, palette, message,
                                            sizeof message);
  if (result == Load::refused && std::strstr(message, "texture") == nullptr) std::abort();  // must name the file
  if (result != Load::loaded) return 0;

  start(*state);
  for (int n = 0; n < turns; ++n) {
    for (int k = 0; k < kBallCount; ++k) rotate_ball(*state, k);
  }
  for (int n = 0; n < 3; ++n) {
    frame(*state);
    finish_frame(*state);
  }
  return 0;
}

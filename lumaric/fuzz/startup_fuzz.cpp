// startup_fuzz.cpp - the start-up of lumaric from its nine data files, then a
// few frames of every look, plain and bumped.
//
// One input is split into the nine files: a head of nine little-endian 16-bit
// lengths (in the order of kFiles; 0xFFFF leaves that file out), then the
// files' bytes one after another (a file gets what is left when the input
// ends early). The files are written to a private folder, which the loaders
// read as the current folder. Failures come back through the State's
// failure_hook, which unwinds to here instead of waiting for a key and
// exiting; the State's destructor gives its blocks back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

const char* const kFiles[9] = {"vantel.raw", "refmap.raw", "bumpmap.raw", "texture.raw", "texture.pal",
                               "mask.vtx",   "mask.txr",   "mask.nrm",    "mask.fct"};

struct StartupFailed {};

[[noreturn]] void unwind(const char*) { throw StartupFailed{}; }

void ignore_bin_range(int, int) {}

void enter_private_folder() {
  char pattern[] = "/tmp/lumaric-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
}

void write_files(const uint8_t* data, std::size_t size) {
  std::size_t head = 18, at = head;
  for (int k = 0; k < 9; ++k) {
    std::remove(kFiles[k]);
    if (size < head) continue;
    std::size_t length = data[2 * k] | (data[2 * k + 1] << 8);
    if (length == 0xFFFF) continue;
    if (length > size - at) length = size - at;
    std::FILE* file = std::fopen(kFiles[k], "wb");
    if (file == nullptr) std::abort();
    if (length > 0) std::fwrite(data + at, 1, length, file);
    std::fclose(file);
    at += length;
  }
}

// A look as its set-up leaves it, then two frames plain and two bumped.
void render_look(State& state, Look look) {
  enter_look(state, look);
  for (int bump = 0; bump < 2; ++bump) {
    state.bump_on = bump;
    for (int n = 0; n < 2; ++n) {
      state.angle_a = static_cast<int16_t>((state.angle_a + 37) % 512);
      state.angle_b = static_cast<int16_t>((state.angle_b + 91) % 512);
      render_frame(state);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool entered = (enter_private_folder(), true);
  (void)entered;
  write_files(data, size);
  // Every input starts from a State of its own, as a fresh program does.
  auto state = std::make_unique<State>();
  state->failure_hook = unwind;
  state->bin_range_hook = ignore_bin_range;
  try {
    start(*state);
    for (Look look : {kShadedLook, kReflectionLook, kTextureLook}) render_look(*state, look);
  } catch (const StartupFailed&) {
  }
  return 0;
}

// lightbump_fuzz.cpp - arbitrary "TEXTURE.RAW" contents read by lightbump's
// start, then a few frames rendered (see bump_fuzz_common.h; the light-map
// part of the input is not used).
#include "bump_fuzz_common.h"
#include "light.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bump_fuzz::Input in;
  if (!bump_fuzz::split_input(data, size, in)) return 0;
  const std::string texture_path = bump_fuzz::work_folder() + "/TEXTURE.RAW";
  bump_fuzz::write_whole(texture_path, in.texture);

  bumpmap::State state;
  const bumpmap::StartResult r =
      bumpmap::start(state, {128, bumpmap::Shading::computed, texture_path.c_str(), nullptr}, bumpmap::zeroed_block);
  if (r.code != (in.texture.size() < size_t(bumpmap::kScreenBytes) ? 100 : 0)) std::abort();
  if (r.code != 0) return 0;  // the program stops here with 100
  if (std::memcmp(state.height_map.data(), in.texture.data(), bumpmap::kScreenBytes) != 0) std::abort();
  bump_fuzz::render_frames(state, in.path_start);
  return 0;
}

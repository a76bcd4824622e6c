// lightbump_fuzz.cpp - arbitrary "TEXTURE.RAW" contents read by lightbump's
// loader, then a few frames rendered (see bump_fuzz_common.h; the light-map
// part of the input is not used).
#include "bump_fuzz_common.h"
#include "light.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heights(bumpmap::kScreenBytes), picture(bumpmap::kScreenBytes);
  bump_fuzz::Input in;
  if (!bump_fuzz::split_input(data, size, in)) return 0;
  const std::string texture_path = bump_fuzz::work_folder() + "/TEXTURE.RAW";
  bump_fuzz::write_whole(texture_path, in.texture);

  std::memset(heights.data(), 0, heights.size());
  bumpmap::height_map = heights.data();
  bumpmap::output_picture = picture.data();
  const int status = bumpmap::read_height_map(texture_path.c_str());
  if (status != (in.texture.size() < size_t(bumpmap::kScreenBytes) ? 100 : 0)) std::abort();
  if (status != 0) return 0;  // the program stops here with 100
  if (std::memcmp(heights.data(), in.texture.data(), heights.size()) != 0) std::abort();
  bump_fuzz::render_frames(bumpmap::render_light, 128, in.path_start);
  return 0;
}

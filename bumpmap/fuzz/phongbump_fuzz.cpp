// phongbump_fuzz.cpp - arbitrary "TEXTURE.RAW" and "PHONG.MAP" contents read by
// phongbump's start, then a few frames rendered (see bump_fuzz_common.h).
#include "bump_fuzz_common.h"
#include "phong.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bump_fuzz::Input in;
  if (!bump_fuzz::split_input(data, size, in)) return 0;
  const std::string& folder = bump_fuzz::work_folder();
  const std::string texture_path = folder + "/TEXTURE.RAW", map_path = folder + "/PHONG.MAP";
  bump_fuzz::write_whole(texture_path, in.texture);
  if (in.flags & 4) unlink(map_path.c_str());
  else bump_fuzz::write_whole(map_path, in.map);

  bumpmap::State state;
  const bumpmap::StartResult r = bumpmap::start(
      state, {90, bumpmap::Shading::light_map, texture_path.c_str(), map_path.c_str()}, bumpmap::zeroed_block);
  if (in.texture.size() < size_t(bumpmap::kScreenBytes)) {
    if (r.code != 100 || r.what != texture_path) std::abort();
    return 0;  // the program stops here with 100
  }
  if (in.flags & 4) {
    if (r.code != 2 || r.what != map_path) std::abort();
    return 0;  // the program stops here with 2
  }
  if (r.code != 0) std::abort();
  // The map holds the file's bytes and zeros after them.
  const uint8_t* map = state.light_map.data();
  for (size_t i = 0; i < bumpmap::kLightMapBytes; ++i)
    if (map[i] != (i < in.map.size() ? in.map[i] : 0)) std::abort();
  bump_fuzz::render_frames(state, in.path_start);
  return 0;
}

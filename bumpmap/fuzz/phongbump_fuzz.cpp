// phongbump_fuzz.cpp - arbitrary "TEXTURE.RAW" and "PHONG.MAP" contents read by
// phongbump's loaders, then a few frames rendered (see bump_fuzz_common.h).
#include "bump_fuzz_common.h"
#include "phong.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heights(bumpmap::kScreenBytes), picture(bumpmap::kScreenBytes), map(bumpmap::kLightMapBytes);
  bump_fuzz::Input in;
  if (!bump_fuzz::split_input(data, size, in)) return 0;
  const std::string& folder = bump_fuzz::work_folder();
  const std::string texture_path = folder + "/TEXTURE.RAW", map_path = folder + "/PHONG.MAP";
  bump_fuzz::write_whole(texture_path, in.texture);
  if (in.flags & 4) unlink(map_path.c_str());
  else bump_fuzz::write_whole(map_path, in.map);

  std::memset(heights.data(), 0, heights.size());
  std::memset(map.data(), 0, map.size());
  bumpmap::height_map = heights.data();
  bumpmap::light_map = map.data();
  bumpmap::output_picture = picture.data();
  const int texture_status = bumpmap::read_height_map(texture_path.c_str());
  if (texture_status != (in.texture.size() < size_t(bumpmap::kScreenBytes) ? 100 : 0)) std::abort();
  if (texture_status != 0) return 0;  // the program stops here with 100
  const int map_status = bumpmap::read_light_map(map_path.c_str());
  if (map_status != ((in.flags & 4) ? 2 : 0)) std::abort();
  if (map_status != 0) return 0;  // the program stops here with 2
  // The map holds the file's bytes and zeros after them.
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] != (i < in.map.size() ? in.map[i] : 0)) std::abort();
  bump_fuzz::render_frames(bumpmap::render_phong, 90, in.path_start);
  return 0;
}

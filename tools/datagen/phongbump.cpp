// phongbump.cpp - writes phongbump's data set: "TEXTURE.RAW", a 320 x 200
// height picture of embossed lettering, domes, rings and a pyramid on a plate
// with a fine grain, and "PHONG.MAP", a 256 x 256 light pool brightest at
// (127, 127).
//
//   datagen-phongbump OUTDIR [--force]   (data_set.h: how the folder is written)
#include <cstdio>
#include <string>

#include "bumpmap_relief.h"
#include "data_set.h"

using namespace bumpmap_relief;

static Relief phong_relief() {
  Relief relief;
  for (float& h : relief.height) h = 60.0f;
  add_undulation(relief, 17, 20.0f, 80);
  add_plate(relief, 6, 6, 313, 193, 40.0f, 2);    // the slab everything sits on
  add_plate(relief, 14, 14, 305, 66, -24.0f, 1);  // the sunken title panel
  const std::string title = "PHONG BUMP";
  add_text(relief, title, (kWidth - text_width(title, 5)) / 2, 23, 5, 110.0f, 1);
  for (int i = 0; i < 5; ++i) add_dome(relief, 48.0f + 56.0f * float(i), 102.0f, 19.0f, 95.0f);
  add_ring(relief, 58.0f, 154.0f, 21.0f, 7.0f, 70.0f);
  add_dome(relief, 58.0f, 154.0f, 8.0f, 50.0f);
  add_pyramid(relief, 160.0f, 154.0f, 26.0f, 100.0f);
  add_ring(relief, 262.0f, 154.0f, 21.0f, 7.0f, 70.0f);
  add_ring(relief, 262.0f, 154.0f, 9.0f, 4.0f, 50.0f);
  const std::string mark = "VGAFX";  // engraved maker's mark
  add_text(relief, mark, (kWidth - text_width(mark, 2)) / 2, 178, 2, -40.0f, 1);
  add_grain(relief, 4242, 3.0f);
  return relief;
}

int main(int argc, char** argv) {
  const data_set::Request request = data_set::request(argc, argv, "phongbump");
  return data_set::write(request, {{"TEXTURE.RAW", to_bytes(phong_relief())}, {"PHONG.MAP", light_map(128, 127.0f)}});
}

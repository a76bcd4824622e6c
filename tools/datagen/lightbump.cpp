// lightbump.cpp - writes lightbump's data set: "TEXTURE.RAW", a 320 x 200
// height picture of embossed lettering, a field of studs, rings and pyramids
// on a plate with a fine grain.
//
//   datagen-lightbump OUTDIR [--force]   (data_set.h: how the folder is written)
#include <cstdio>
#include <string>

#include "bumpmap_relief.h"
#include "data_set.h"

using namespace bumpmap_relief;

static Relief light_relief() {
  Relief relief;
  for (float& h : relief.height) h = 60.0f;
  add_undulation(relief, 23, 10.0f, 64);
  add_plate(relief, 6, 6, 313, 193, 18.0f, 3);
  const std::string title = "LIGHT BUMP";
  add_text(relief, title, (kWidth - text_width(title, 5)) / 2, 16, 5, 80.0f, 1);
  // A block of studs on the left, staggered rows.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col)
      add_dome(relief, 26.0f + 18.0f * float(col) + (row % 2 ? 9.0f : 0.0f), 80.0f + 18.0f * float(row), 7.0f, 40.0f);
  // Concentric rings on the right.
  for (int k = 0; k < 3; ++k) add_ring(relief, 240.0f, 107.0f, 12.0f + 14.0f * float(k), 4.5f, 45.0f);
  add_dome(relief, 240.0f, 107.0f, 6.0f, 36.0f);
  // Pyramids along the bottom.
  for (int i = 0; i < 4; ++i) add_pyramid(relief, 40.0f + 80.0f * float(i), 162.0f, 16.0f, 60.0f);
  add_plate(relief, 150, 78, 190, 138, -30.0f, 1);
  const std::string mark = "VGAFX";
  add_text(relief, mark, (kWidth - text_width(mark, 2)) / 2, 182, 2, -24.0f, 1);
  add_grain(relief, 9001, 3.0f);
  return relief;
}

int main(int argc, char** argv) {
  const data_set::Request request = data_set::request(argc, argv, "lightbump");
  return data_set::write(request, {{"TEXTURE.RAW", to_bytes(light_relief())}});
}

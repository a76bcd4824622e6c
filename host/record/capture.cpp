// capture.cpp - the display as a PNG file: at its own size for captures, or
// enlarged to 4:3 as the videos are for screenshots (four_three).
//
// Mode 13h: 320 x 200, 8-bit paletted, the 256 DAC entries widened from six
// to eight bits (dac_to_8bit). The 16-colour screen: 640 x 480,
// paletted with the 16 standard colours. The true-colour console: 320 x 200
// 8-bit RGB of the pixels last shown. png_file.cpp writes the file.
#include <png.h>

#include <cstring>

#include "display.h"
#include "capture.h"
#include "recording.h"

namespace host {

namespace {

// The rows enlarged to 4:3 as the videos are (record_picture_size), nearest
// neighbour: each source row widened once, then repeated.
void enlarge_rows(const uint8_t** rows, int* w, int* h, int pixel_bytes) {
  static uint8_t wide[480][1280 * 3];
  static Enlargement map;
  int ow = 0, oh = 0;
  record_picture_size(RecordFormat::Mkv, RecordSize::FourThree, *w, *h, &ow, &oh);
  if (ow == *w && oh == *h) return;
  map.build(*w, *h, ow, oh);
  for (int y = 0; y < *h; ++y) {
    for (int x = 0; x < ow; ++x)
      std::memcpy(&wide[y][x * pixel_bytes], rows[y] + map.column[x] * pixel_bytes, static_cast<size_t>(pixel_bytes));
  }
  for (int y = 0; y < oh; ++y) rows[y] = wide[map.row[y]];
  *w = ow;
  *h = oh;
}

}  // namespace

bool write_display_png(const std::string& path, std::string* why, bool four_three, const Display& d) {
  if (d.kind == DisplayKind::Text) return false;
  static uint8_t rgb_rows[200][320 * 3];
  static const uint8_t* rows[960];
  int w = 320, h = 200;
  uint8_t rgb[256][3];
  png_color palette[256];
  int colours = display_palette_rgb(d, rgb);
  if (colours) {
    for (int i = 0; i < colours; ++i) palette[i] = png_color{rgb[i][0], rgb[i][1], rgb[i][2]};
    w = display_width(d);
    h = display_height(d);
    const uint8_t* image = d.kind == DisplayKind::Mode13h ? d.visible : d.line_screen;
    for (int y = 0; y < h; ++y) rows[y] = image + y * w;
  } else {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint32_t p = d.true_pixels[y * 320 + x];
        rgb_rows[y][3 * x] = static_cast<uint8_t>(p >> 16);
        rgb_rows[y][3 * x + 1] = static_cast<uint8_t>(p >> 8);
        rgb_rows[y][3 * x + 2] = static_cast<uint8_t>(p);
      }
      rows[y] = rgb_rows[y];
    }
  }
  if (four_three) enlarge_rows(rows, &w, &h, colours ? 1 : 3);
  return write_rows_png(path, rows, w, h, palette, colours, why);
}

}  // namespace host

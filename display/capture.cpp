// capture.cpp - the display as a PNG file.
//
// Mode 13h: 320 x 200, 8-bit paletted, the 256 DAC entries widened from six
// to eight bits (dac_to_8bit). The 16-colour screen: 640 x 480,
// paletted with the 16 standard colours. The true-colour console: 320 x 200
// 8-bit RGB of the pixels last shown.
//
// The file is written under a temporary name beside its target and renamed
// into place only when it is whole, so a reader (or a full disk) never sees a
// part of a frame. libpng's complaints are kept for the one-line message
// rather than printed.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio.h"
#include "host_internal.h"

namespace host {

namespace {

struct PngFile {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// What went wrong while libpng wrote: the system's reason when a write
// failed, else libpng's own message.
struct PngTrouble {
  FILE* file = nullptr;
  int write_errno = 0;
  char message[128] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
  std::snprintf(trouble->message, sizeof trouble->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void write_png_data(png_structp png, png_bytep data, png_size_t length) {
  auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
  if (std::fwrite(data, 1, length, trouble->file) != length) {
    trouble->write_errno = errno;
    png_error(png, "write error");
  }
}

void flush_png_data(png_structp) {}

}  // namespace

namespace {

// Writes a PNG whole or not at all: header() sets the picture's header (and
// palette) and returns its rows. False (with why) on failure.
template <class Header>
bool write_png(const std::string& path, std::string* why, Header header) {
  fileio::SafeWriter target(path, false);
  if (!target.ok()) {
    *why = target.error();
    return false;
  }
  PngTrouble trouble;
  trouble.file = target.file();
  PngFile out;
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, on_png_error, on_png_warning);
  if (!out.png) {
    *why = "out of memory";
    return false;
  }
  out.info = png_create_info_struct(out.png);
  if (!out.info) {
    *why = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(out.png))) {
    *why = trouble.write_errno ? std::strerror(trouble.write_errno) : trouble.message;
    return false;  // the temporary file goes with the writer
  }
  png_set_write_fn(out.png, &trouble, write_png_data, flush_png_data);
  png_set_compression_level(out.png, 1);
  png_set_filter(out.png, 0, PNG_FILTER_NONE);
  png_bytep* rows = header(out.png, out.info);
  png_write_info(out.png, out.info);
  png_write_image(out.png, rows);
  png_write_end(out.png, out.info);
  return target.commit(why);
}

}  // namespace

bool write_display_png(const std::string& path, std::string* why) {
  const Display& d = g_display;
  if (d.kind == DisplayKind::Text) return false;
  return write_png(path, why, [&d](png_structp png, png_infop info) {
    static uint8_t rgb_rows[200][320 * 3];
    static png_bytep rows[480];
    uint8_t rgb[256][3];
    png_color palette[256];
    if (int colours = display_palette_rgb(rgb)) {
      for (int i = 0; i < colours; ++i) palette[i] = png_color{rgb[i][0], rgb[i][1], rgb[i][2]};
      int w = display_width(), h = display_height();
      png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      png_set_PLTE(png, info, palette, colours);
      const uint8_t* image = d.kind == DisplayKind::Mode13h ? d.visible : d.line_screen;
      for (int y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(image + y * w);
    } else {
      png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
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
    return rows;
  });
}

bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, uint8_t** rows,
                   std::string* why) {
  return write_png(path, why, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(rgb + 3 * y * width);
    return rows;
  });
}

}  // namespace host

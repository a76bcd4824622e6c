// capture.cpp - the display as a PNG file.
//
// Mode 13h: 320 x 200, 8-bit paletted, the 256 DAC entries widened from six
// to eight bits (dac_to_8bit). The 16-colour screen: 640 x 480,
// paletted with the 16 standard colours. The true-colour console: 320 x 200
// 8-bit RGB of the pixels last shown.
//
// libpng writes the chunks; the pixels are filtered and deflated here, with
// libdeflate at its fastest level, which takes well under half of zlib's time
// for a smaller file: paletted rows unfiltered, true-colour rows with the Sub
// filter (each byte less the same channel of the pixel to its left), which
// suits the smooth gradients of the console programs. The file is written
// under a temporary name beside its target and renamed into place only when
// it is whole, so a reader (or a full disk) never sees a part of a frame; it
// is not forced to the disk frame by frame (the host syncs a capture once, at
// the end). libpng's complaints are kept for the one-line message rather
// than printed.
#include <libdeflate.h>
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

// The image data: each row as PNG's filter byte and the filtered bytes.
uint8_t g_filtered[480 * (640 + 1)];
uint8_t g_deflated[480 * (640 + 1) + 4096];

size_t filter_rows(const uint8_t* const* rows, int h, int row_bytes, int pixel_bytes) {
  uint8_t* out = g_filtered;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rows[y];
    if (pixel_bytes == 1) {
      *out++ = PNG_FILTER_VALUE_NONE;
      std::memcpy(out, row, static_cast<size_t>(row_bytes));
      out += row_bytes;
      continue;
    }
    *out++ = PNG_FILTER_VALUE_SUB;
    for (int x = 0; x < pixel_bytes; ++x) *out++ = row[x];
    for (int x = pixel_bytes; x < row_bytes; ++x) *out++ = static_cast<uint8_t>(row[x] - row[x - pixel_bytes]);
  }
  return static_cast<size_t>(out - g_filtered);
}

// The rows as one IDAT chunk and the end of the file; false on a failed
// deflate (the error handler takes a failed write).
bool write_image_data(png_structp png, const uint8_t* const* rows, int h, int row_bytes, int pixel_bytes) {
  static libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
  if (!deflater) return false;
  size_t raw = filter_rows(rows, h, row_bytes, pixel_bytes);
  size_t packed = libdeflate_zlib_compress(deflater, g_filtered, raw, g_deflated, sizeof g_deflated);
  if (packed == 0) return false;
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), g_deflated, packed);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

}  // namespace

bool write_display_png(const std::string& path, std::string* why) {
  const Display& d = g_display;
  if (d.kind == DisplayKind::Text) return false;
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

  static uint8_t rgb_rows[200][320 * 3];
  static const uint8_t* rows[480];
  int h = 200, row_bytes = 320 * 3, pixel_bytes = 3;
  uint8_t rgb[256][3];
  png_color palette[256];
  if (int colours = display_palette_rgb(rgb)) {
    for (int i = 0; i < colours; ++i) palette[i] = png_color{rgb[i][0], rgb[i][1], rgb[i][2]};
    int w = display_width();
    h = display_height();
    row_bytes = w;
    pixel_bytes = 1;
    png_set_IHDR(out.png, out.info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(out.png, out.info, palette, colours);
    const uint8_t* image = d.kind == DisplayKind::Mode13h ? d.visible : d.line_screen;
    for (int y = 0; y < h; ++y) rows[y] = image + y * w;
  } else {
    png_set_IHDR(out.png, out.info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
  png_write_info(out.png, out.info);
  if (!write_image_data(out.png, rows, h, row_bytes, pixel_bytes)) {
    *why = "out of memory";
    return false;
  }
  return target.commit(why);
}

}  // namespace host

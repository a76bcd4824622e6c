// png_file.cpp - pictures as PNG files, whole or not at all: rows of
// palette indices or RGB (write_rows_png), the window's picture as seen
// (write_window_png), and the line that says where a screenshot went.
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
#include <vector>

#include "fileio.h"
#include "capture.h"
#include "window_backend.h"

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

// The image data: each row as PNG's filter byte and the filtered bytes, and
// the same deflated. They grow to the largest picture written and stay, so
// frame after frame of a capture allocates nothing.
std::vector<uint8_t> g_filtered, g_deflated;

size_t filter_rows(const uint8_t* const* rows, int h, int row_bytes, int pixel_bytes) {
  size_t bytes = static_cast<size_t>(h) * (row_bytes + 1);
  if (g_filtered.size() < bytes) g_filtered.resize(bytes);
  uint8_t* out = g_filtered.data();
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
  return static_cast<size_t>(out - g_filtered.data());
}

// The rows as one IDAT chunk and the end of the file; false on a failed
// deflate (the error handler takes a failed write).
bool write_image_data(png_structp png, const uint8_t* const* rows, int h, int row_bytes, int pixel_bytes) {
  static libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
  if (!deflater) return false;
  size_t raw = filter_rows(rows, h, row_bytes, pixel_bytes);
  size_t bound = libdeflate_zlib_compress_bound(deflater, raw);
  if (g_deflated.size() < bound) g_deflated.resize(bound);
  size_t packed = libdeflate_zlib_compress(deflater, g_filtered.data(), raw, g_deflated.data(), g_deflated.size());
  if (packed == 0) return false;
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), g_deflated.data(), packed);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

}  // namespace

// Writes rows of w x h pixels (palette indices when colours > 0, else RGB)
// as a PNG, whole or not at all.
bool write_rows_png(const std::string& path, const uint8_t* const* rows, int w, int h, const png_color* palette,
                    int colours, std::string* why) {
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
  png_set_IHDR(out.png, out.info, w, h, 8, colours ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colours) png_set_PLTE(out.png, out.info, palette, colours);
  png_write_info(out.png, out.info);
  int pixel_bytes = colours ? 1 : 3;
  if (!write_image_data(out.png, rows, h, w * pixel_bytes, pixel_bytes)) {
    *why = "out of memory";
    return false;
  }
  return target.commit(why);
}

bool write_window_png(const std::string& path, std::string* why) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!window_picture(pixels, &w, &h)) {
    *why = "no window shows the picture";
    return false;
  }
  std::vector<uint8_t> rgb(pixels.size() * 3);
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  for (int y = 0; y < h; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * w * 3;
  return write_rows_png(path, rows.data(), w, h, nullptr, 0, why);
}

bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, const uint8_t** rows,
                   std::string* why) {
  for (int y = 0; y < height; ++y) rows[y] = rgb + static_cast<size_t>(y) * width * 3;
  return write_rows_png(path, rows, width, height, nullptr, 0, why);
}

}  // namespace host

// convert-image - turns a picture (PNG of any bit depth and colour type,
// JPEG in RGB, grey, CMYK or YCCK, BMP, GIF's first frame, TGA, WebP and an
// animated WebP's first frame) into one of the picture files the programs
// read.
//
//   convert-image PICTURE --to FORMAT OUT [--palette FILE] [--levels N]
//                 [--dither none|ordered|fs] [--into DIR [--program NAME]]
//
// The picture is centre-cropped to the format's aspect and resampled with a
// box filter to its size; transparent parts are laid over black. The formats
// and the files they make are listed in `targets` below (and by --help).
//
// The palettes of the indexed formats hold as many different colours as the
// picture has, up to their size, chosen in a perceptual space (Oklab) so
// that small areas of a colour of their own keep it; the palette goes to --palette FILE, by default
// "texture.pal" beside OUT. The indices are dithered (Floyd-Steinberg unless
// --dither says otherwise). --levels N scales grey values to 0..N-1.
//
// With --into DIR, OUT is the name of one of the program's files and the
// result lands in DIR, a copy of the program's generated data folder (made
// when DIR does not exist), ready for ./vgafx run PROGRAM --data DIR.
//
// Pictures above max_pixels are refused before they are decoded (JPEGs are
// decoded at 1/2, 1/4 or 1/8 of their size instead; a progressive one is
// bounded by what its decoding holds, max_jpeg_bytes), which keeps the
// memory a conversion takes under 512 MB. Every output is written whole
// or not at all; an output that is the input, or another output, is refused.
#include <stb_image.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <csetjmp>
#include <cstdio>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data_folder.h"
#include "fileio.h"

namespace {

// 6144 x 4096: a 16-bit PNG with alpha of that size converts within about
// 400 MB (its 16-bit decode and the 8-bit copy are held together).
constexpr long max_pixels = 24L * 1024 * 1024;
constexpr long max_file_bytes = 256L * 1024 * 1024;

// A format, the program that reads it and the file it becomes there.
struct Target {
  const char* format;
  const char* program;
  const char* file;
  int levels;  // the grey levels that file holds
};

const Target targets[] = {
    {"brightness", "lumaric", "vantel.raw", 256},     // the background picture
    {"brightness", "phongbump", "TEXTURE.RAW", 256},  // the height picture
    {"brightness", "lightbump", "TEXTURE.RAW", 256},
    {"grey256", "lumaric", "refmap.raw", 256},       // the reflected surroundings
    {"grey256", "lumaric", "bumpmap.raw", 256},      // heights over the texture
    {"grey256", "phongbump", "PHONG.MAP", 129},      // the light map, indices 0..128 into the ramp
    {"indexed32", "lumaric", "texture.raw", 256},    // with texture.pal
    {"indexed256", "volblob", "texture2.raw", 256},  // with texture.pal
    {"rgb256", "twirlix", "texture.raw", 256},
    {"rgb256", "twirlix", "texture1.raw", 256},
};

const char* const usage =
    "usage: convert-image PICTURE --to FORMAT OUT [--palette FILE] [--levels N] [--dither none|ordered|fs] "
    "[--into DIR [--program NAME]]";

void print_help() {
  std::printf("%s\n\n", usage);
  std::printf(
      "Pictures: PNG (every bit depth and colour type), JPEG (CMYK too), BMP, GIF (first frame), TGA,\n"
      "WebP (an animation's first frame);\n"
      "at most %ld pixels (%ld megapixels, such as 6144 x 4096; larger JPEGs are decoded reduced).\n\n",
      max_pixels, max_pixels >> 20);
  std::printf(
      "  brightness   320 x 200 grey levels       lumaric vantel.raw; phongbump, lightbump TEXTURE.RAW\n"
      "  grey256      256 x 256 grey levels       lumaric refmap.raw, bumpmap.raw; phongbump PHONG.MAP\n"
      "                                           (129 levels: --into sets them, else --levels 129)\n"
      "  indexed32    256 x 256, 32 colours       lumaric texture.raw + texture.pal\n"
      "  indexed256   256 x 256, 256 colours      volblob texture2.raw + texture.pal\n"
      "  rgb256       256 x 256 red, green, blue  twirlix texture.raw, texture1.raw\n\n"
      "--into DIR writes OUT (one of the names above) into DIR, a copy of the program's\n"
      "generated data folder, and prints the command that runs it (--program NAME picks\n"
      "between phongbump and lightbump). Indexed formats are dithered: --dither fs (the\n"
      "default), ordered or none.\n");
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vgafx: convert image: %s\n", message.c_str());
  std::exit(1);
}

// A decoded picture: 8-bit red, green, blue, alpha, rows top first.
struct Picture {
  int width = 0, height = 0;
  std::unique_ptr<uint8_t, void (*)(void*)> rgba{nullptr, std::free};
  const uint8_t* at(int x, int y) const { return rgba.get() + (static_cast<size_t>(y) * width + x) * 4; }
};

void check_size(const std::string& path, long w, long h) {
  if (w <= 0 || h <= 0) fail("'" + path + "' has an unusable size");
  if (w * h > max_pixels)
    fail("'" + path + "' is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
         std::to_string(max_pixels) + " are read (scale it down first)");
}

bool is_webp(std::FILE* f) {
  unsigned char head[12] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

void free_webp(void* p) { WebPFree(p); }

// An animated WebP gives its first frame, as a GIF does.
Picture first_webp_frame(const std::vector<uint8_t>& bytes, const std::string& path) {
  WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder{WebPAnimDecoderNew(&data, &options),
                                                                       WebPAnimDecoderDelete};
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
    fail("'" + path + "' is damaged (an animated WebP whose frames cannot be read)");
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
    fail("'" + path + "' is damaged (the first frame of the animated WebP does not decode)");
  Picture p;
  p.width = static_cast<int>(info.canvas_width);
  p.height = static_cast<int>(info.canvas_height);
  const size_t size = static_cast<size_t>(p.width) * p.height * 4;
  p.rgba = {static_cast<uint8_t*>(std::malloc(size)), std::free};
  if (!p.rgba) fail("'" + path + "' does not fit in memory");
  std::memcpy(p.rgba.get(), canvas, size);
  return p;
}

Picture read_webp(std::FILE* f, const std::string& path) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (static_cast<long>(bytes.size()) > max_file_bytes) fail("'" + path + "' is too large a file");
  }
  if (std::ferror(f)) fail("cannot read '" + path + "': " + std::strerror(errno));
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    fail("'" + path + "' is damaged (not a WebP picture)");
  check_size(path, features.width, features.height);
  if (features.has_animation) return first_webp_frame(bytes, path);
  Picture p;
  p.rgba = {WebPDecodeRGBA(bytes.data(), bytes.size(), &p.width, &p.height), free_webp};
  if (!p.rgba) fail("'" + path + "' is damaged (the WebP data does not decode)");
  return p;
}

bool is_jpeg(std::FILE* f) {
  unsigned char head[3] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  return n == sizeof head && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// libjpeg reports through these: an error ends the decode (longjmp back);
// of the warnings (damaged data it decodes past) the first is kept, to be
// told once the picture is read.
struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf back;
  std::string first_warning;
};

void jpeg_error_exit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }

void jpeg_keep_warning(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level >= 0 || !errors->first_warning.empty()) return;  // traces, or a later warning
  char text[JMSG_LENGTH_MAX] = {};
  errors->base.format_message(info, text);
  errors->first_warning = text;
}

// The orientation a camera recorded in the Exif block (1..8; 1 when there
// is none): how the stored picture must be turned to stand upright.
int exif_orientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const uint8_t* tiff = m->data + 6;
    const size_t size = m->data_length - 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](size_t at) -> unsigned {
      return at + 2 > size ? 0 : little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](size_t at) -> size_t {
      return little ? u16(at) | size_t{u16(at + 2)} << 16 : size_t{u16(at)} << 16 | u16(at + 2);
    };
    size_t ifd = u32(4);
    unsigned entries = u16(ifd);
    for (unsigned e = 0; e < entries; ++e) {
      size_t at = ifd + 2 + 12 * e;
      if (at + 12 > size) break;
      if (u16(at) == 0x0112 && u16(at + 2) == 3) {
        unsigned value = u16(at + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
  }
  return 1;
}

// Turns a picture as its Exif orientation says (5 to 8 swap width and height).
void stand_upright(Picture& p, int orientation) {
  if (orientation == 1) return;
  const int w = p.width, h = p.height;
  const bool swapped = orientation >= 5;
  const int ow = swapped ? h : w, oh = swapped ? w : h;
  Picture out;
  out.width = ow;
  out.height = oh;
  out.rgba = {static_cast<uint8_t*>(std::malloc(static_cast<size_t>(ow) * oh * 4)), std::free};
  if (!out.rgba) return;  // left as stored
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;  // a quarter turn clockwise
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;  // a quarter turn anticlockwise
      }
      std::memcpy(out.rgba.get() + (static_cast<size_t>(y) * ow + x) * 4, p.at(sx, sy), 4);
    }
  p = std::move(out);
}

// What libjpeg may take while decoding. A progressive JPEG is decoded from
// coefficients held for the whole picture at its full size, whatever the
// reduction: its size is checked against this before decoding, and libjpeg
// stops with an error rather than go past it.
constexpr long max_jpeg_bytes = 400L * 1024 * 1024;

// The coefficients a progressive decode of the picture holds at once.
long progressive_bytes(const jpeg_decompress_struct& info) {
  long bytes = 0;
  for (int c = 0; c < info.num_components; ++c)
    bytes += static_cast<long>(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks *
             static_cast<long>(DCTSIZE2 * sizeof(JCOEF));
  return bytes;
}

// A row of CMYK as red, green and blue. Adobe's files store the inks
// inverted (255: no ink), which is what the colour needs: red is C x K / 255.
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, int width, bool inverted) {
  for (int x = 0; x < width; ++x) {
    int ink[4];
    for (int k = 0; k < 4; ++k) ink[k] = inverted ? cmyk[4 * x + k] : 255 - cmyk[4 * x + k];
    for (int k = 0; k < 3; ++k) rgb[3 * x + k] = static_cast<uint8_t>((ink[k] * ink[3] + 127) / 255);
  }
}

// A JPEG larger than max_pixels is decoded at 1/2, 1/4 or 1/8 of its size,
// which libjpeg does without ever holding the full picture (but for a
// progressive one, bounded by max_jpeg_bytes). CMYK and YCCK pictures are
// turned into red, green and blue. A camera's orientation mark is obeyed.
Picture read_jpeg(std::FILE* f, const std::string& path, int* reduced_by) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jpeg_error_exit;
  errors.base.emit_message = jpeg_keep_warning;
  Picture p;
  std::vector<uint8_t> row, rgb;
  if (setjmp(errors.back)) {
    char text[JMSG_LENGTH_MAX] = {};
    errors.base.format_message(reinterpret_cast<j_common_ptr>(&info), text);
    const int code = errors.base.msg_code;
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
      fail("'" + path + "' needs more than the " + std::to_string(max_jpeg_bytes >> 20) +
           " MB a conversion may take to decode");
    fail("'" + path + "' is damaged (" + text + ")");
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = max_jpeg_bytes;
  jpeg_stdio_src(&info, f);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  const int orientation = exif_orientation(info);  // the saved markers go with the decode
  long w = info.image_width, h = info.image_height;
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w <= 0 || h <= 0) fail("'" + path + "' has an unusable size");
  if (jpeg_has_multiple_scans(&info) && progressive_bytes(info) > max_jpeg_bytes)
    fail("'" + path + "' is a progressive JPEG of " + size + ", which takes " +
         std::to_string(progressive_bytes(info) >> 20) + " MB to decode; at most " +
         std::to_string(max_jpeg_bytes >> 20) + " MB are used (scale it down first)");
  int denom = 1;
  while (denom < 8 && (w / denom) * (h / denom) > max_pixels) denom *= 2;
  if (((w + denom - 1) / denom) * ((h + denom - 1) / denom) > max_pixels)
    fail("'" + path + "' is " + size + ", too many even at 1/8 of its size; at most " + std::to_string(max_pixels) +
         " are read (scale it down first)");
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denom);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  p.width = static_cast<int>(info.output_width);
  p.height = static_cast<int>(info.output_height);
  p.rgba = {static_cast<uint8_t*>(std::malloc(static_cast<size_t>(p.width) * p.height * 4)), std::free};
  if (!p.rgba) fail("'" + path + "' does not fit in memory");
  row.resize(static_cast<size_t>(p.width) * info.output_components);
  rgb.resize(static_cast<size_t>(p.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    if (cmyk) cmyk_to_rgb(row.data(), rgb.data(), p.width, info.saw_Adobe_marker);
    const uint8_t* in = cmyk ? rgb.data() : row.data();
    uint8_t* out = p.rgba.get() + static_cast<size_t>(y) * p.width * 4;
    for (int x = 0; x < p.width; ++x) {
      out[4 * x] = in[3 * x], out[4 * x + 1] = in[3 * x + 1], out[4 * x + 2] = in[3 * x + 2], out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  stand_upright(p, orientation);
  if (!errors.first_warning.empty())
    std::fprintf(stderr, "vgafx: convert image: warning: '%s' is damaged (%s); what could be decoded is used\n", path.c_str(),
                 errors.first_warning.c_str());
  *reduced_by = denom;
  return p;
}

// The width and height a PNG's header gives, read before any decoder sees
// the file (the decoder refuses very large sizes as though the file were not
// a PNG at all). False when the file does not start as a PNG.
bool png_size(std::FILE* f, long* w, long* h) {
  unsigned char head[24] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::rewind(f);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n != sizeof head || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int at) {
    return long{head[at]} << 24 | long{head[at + 1]} << 16 | long{head[at + 2]} << 8 | head[at + 3];
  };
  *w = be32(16);
  *h = be32(20);
  return true;
}

// A decoder's reason as one printable line: stb_image names an unknown PNG
// chunk by its raw bytes.
std::string printable(const char* reason) {
  std::string out;
  for (const char* c = reason; *c; ++c) {
    const unsigned char b = static_cast<unsigned char>(*c);
    if (b >= 0x20 && b < 0x7F) {
      out += *c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

Picture read_picture(const std::string& path, int* reduced_by) {
  std::string why;
  std::FILE* f = fileio::open_data_file(path.c_str(), &why);
  if (!f) fail("cannot open '" + path + "': " + why);
  *reduced_by = 1;
  if (is_webp(f)) {
    Picture p = read_webp(f, path);
    std::fclose(f);
    return p;
  }
  if (is_jpeg(f)) {
    Picture p = read_jpeg(f, path, reduced_by);
    std::fclose(f);
    return p;
  }
  if (long pw = 0, ph = 0; png_size(f, &pw, &ph)) check_size(path, pw, ph);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_file(f, &w, &h, &channels)) {
    std::fclose(f);
    fail("'" + path + "' is not a picture this converter reads (PNG, JPEG, BMP, GIF, TGA, WebP)");
  }
  check_size(path, w, h);
  Picture p;
  p.rgba = {stbi_load_from_file(f, &p.width, &p.height, &channels, 4), stbi_image_free};
  std::fclose(f);
  if (!p.rgba) fail("'" + path + "' is damaged (" + printable(stbi_failure_reason()) + ")");
  return p;
}

// A resampled picture: red, green, blue 0..255 as floats, three a pixel.
struct Image {
  int width = 0, height = 0;
  std::vector<float> rgb;
};

// Centre-crop to the aspect of w x h, then average the source pixels that
// fall into each target pixel, each laid over black by its alpha.
Image resample(const Picture& in, int w, int h) {
  double crop_w = in.width, crop_h = in.height;
  if (crop_w * h > crop_h * w) crop_w = crop_h * w / h;
  else crop_h = crop_w * h / w;
  double left = (in.width - crop_w) / 2, top = (in.height - crop_h) / 2;
  Image out;
  out.width = w;
  out.height = h;
  out.rgb.assign(static_cast<size_t>(w) * h * 3, 0.0f);
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>(top + crop_h * y / h), y1 = static_cast<int>(top + crop_h * (y + 1) / h);
    y1 = std::min(std::max(y1, y0 + 1), in.height);
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(left + crop_w * x / w), x1 = static_cast<int>(left + crop_w * (x + 1) / w);
      x1 = std::min(std::max(x1, x0 + 1), in.width);
      double sum[3] = {0, 0, 0};
      long n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const uint8_t* px = in.at(sx, sy);
          for (int c = 0; c < 3; ++c) sum[c] += px[c] * (px[3] / 255.0);
        }
      for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<float>(sum[c] / n);
    }
  }
  return out;
}

std::vector<uint8_t> luminance(const Image& p, int levels) {
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    double l = 0.299 * p.rgb[3 * i] + 0.587 * p.rgb[3 * i + 1] + 0.114 * p.rgb[3 * i + 2];
    out[i] = static_cast<uint8_t>(std::min<long>(levels - 1, std::lround(l * (levels - 1) / 255.0)));
  }
  return out;
}

// A palette entry as the adapter holds it: 6 bits a channel.
using Entry = std::array<int, 3>;

// One of the picture's distinct colours (at the adapter's 6 bits a channel),
// where it lies in Oklab (a perceptual space: equal distances look about
// equally different) and how many pixels have it.
struct Shade {
  Entry six;
  std::array<double, 3> lab;
  double weight;
};

double linear_light(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

std::array<double, 3> oklab(const Entry& six) {
  double rgb[3];
  for (int k = 0; k < 3; ++k) rgb[k] = linear_light((six[k] << 2 | six[k] >> 4) / 255.0);
  const double l = std::cbrt(0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2]);
  const double m = std::cbrt(0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2]);
  const double s = std::cbrt(0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2]);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double distance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// The picture's distinct colours at 6 bits a channel (each channel rounded to
// the nearest level the adapter shows), most common first; black left out
// when the palette has a black entry of its own already.
std::vector<Shade> distinct_shades(const Image& p, bool without_black) {
  std::vector<uint32_t> count(64 * 64 * 64, 0);
  for (size_t i = 0; i < p.rgb.size(); i += 3) {
    int key = 0;
    for (int k = 0; k < 3; ++k) key = key * 64 + (static_cast<int>(std::lround(p.rgb[i + k])) * 63 + 127) / 255;
    ++count[key];
  }
  std::vector<Shade> shades;
  for (int key = without_black ? 1 : 0; key < 64 * 64 * 64; ++key)
    if (count[key]) {
      Entry six = {key >> 12, (key >> 6) & 63, key & 63};
      shades.push_back({six, oklab(six), static_cast<double>(count[key])});
    }
  std::stable_sort(shades.begin(), shades.end(), [](const Shade& a, const Shade& b) { return a.weight > b.weight; });
  return shades;
}

// A group of shades: the sums that give its weighted mean and its spread.
struct Group {
  std::vector<int> members;
  double weight = 0, spread = 0;  // spread: the weighted sum of squared distances from the mean
  std::array<double, 3> mean{};
};

Group make_group(const std::vector<Shade>& shades, std::vector<int> members) {
  Group g;
  g.members = std::move(members);
  for (int i : g.members) {
    g.weight += shades[i].weight;
    for (int k = 0; k < 3; ++k) g.mean[k] += shades[i].weight * shades[i].lab[k];
  }
  for (double& m : g.mean) m /= g.weight;
  for (int i : g.members) g.spread += shades[i].weight * distance2(shades[i].lab, g.mean);
  return g;
}

// Splits a group in two along the axis where it spreads most, at the cut
// that leaves the least spread in the two halves: a small area of a colour
// far from the rest is cut off whole rather than averaged away.
std::pair<Group, Group> split(const std::vector<Shade>& shades, Group g) {
  int axis = 0;
  double widest = -1;
  for (int k = 0; k < 3; ++k) {
    double v = 0;
    for (int i : g.members) v += shades[i].weight * (shades[i].lab[k] - g.mean[k]) * (shades[i].lab[k] - g.mean[k]);
    if (v > widest) widest = v, axis = k;
  }
  std::vector<int> m = std::move(g.members);
  std::stable_sort(m.begin(), m.end(), [&](int a, int b) { return shades[a].lab[axis] < shades[b].lab[axis]; });
  // Prefix sums of the weight, the weighted position and its square give
  // each half's spread at every cut in one pass.
  const size_t n = m.size();
  std::vector<double> w(n + 1, 0), sq(n + 1, 0);
  std::vector<std::array<double, 3>> at(n + 1, {0, 0, 0});
  for (size_t i = 0; i < n; ++i) {
    const Shade& s = shades[m[i]];
    w[i + 1] = w[i] + s.weight;
    sq[i + 1] = sq[i] + s.weight * (s.lab[0] * s.lab[0] + s.lab[1] * s.lab[1] + s.lab[2] * s.lab[2]);
    for (int k = 0; k < 3; ++k) at[i + 1][k] = at[i][k] + s.weight * s.lab[k];
  }
  auto spread = [&](size_t from, size_t to) {
    double weight = w[to] - w[from], s = sq[to] - sq[from], sum2 = 0;
    for (int k = 0; k < 3; ++k) sum2 += (at[to][k] - at[from][k]) * (at[to][k] - at[from][k]);
    return s - sum2 / weight;
  };
  size_t best = 1;
  double best_spread = 1e300;
  for (size_t cut = 1; cut < n; ++cut)
    if (double v = spread(0, cut) + spread(cut, n); v < best_spread) best_spread = v, best = cut;
  return {make_group(shades, std::vector<int>(m.begin(), m.begin() + best)),
          make_group(shades, std::vector<int>(m.begin() + best, m.end()))};
}

// n distinct colours for the picture, at 6 bits a channel. A picture of at
// most n colours keeps them all. Otherwise its colours are split into n
// groups in Oklab (always the group that spreads most), the groups refined
// by a few rounds of k-means, and each group is given the colour of the
// picture nearest its weighted mean: n different colours that all occur.
// without_black: black is left to an entry of the caller's.
std::vector<Entry> choose_palette(const Image& p, int n, bool without_black) {
  const std::vector<Shade> shades = distinct_shades(p, without_black);
  std::vector<Entry> palette;
  if (static_cast<int>(shades.size()) <= n) {
    for (const Shade& s : shades) palette.push_back(s.six);
    return palette;
  }
  std::vector<int> all(shades.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  std::vector<Group> groups{make_group(shades, all)};
  while (static_cast<int>(groups.size()) < n) {
    // The group that spreads most among those of two colours or more (there
    // is one: the picture has more colours than groups so far).
    size_t pick = groups.size();
    for (size_t g = 0; g < groups.size(); ++g)
      if (groups[g].members.size() > 1 && (pick == groups.size() || groups[g].spread > groups[pick].spread)) pick = g;
    auto [low, high] = split(shades, std::move(groups[pick]));
    groups[pick] = std::move(low);
    groups.push_back(std::move(high));
  }
  std::vector<std::array<double, 3>> centre;
  for (const Group& g : groups) centre.push_back(g.mean);
  std::vector<int> owner(shades.size(), 0);
  for (int round = 0; round < 8; ++round) {
    for (size_t i = 0; i < shades.size(); ++i) {
      double best = 1e300;
      for (int c = 0; c < n; ++c)
        if (double d = distance2(shades[i].lab, centre[c]); d < best) best = d, owner[i] = c;
    }
    std::vector<std::array<double, 3>> sum(n, {0, 0, 0});
    std::vector<double> weight(n, 0);
    for (size_t i = 0; i < shades.size(); ++i) {
      weight[owner[i]] += shades[i].weight;
      for (int k = 0; k < 3; ++k) sum[owner[i]][k] += shades[i].weight * shades[i].lab[k];
    }
    for (int c = 0; c < n; ++c)
      if (weight[c] > 0)
        for (int k = 0; k < 3; ++k) centre[c][k] = sum[c][k] / weight[c];
  }
  // Each group's colour: its member nearest its mean (the groups are
  // disjoint, so no two entries are the same). A group k-means emptied
  // takes the colour worst served by the others.
  std::vector<int> chosen(n, -1);
  std::vector<double> nearest_member(n, 1e300);
  for (size_t i = 0; i < shades.size(); ++i)
    if (double d = distance2(shades[i].lab, centre[owner[i]]); d < nearest_member[owner[i]])
      nearest_member[owner[i]] = d, chosen[owner[i]] = static_cast<int>(i);
  std::vector<char> taken(shades.size(), 0);
  for (int c : chosen)
    if (c >= 0) taken[c] = 1;
  for (int& c : chosen) {
    if (c >= 0) continue;
    double worst = -1;
    for (size_t i = 0; i < shades.size(); ++i) {
      if (taken[i]) continue;
      double d = 1e300;
      for (int other : chosen)
        if (other >= 0) d = std::min(d, distance2(shades[i].lab, shades[other].lab));
      if (shades[i].weight * d > worst) worst = shades[i].weight * d, c = static_cast<int>(i);
    }
    taken[c] = 1;
  }
  for (int c : chosen) palette.push_back(shades[c].six);
  return palette;
}

using Palette = std::vector<std::array<int, 3>>;

int nearest(const Palette& palette, const float rgb[3]) {
  int best = 0;
  double best_d = 1e30;
  for (size_t e = 0; e < palette.size(); ++e) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += (rgb[k] - palette[e][k]) * (rgb[k] - palette[e][k]);
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(e);
    }
  }
  return best;
}

enum class Dither { none, ordered, fs };

// The median distance from a palette entry to its nearest other entry.
double neighbour_spacing(const Palette& palette) {
  std::vector<double> nearest_distance;
  for (size_t i = 0; i < palette.size(); ++i) {
    double best = 1e30;
    for (size_t j = 0; j < palette.size(); ++j) {
      if (i == j || palette[i] == palette[j]) continue;
      double d = 0;
      for (int k = 0; k < 3; ++k) d += double(palette[i][k] - palette[j][k]) * (palette[i][k] - palette[j][k]);
      best = std::min(best, d);
    }
    if (best < 1e30) nearest_distance.push_back(std::sqrt(best));
  }
  if (nearest_distance.empty()) return 0;
  std::nth_element(nearest_distance.begin(), nearest_distance.begin() + nearest_distance.size() / 2,
                   nearest_distance.end());
  return nearest_distance[nearest_distance.size() / 2];
}

// The index of every pixel: the nearest palette entry to the pixel, to the
// pixel moved by an 8 x 8 Bayer threshold (ordered), or to the pixel plus the
// error its neighbours passed on (Floyd-Steinberg).
std::vector<uint8_t> map_to_palette(const Image& p, const Palette& palette, Dither dither) {
  const int w = p.width, h = p.height;
  std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
  std::vector<float> work = p.rgb;
  // The threshold spans the typical distance between neighbouring palette
  // entries, so that a colour between two entries is shown as a mix of both.
  const float spread = static_cast<float>(neighbour_spacing(palette));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * w + x;
      float px[3] = {work[3 * i], work[3 * i + 1], work[3 * i + 2]};
      if (dither == Dither::ordered) {
        // The Bayer matrix entry from the bit-reversed interleave of x and y.
        int v = 0;
        for (int bit = 0; bit < 3; ++bit) {
          int bx = (x >> bit) & 1, by = (y >> bit) & 1;
          v |= ((bx ^ by) << (5 - 2 * bit)) | (by << (4 - 2 * bit));
        }
        float offset = (static_cast<float>(v) + 0.5f) / 64.0f - 0.5f;
        for (float& c : px) c = std::clamp(c + offset * spread, 0.0f, 255.0f);
      }
      int e = nearest(palette, px);
      indices[i] = static_cast<uint8_t>(e);
      if (dither != Dither::fs) continue;
      for (int k = 0; k < 3; ++k) {
        float err = std::clamp(px[k], 0.0f, 255.0f) - static_cast<float>(palette[e][k]);
        auto pass = [&](int dx, int dy, float weight) {
          int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < w && ny < h) work[(static_cast<size_t>(ny) * w + nx) * 3 + k] += err * weight;
        };
        pass(1, 0, 7.0f / 16);
        pass(-1, 1, 3.0f / 16);
        pass(0, 1, 5.0f / 16);
        pass(1, 1, 1.0f / 16);
      }
    }
  return indices;
}

struct Options {
  std::string input, format, out, palette, into, program;
  int levels = 0;  // 0: as the target file holds
  Dither dither = Dither::fs;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value (see --help)");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      print_help();
      std::exit(0);
    } else if (a == "--to") {
      o.format = value();
    } else if (a == "--palette") {
      o.palette = value();
    } else if (a == "--into") {
      o.into = value();
    } else if (a == "--program") {
      o.program = value();
    } else if (a == "--levels") {
      std::string v = value();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 2 || n > 256) fail("--levels takes 2 to 256, not '" + v + "'");
      o.levels = static_cast<int>(n);
    } else if (a == "--dither") {
      std::string v = value();
      if (v == "none") o.dither = Dither::none;
      else if (v == "ordered") o.dither = Dither::ordered;
      else if (v == "fs") o.dither = Dither::fs;
      else fail("--dither takes none, ordered or fs, not '" + v + "'");
    } else if (a.rfind("--", 0) == 0) {
      fail("unknown option '" + a + "'");
    } else if (o.input.empty()) {
      o.input = a;
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      fail("too many arguments");
    }
  }
  if (o.input.empty() || o.format.empty() || o.out.empty()) fail(usage);
  bool known = false;
  for (const Target& t : targets) known = known || o.format == t.format;
  if (!known) fail("unknown format '" + o.format + "' (brightness, grey256, indexed32, indexed256, rgb256)");
  if (!o.program.empty() && o.into.empty()) fail("--program goes with --into");
  return o;
}

// The program and file --into DIR means by the format and OUT's name.
const Target& target_for(const Options& o) {
  std::vector<const Target*> fits;
  std::string names;
  for (const Target& t : targets) {
    if (o.format != t.format) continue;
    names += std::string(names.empty() ? "" : ", ") + t.program + " " + t.file;
    if (o.out == t.file && (o.program.empty() || o.program == t.program)) fits.push_back(&t);
  }
  if (fits.empty()) fail("with --into, OUT names the file the picture becomes; " + o.format + " makes " + names);
  if (fits.size() > 1) {
    std::string programs;
    for (const Target* t : fits) programs += std::string(programs.empty() ? "" : " or ") + t->program;
    fail(o.out + " is read by " + programs + ": say which with --program");
  }
  return *fits.front();
}

std::string beside(const std::string& path, const std::string& name) {
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The files the picture becomes, for the folder they go into.
std::vector<fileio::FileBytes> convert(const Picture& picture, const Options& o, int levels, const std::string& out,
                                       const std::string& palette_path, std::string* note) {
  if (o.format == "brightness") return {{out, luminance(resample(picture, 320, 200), levels)}};
  if (o.format == "grey256") return {{out, luminance(resample(picture, 256, 256), levels)}};
  if (o.format == "rgb256") {
    Image p = resample(picture, 256, 256);
    std::vector<uint8_t> bytes(p.rgb.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(std::lround(p.rgb[i]));
    return {{out, bytes}};
  }
  const int colours = o.format == "indexed32" ? 32 : 256;
  Image p = resample(picture, 256, 256);
  // volblob shows entry 0 black whatever it holds, so it is black here and
  // the picture's colours share the other 255.
  std::vector<Entry> chosen = choose_palette(p, colours == 256 ? 255 : colours, colours == 256);
  if (colours == 256) chosen.insert(chosen.begin(), {0, 0, 0});
  chosen.resize(static_cast<size_t>(colours), {0, 0, 0});  // a picture of fewer colours
  // The palette file holds the 6-bit levels; the pixels are matched (and
  // their errors diffused) against the colours the adapter shows for them.
  std::vector<uint8_t> pal;
  Palette palette;
  for (const Entry& e : chosen) {
    std::array<int, 3> shown{};
    for (int k = 0; k < 3; ++k) {
      pal.push_back(static_cast<uint8_t>(e[k]));
      shown[k] = e[k] << 2 | e[k] >> 4;
    }
    palette.push_back(shown);
  }
  std::vector<uint8_t> indices = map_to_palette(p, palette, o.dither);
  std::set<uint8_t> used(indices.begin(), indices.end());
  *note = std::to_string(used.size()) + " of " + std::to_string(colours) + " colours used";
  return {{out, indices}, {palette_path, pal}};
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  const bool indexed = o.format == "indexed32" || o.format == "indexed256";
  convert_common::DataFolder into;
  std::string out = o.out, palette_path = o.palette;
  int levels = o.levels ? o.levels : 256;
  if (!o.into.empty()) {
    const Target& t = target_for(o);
    if (!o.palette.empty()) fail("--palette does not go with --into (the palette is the folder's texture.pal)");
    if (!o.levels) levels = t.levels;
    out = o.into + "/" + t.file;
    palette_path = o.into + "/texture.pal";
  } else if (palette_path.empty()) {
    palette_path = beside(out, "texture.pal");
  }
  std::vector<std::string> outputs = {out};
  if (indexed) outputs.push_back(palette_path);
  if (std::string clash = convert_common::clashing_output({o.input}, outputs); !clash.empty())
    fail("refusing to write: " + clash);

  int reduced_by = 1;
  Picture picture = read_picture(o.input, &reduced_by);
  if (reduced_by > 1)
    std::printf("vgafx: convert image: '%s' is above %ld megapixels; decoded at 1/%d of its size\n", o.input.c_str(),
                max_pixels >> 20, reduced_by);
  std::string why;
  if (!o.into.empty()) {
    const Target& t = target_for(o);
    std::vector<std::string> converted = {t.file};
    if (indexed) converted.push_back("texture.pal");
    if (!into.open(o.into, t.program, converted, &why)) fail(why);
    out = into.path(t.file);
    palette_path = into.path("texture.pal");
  }
  std::string note;
  std::vector<fileio::FileBytes> files = convert(picture, o, levels, out, palette_path, &note);
  if (!fileio::write_files(files, &why)) fail("cannot write " + why);
  if (!into.close(&why)) fail(why);
  if (!note.empty()) std::printf("vgafx: convert image: %s\n", note.c_str());
  if (o.into.empty()) {
    for (const auto& f : files) std::printf("wrote %s (%zu bytes)\n", f.path.c_str(), f.bytes.size());
  } else {
    std::printf("vgafx: convert image: wrote %s into %s\n%s", target_for(o).file, o.into.c_str(), into.run_hint().c_str());
  }
  return 0;
}

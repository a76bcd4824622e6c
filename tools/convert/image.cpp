// convert-image - turns a PNG picture into one of the picture files the
// programs read.
//
//   convert-image PICTURE.png --to FORMAT OUT [--palette PALETTE_FILE]
//
// The picture is centre-cropped to the format's aspect and resampled with a
// box filter to its size. Formats:
//
//   brightness   320 x 200 bytes, the luminance 0-255 (lumaric's vantel.raw;
//                the height picture TEXTURE.RAW of phongbump and lightbump)
//   grey256      256 x 256 bytes, the luminance 0-255 (lumaric's refmap.raw and
//                bumpmap.raw; phongbump's PHONG.MAP, whose values are palette
//                indices: use --levels 128 to keep them within the ramp)
//   indexed32    256 x 256 colour numbers 0-31 and a 32-colour palette of 96
//                bytes, 6 bits a channel (lumaric's texture.raw and texture.pal)
//   indexed256   256 x 256 indices and a 256-colour palette of 768 bytes, 6 bits
//                a channel (volblob's texture2.raw and texture.pal)
//   rgb256       256 x 256 pixels of red, green, blue bytes (twirlix's
//                texture.raw and texture1.raw)
//
// The palettes of the indexed formats are made by median cut over the
// picture's colours; the palette goes to --palette FILE, by default
// "texture.pal" beside OUT. --levels N scales grey values to 0..N-1.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<float> rgb;  // 0..255, three a pixel
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "convert-image: %s\n", message.c_str());
  std::exit(1);
}

Picture read_png(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail("cannot open '" + path + "'");
  unsigned char signature[8];
  if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(f);
    fail("'" + path + "' is not a PNG picture");
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Picture picture;
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    fail("'" + path + "' is damaged");
  }
  png_init_io(png, f);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  // Everything becomes 8-bit RGB: palettes expanded, grey widened, alpha
  // composed over black, 16-bit channels reduced.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 black{};
  png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_read_update_info(png, info);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  size_t row_bytes = png_get_rowbytes(png, info);
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 16384 || picture.height > 16384)
    fail("'" + path + "' has an unusable size");
  pixels.resize(row_bytes * picture.height);
  rows.resize(picture.height);
  for (int y = 0; y < picture.height; ++y) rows[y] = pixels.data() + row_bytes * y;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  int channels = static_cast<int>(row_bytes / picture.width);
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int c = 0; c < 3; ++c)
        picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c] = rows[y][x * channels + c];
  return picture;
}

// Centre-crop to the aspect of w x h, then average the source pixels that
// fall into each target pixel.
Picture resample(const Picture& in, int w, int h) {
  double crop_w = in.width, crop_h = in.height;
  if (crop_w * h > crop_h * w)
    crop_w = crop_h * w / h;
  else
    crop_h = crop_w * h / w;
  double left = (in.width - crop_w) / 2, top = (in.height - crop_h) / 2;
  Picture out;
  out.width = w;
  out.height = h;
  out.rgb.assign(static_cast<size_t>(w) * h * 3, 0.0f);
  for (int y = 0; y < h; ++y) {
    int y0 = static_cast<int>(top + crop_h * y / h), y1 = static_cast<int>(top + crop_h * (y + 1) / h);
    y1 = std::max(y1, y0 + 1);
    y1 = std::min(y1, in.height);
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(left + crop_w * x / w), x1 = static_cast<int>(left + crop_w * (x + 1) / w);
      x1 = std::max(x1, x0 + 1);
      x1 = std::min(x1, in.width);
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3 + c];
      for (int c = 0; c < 3; ++c) out.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<float>(sum[c] / n);
    }
  }
  return out;
}

std::vector<uint8_t> luminance(const Picture& p, int levels) {
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    double l = 0.299 * p.rgb[3 * i] + 0.587 * p.rgb[3 * i + 1] + 0.114 * p.rgb[3 * i + 2];
    out[i] = static_cast<uint8_t>(std::min<long>(levels - 1, std::lround(l * (levels - 1) / 255.0)));
  }
  return out;
}

struct Colour {
  uint8_t c[3];
};

// Median cut: split the box with the widest channel range among its colours
// at the median of that channel, until there are n boxes; each palette entry
// is the mean of its box.
std::vector<std::array<int, 3>> median_cut(const std::vector<Colour>& colours, int n) {
  struct Box {
    std::vector<Colour> members;
  };
  std::vector<Box> boxes{{colours}};
  auto widest = [](const Box& b, int* axis) {
    int best = -1;
    for (int k = 0; k < 3; ++k) {
      int lo = 255, hi = 0;
      for (const Colour& c : b.members) {
        lo = std::min<int>(lo, c.c[k]);
        hi = std::max<int>(hi, c.c[k]);
      }
      if (hi - lo > best) {
        best = hi - lo;
        *axis = k;
      }
    }
    return best;
  };
  while (static_cast<int>(boxes.size()) < n) {
    int pick = -1, pick_axis = 0, pick_range = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      int axis = 0;
      int range = boxes[i].members.size() > 1 ? widest(boxes[i], &axis) : 0;
      if (range > pick_range) {
        pick_range = range;
        pick = static_cast<int>(i);
        pick_axis = axis;
      }
    }
    if (pick < 0) break;
    auto& m = boxes[pick].members;
    std::sort(m.begin(), m.end(), [&](const Colour& a, const Colour& b) { return a.c[pick_axis] < b.c[pick_axis]; });
    Box upper{std::vector<Colour>(m.begin() + m.size() / 2, m.end())};
    m.resize(m.size() / 2);
    boxes.push_back(std::move(upper));
  }
  std::vector<std::array<int, 3>> palette;
  for (const Box& b : boxes) {
    double sum[3] = {0, 0, 0};
    for (const Colour& c : b.members)
      for (int k = 0; k < 3; ++k) sum[k] += c.c[k];
    std::array<int, 3> entry{};
    for (int k = 0; k < 3; ++k) entry[k] = static_cast<int>(std::lround(sum[k] / b.members.size()));
    palette.push_back(entry);
  }
  while (static_cast<int>(palette.size()) < n) palette.push_back({0, 0, 0});
  return palette;
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    fail("cannot write '" + path + "'");
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

void write_indexed(const Picture& p, int colours, const std::string& out, const std::string& palette_path) {
  std::vector<Colour> all(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < all.size(); ++i)
    for (int k = 0; k < 3; ++k) all[i].c[k] = static_cast<uint8_t>(std::lround(p.rgb[3 * i + k]));
  auto palette = median_cut(all, colours);
  std::vector<uint8_t> indices(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    int best = 0;
    long best_d = 1L << 40;
    for (int e = 0; e < colours; ++e) {
      long d = 0;
      for (int k = 0; k < 3; ++k) d += (all[i].c[k] - palette[e][k]) * (all[i].c[k] - palette[e][k]);
      if (d < best_d) {
        best_d = d;
        best = e;
      }
    }
    indices[i] = static_cast<uint8_t>(best);
  }
  std::vector<uint8_t> pal;
  for (const auto& e : palette)
    for (int k = 0; k < 3; ++k) pal.push_back(static_cast<uint8_t>(e[k] >> 2));  // 6 bits a channel
  write(out, indices);
  write(palette_path, pal);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, format, out, palette_path;
  int levels = 256;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--to" && i + 1 < argc) {
      format = argv[++i];
    } else if (a == "--palette" && i + 1 < argc) {
      palette_path = argv[++i];
    } else if (a == "--levels" && i + 1 < argc) {
      levels = std::atoi(argv[++i]);
      if (levels < 2 || levels > 256) fail("--levels takes 2 to 256");
    } else if (a.rfind("--", 0) == 0) {
      fail("unknown option '" + a + "'");
    } else if (input.empty()) {
      input = a;
    } else if (out.empty()) {
      out = a;
    } else {
      fail("too many arguments");
    }
  }
  if (input.empty() || format.empty() || out.empty())
    fail("usage: convert-image PICTURE.png --to brightness|grey256|indexed32|indexed256|rgb256 OUT [--palette FILE] [--levels N]");
  if (palette_path.empty()) {
    size_t slash = out.rfind('/');
    palette_path = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + "texture.pal";
  }
  Picture picture = read_png(input);
  if (format == "brightness") {
    write(out, luminance(resample(picture, 320, 200), levels));
  } else if (format == "grey256") {
    write(out, luminance(resample(picture, 256, 256), levels));
  } else if (format == "indexed32") {
    write_indexed(resample(picture, 256, 256), 32, out, palette_path);
  } else if (format == "indexed256") {
    write_indexed(resample(picture, 256, 256), 256, out, palette_path);
  } else if (format == "rgb256") {
    Picture p = resample(picture, 256, 256);
    std::vector<uint8_t> bytes(p.rgb.size());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(std::lround(p.rgb[i]));
    write(out, bytes);
  } else {
    fail("unknown format '" + format + "' (brightness, grey256, indexed32, indexed256, rgb256)");
  }
  return 0;
}

// convert-image: pictures of every common format, made here with ImageMagick
// and zlib, become the programs' files and run in the programs; dithering;
// bad input, same-file outputs and oversized pictures are refused in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "testkit.h"
#include "tool_runs.h"

namespace {

// A picture to convert: a captured frame of flatblob (320 x 200, paletted).
std::string source_picture() {
  static std::string path;
  if (!path.empty()) return path;
  std::string dir = testkit::temp_dir("convert-source");
  auto r = testkit::run_program(testkit::bin("flatblob"), dir,
                                {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "30"}, {"VGAFX_CAPTURE", dir}});
  EXPECT_EQ(r.status, 0) << r.err;
  path = dir + "/frame-000030.png";
  return path;
}

testkit::RunResult convert_in(const std::string& dir, const std::vector<std::string>& args) {
  return testkit::run_program(testkit::bin("convert-image"), dir, {}, args, "", 60);
}

testkit::RunResult convert(const std::vector<std::string>& args) {
  return convert_in(testkit::temp_dir("convert"), args);
}

// ImageMagick writes the test pictures; false when it is not installed.
bool magick(const std::string& dir, const std::vector<std::string>& args) {
  return testkit::run_program("/usr/bin/convert", dir, {}, args).status == 0;
}

// 16-bit grey, w x h, every row the same: a PNG that is small on disk and
// large once decoded. With rows below h the data stops there (the header
// alone tells the size); a chunk of the type given goes before the data.
void write_grey16_png(const std::string& path, uint32_t w, uint32_t h, uint32_t rows = UINT32_MAX,
                      const char* chunk_before_data = nullptr) {
  rows = std::min(rows, h);
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(file, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    be32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  };
  std::vector<uint8_t> header;
  be32(header, w), be32(header, h);
  header.insert(header.end(), {16, 0, 0, 0, 0});  // 16 bits, grey, no interlace
  chunk("IHDR", header);
  if (chunk_before_data) chunk(chunk_before_data, {1, 2, 3});
  std::vector<uint8_t> row(1 + 2 * w, 0), packed(1 << 20);
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> idat;
  for (uint32_t y = 0; y <= rows; ++y) {
    z.next_in = row.data();
    z.avail_in = y < rows ? static_cast<uInt>(row.size()) : 0;
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, y < rows ? Z_NO_FLUSH : Z_FINISH);
      idat.insert(idat.end(), packed.data(), packed.data() + (packed.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", {});
  testkit::write_file(path, file);
}

// A 256 x 256 JPEG in CMYK or YCCK, left half red (magenta and yellow ink),
// right half dark green (cyan, yellow and half the black ink). Adobe's
// files, which libjpeg writes for both unless told otherwise, hold each ink
// inverted (255: none).
void write_cmyk_jpeg(const std::string& path, J_COLOR_SPACE space, bool adobe) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 256;
  c.image_height = 256;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, space);
  c.write_Adobe_marker = adobe;
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  const uint8_t red[4] = {0, 255, 255, 0}, green[4] = {255, 0, 255, 128};
  std::vector<uint8_t> row(256 * 4);
  for (int x = 0; x < 256; ++x)
    for (int k = 0; k < 4; ++k) {
      const uint8_t ink = (x < 128 ? red : green)[k];
      row[4 * x + k] = adobe ? static_cast<uint8_t>(255 - ink) : ink;
    }
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// A copy of a JPEG with the width and height of its frame header replaced.
std::vector<uint8_t> with_jpeg_size(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = h & 0xFF;
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = w & 0xFF;
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(ConvertImage, SizesOfEveryFormat) {
  struct Case {
    const char* format;
    size_t bytes;
    size_t palette;
  };
  const Case cases[] = {{"brightness", 64000, 0},
                        {"grey256", 65536, 0},
                        {"indexed32", 65536, 96},
                        {"indexed256", 65536, 768},
                        {"rgb256", 196608, 0}};
  for (const Case& c : cases) {
    std::string dir = testkit::temp_dir("convert-out");
    auto r = convert({source_picture(), "--to", c.format, dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << c.format << ": " << r.err;
    EXPECT_EQ(testkit::read_file(dir + "/out.raw").size(), c.bytes) << c.format;
    auto pal = testkit::read_file(dir + "/texture.pal");
    EXPECT_EQ(pal.size(), c.palette) << c.format;
    for (uint8_t v : pal) ASSERT_LE(v, 63) << "palettes are 6 bits a channel";
    if (std::string(c.format) == "indexed32") {
      for (uint8_t v : testkit::read_file(dir + "/out.raw")) ASSERT_LT(v, 32);
    }
  }
}

// The same two-coloured picture (left half one colour, right half another)
// in every format and layout the decoder takes: each gives those colours,
// and nothing is printed on standard error (no decoder warnings).
TEST(ConvertImage, ReadsEveryCommonPictureFormat) {
  std::string dir = testkit::temp_dir("convert-formats");
  auto halves = [](const char* left, const char* right) {
    return std::vector<std::string>{"-size", "200x256", left, "-size", "200x256", right, "+append"};
  };
  const auto colour = halves("xc:rgb(200,40,90)", "xc:rgb(20,180,60)");
  const auto grey = halves("xc:rgb(64,64,64)", "xc:rgb(192,192,192)");
  const auto black_white = halves("xc:black", "xc:white");
  // Two frames: the two colours, then blue.
  std::vector<std::string> animated = {"-delay", "10", "("};
  animated.insert(animated.end(), colour.begin(), colour.end());
  animated.insert(animated.end(), {"+repage", ")", "(", "-size", "400x256", "xc:blue", ")"});
  struct Case {
    const char* name;  // ImageMagick's output name (a prefix can force a layout)
    std::vector<std::string> source, options;
    std::array<int, 3> left, right;
    int tolerance;
  };
  const std::array<int, 3> a = {200, 40, 90}, b = {20, 180, 60};
  const Case cases[] = {
      {"rgb8.png", colour, {}, a, b, 0},
      {"rgb16.png", colour, {"-depth", "16"}, a, b, 0},
      {"interlaced.png", colour, {"-interlace", "PNG"}, a, b, 0},
      {"interlaced16.png", colour, {"-depth", "16", "-interlace", "PNG"}, a, b, 0},
      {"PNG8:palette.png", colour, {}, a, b, 0},
      {"bilevel.png", black_white, {"-type", "bilevel"}, {0, 0, 0}, {255, 255, 255}, 0},
      {"grey16.png", grey, {"-colorspace", "Gray", "-depth", "16"}, {64, 64, 64}, {192, 192, 192}, 1},
      {"PNG32:clear.png",
       colour,
       {"-alpha", "on", "-channel", "A", "-evaluate", "set", "0", "+channel"},
       {0, 0, 0},
       {0, 0, 0},
       0},
      {"photo.jpg", colour, {"-quality", "95"}, a, b, 8},
      {"picture.bmp", colour, {}, a, b, 0},
      {"picture.gif", colour, {}, a, b, 0},
      {"picture.tga", colour, {}, a, b, 0},
      {"picture.webp", colour, {"-define", "webp:lossless=true"}, a, b, 0},
      // An animated WebP gives its first frame, as a GIF does.
      {"animated.webp", animated, {"-define", "webp:lossless=true"}, a, b, 0},
      {"cmyk.jpg", colour, {"-colorspace", "CMYK", "-quality", "95"}, a, b, 8},
  };
  for (const Case& k : cases) {
    std::vector<std::string> args = k.source;
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(k.name);
    ASSERT_TRUE(magick(dir, args)) << "ImageMagick cannot write " << k.name;
    std::string file = k.name;
    if (auto colon = file.find(':'); colon != std::string::npos) file = file.substr(colon + 1);
    auto r = convert_in(dir, {file, "--to", "rgb256", file + ".raw"});
    ASSERT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_EQ(r.err, "") << file;
    auto rgb = testkit::read_file(dir + "/" + file + ".raw");
    ASSERT_EQ(rgb.size(), 196608u);
    // The picture is cropped to its middle 256 x 256: columns 0..55 are the
    // left colour, 200..255 the right.
    for (int x : {8, 50, 206, 250})
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb[(128 * 256 + x) * 3 + c], x < 128 ? k.left[c] : k.right[c], k.tolerance)
            << file << " column " << x << " channel " << c;
  }
}

// CMYK and YCCK JPEGs (printers' files), with the inks stored inverted as
// Adobe's files have them and plainly, give their colours.
TEST(ConvertImage, ReadsCmykAndYcckJpegs) {
  std::string dir = testkit::temp_dir("convert-cmyk");
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool adobe;
  };
  const Case cases[] = {
      {"cmyk-adobe.jpg", JCS_CMYK, true}, {"ycck-adobe.jpg", JCS_YCCK, true}, {"cmyk.jpg", JCS_CMYK, false}};
  for (const Case& k : cases) {
    write_cmyk_jpeg(dir + "/" + k.name, k.space, k.adobe);
    auto r = convert_in(dir, {k.name, "--to", "rgb256", "out.raw"});
    ASSERT_EQ(r.status, 0) << k.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << k.name;
    auto rgb = testkit::read_file(dir + "/out.raw");
    ASSERT_EQ(rgb.size(), 196608u);
    const int red[3] = {255, 0, 0}, green[3] = {0, 127, 0};
    for (int x : {20, 236})
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb[(128 * 256 + x) * 3 + c], (x < 128 ? red : green)[c], 6)
            << k.name << " column " << x << " channel " << c;
  }
}

// A phone photo stored turned, with an Exif orientation mark, stands
// upright. Stored with red over green on the left and blue on the right
// (three colours, so that no turn or mirror looks like another): a quarter
// turn clockwise puts green top left and red top right, a quarter
// anticlockwise blue along the top, half a turn blue top left and green
// top right.
TEST(ConvertImage, ObeysACameraOrientationMark) {
  std::string dir = testkit::temp_dir("convert-exif");
  ASSERT_TRUE(magick(dir, {"(", "-size", "100x100", "xc:red", "-size", "100x100", "xc:lime", "-append", ")", "-size",
                           "100x200", "xc:blue", "+append", "-quality", "95", "side.jpg"}));
  auto plain = testkit::read_file(dir + "/side.jpg");
  const std::array<int, 3> red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
  struct Case {
    uint8_t orientation;
    std::array<int, 3> top_left, top_right, bottom_left;
  };
  const Case cases[] = {{1, red, blue, green}, {6, green, red, blue}, {8, blue, blue, red}, {3, blue, green, blue}};
  for (const Case& k : cases) {
    // An APP1 block after the start marker: "Exif", a little-endian TIFF
    // header and one entry, tag 0x0112 (orientation), a SHORT.
    std::vector<uint8_t> exif = {'E',  'x', 'i', 'f', 0, 0, 'I', 'I',           42, 0, 8, 0, 0, 0, 1, 0, 0x12,
                                 0x01, 3,   0,   1,   0, 0, 0,   k.orientation, 0,  0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> jpeg;
    jpeg.reserve(plain.size() + exif.size() + 4);
    for (uint8_t b : {0xFF, 0xD8, 0xFF, 0xE1, 0x00}) jpeg.push_back(b);
    jpeg.push_back(static_cast<uint8_t>(exif.size() + 2));
    jpeg.insert(jpeg.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
    testkit::write_file(dir + "/turned.jpg", jpeg);
    auto r = convert_in(dir, {"turned.jpg", "--to", "rgb256", "turned.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto rgb = testkit::read_file(dir + "/turned.raw");
    ASSERT_EQ(rgb.size(), 196608u);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(rgb[(20 * 256 + 20) * 3 + c], k.top_left[c], 8) << int(k.orientation) << " top left " << c;
      EXPECT_NEAR(rgb[(20 * 256 + 236) * 3 + c], k.top_right[c], 8) << int(k.orientation) << " top right " << c;
      EXPECT_NEAR(rgb[(236 * 256 + 20) * 3 + c], k.bottom_left[c], 8) << int(k.orientation) << " bottom left " << c;
    }
  }
}

// A photo as JPEG into twirlix's and phongbump's folders and a 16-bit PNG
// into volblob's and lightbump's, each in two commands: convert --into, then
// run.
TEST(ConvertImage, PicturesRunInTheirProgramsAtOnce) {
  std::string dir = testkit::temp_dir("convert-run");
  ASSERT_TRUE(magick(dir, {"-size", "400x300", "plasma:red-blue", "-seed", "7", "photo.jpg"}));
  ASSERT_TRUE(magick(dir, {"-size", "300x300", "radial-gradient:yellow-navy", "-depth", "16", "deep.png"}));
  struct Case {
    const char *picture, *format, *file, *program;
    std::vector<std::string> options;
    int status;  // the program's own exit status after a normal run
  };
  const Case cases[] = {{"photo.jpg", "rgb256", "texture1.raw", "twirlix", {}, 1},
                        {"deep.png", "indexed256", "texture2.raw", "volblob", {}, 0},
                        {"deep.png", "grey256", "PHONG.MAP", "phongbump", {}, 0},
                        {"deep.png", "brightness", "TEXTURE.RAW", "lightbump", {"--program", "lightbump"}, 0}};
  for (const Case& k : cases) {
    std::string into = std::string("own-") + k.program;
    std::vector<std::string> args = {k.picture, "--to", k.format, k.file, "--into", into};
    args.insert(args.end(), k.options.begin(), k.options.end());
    auto c = convert_in(dir, args);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find(std::string(VGAFX_SOURCE_DIR) + "/vgafx run " + k.program + " --data " + into),
              std::string::npos)
        << c.out;
    // The generated set is there beside the converted file.
    std::string data = testkit::data_set(k.program);
    for (const char* name : {"texture.raw", "texture1.raw", "texture2.raw"}) {
      if (!testkit::file_exists(data + "/" + name) || name == std::string(k.file)) continue;
      if (std::string(k.program) == "volblob") continue;  // its palette is the picture's
      EXPECT_EQ(testkit::read_file(dir + "/" + into + "/" + name), testkit::read_file(data + "/" + name)) << name;
    }
    EXPECT_NE(testkit::read_file(dir + "/" + into + "/" + k.file), testkit::read_file(data + "/" + k.file));
    if (std::string(k.file) == "PHONG.MAP") {
      // The light map holds indices 0..128 into the program's ramp: the
      // picture's yellow (luminance 226 of 255) is index 113.
      auto map = testkit::read_file(dir + "/" + into + "/PHONG.MAP");
      EXPECT_NEAR(*std::max_element(map.begin(), map.end()), 113, 2);
    }
    if (std::string(k.program) == "volblob") {
      // volblob shows entry 0 black whatever it holds: the picture, which has
      // no black, keeps its colours in the other 255.
      auto pal = testkit::read_file(dir + "/" + into + "/texture.pal");
      ASSERT_EQ(pal.size(), 768u);
      EXPECT_EQ(std::vector<uint8_t>(pal.begin(), pal.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
      auto indices = testkit::read_file(dir + "/" + into + "/texture2.raw");
      EXPECT_EQ(std::count(indices.begin(), indices.end(), 0), 0);
    }
    auto r = testkit::run_program(
        testkit::bin(k.program), dir + "/" + into,
        {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", dir + "/cap-" + k.program}});
    EXPECT_EQ(r.status, k.status) << k.program << ": " << r.out << r.err;
    EXPECT_EQ(testkit::frame_files(dir + "/cap-" + k.program).size(), 3u) << k.program;
  }
}

// An existing folder keeps every file it has but the converted one, and is
// given the files of the generated set it lacks, so it runs at once too.
TEST(ConvertImage, IntoAnExistingFolderFillsInWhatItLacks) {
  std::string dir = testkit::temp_dir("convert-existing");
  mkdir((dir + "/mine").c_str(), 0700);
  mkdir((dir + "/empty").c_str(), 0700);
  const std::vector<uint8_t> own(196608, 7);
  testkit::write_file(dir + "/mine/texture.raw", own);
  testkit::write_file(dir + "/mine/notes.txt", {'m', 'y'});
  for (const char* folder : {"mine", "empty"}) {
    auto c = convert_in(dir, {source_picture(), "--to", "rgb256", "texture1.raw", "--into", folder});
    ASSERT_EQ(c.status, 0) << c.err;
    bool lacked = std::string(folder) == "empty";
    EXPECT_EQ(c.out.find("lacked of twirlix's generated set: texture.raw\n") != std::string::npos, lacked) << c.out;
    EXPECT_EQ(testkit::read_file(dir + "/" + folder + "/texture.raw") == own, !lacked) << folder;
    EXPECT_EQ(testkit::read_file(dir + "/" + folder + "/texture1.raw").size(), 196608u) << folder;
    auto r = testkit::run_program(testkit::bin("twirlix"), dir + "/" + folder,
                                  {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "2"}});
    EXPECT_EQ(r.status, 1) << folder << ": " << r.err;  // twirlix ends a normal run with status 1
    EXPECT_EQ(r.err, "") << folder;
  }
  EXPECT_EQ(testkit::read_file(dir + "/mine/notes.txt").size(), 2u);
  auto left = testkit::run_program("/bin/sh", dir, {}, {"-c", "ls -A mine empty | grep -c generated"});
  EXPECT_EQ(left.out, "0\n") << "the generated set's folder stayed";
}

// Ctrl+C at any moment of a conversion into a data folder (a new one, whose
// generated set takes a second or so, and an existing one): the converter
// ends with 0 or 130, leaves no temporary folder, and the folder is there
// whole or not at all.
TEST(ConvertImage, CtrlCLeavesNoTemporaries) {
  std::string dir = testkit::temp_dir("convert-stop");
  ASSERT_TRUE(magick(dir, {"-size", "300x200", "plasma:", "-seed", "5", "photo.png"}));
  mkdir((dir + "/mine").c_str(), 0700);
  testkit::write_file(dir + "/mine/notes.txt", {'m', 'y'});
  int stopped = 0;
  for (const char* folder : {"fresh", "mine"})
    for (int after_ms : {30, 300, 700, 1100}) {
      auto r = testkit::run_program(testkit::bin("convert-image"), dir, {},
                                    {"photo.png", "--to", "indexed32", "texture.raw", "--into", folder}, "", 60, SIGINT,
                                    after_ms);
      EXPECT_TRUE(r.status == 0 || r.status == 130)
          << folder << " at " << after_ms << " ms: " << r.status << " " << r.err;
      stopped += r.status == 130;
      auto left = testkit::run_program(
          "/bin/sh", dir, {}, {"-c", "ls -A . " + std::string(folder) + " 2>/dev/null | grep -E 'tmp-|generated-'"});
      EXPECT_EQ(left.out, "") << folder << " at " << after_ms << " ms left temporaries";
      if (testkit::file_exists(dir + "/" + folder + "/texture.raw")) {
        EXPECT_TRUE(testkit::file_exists(dir + "/" + folder + "/mask.vtx")) << folder << " is half made";
      }
      if (std::string(folder) == "fresh") std::system(("rm -rf '" + dir + "/fresh'").c_str());
    }
  EXPECT_GT(stopped, 0) << "no run was stopped (every one ended before its signal)";
  EXPECT_EQ(testkit::read_file(dir + "/mine/notes.txt").size(), 2u);
}

TEST(ConvertImage, ConvertedHeightPictureRunsInPhongbump) {
  std::string dir = testkit::temp_dir("convert-phong");
  testkit::copy_folder(testkit::data_set("phongbump"), dir);
  auto c = convert({source_picture(), "--to", "brightness", dir + "/TEXTURE.RAW"});
  ASSERT_EQ(c.status, 0) << c.err;
  auto r = testkit::run_program(testkit::bin("phongbump"), dir,
                                {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "5"}, {"VGAFX_CAPTURE", dir + "/cap"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::frame_files(dir + "/cap").size(), 5u);
}

// A smooth gradient in 32 colours: every dither keeps the palette (and its
// size), says how many colours it used, and places the indices differently;
// error diffusion keeps the local average closer to the picture than plain
// mapping does.
TEST(ConvertImage, DitheringChangesTheIndicesNotThePalette) {
  std::string dir = testkit::temp_dir("convert-dither");
  ASSERT_TRUE(magick(dir, {"-size", "256x256", "gradient:rgb(250,200,30)-rgb(30,60,220)", "-rotate", "30", "-gravity",
                           "center", "-crop", "256x256+0+0", "+repage", "ramp.png"}));
  std::map<std::string, std::vector<uint8_t>> indices;
  std::map<std::string, double> block_error;
  std::vector<uint8_t> palette;
  auto reference = [&] {
    auto r = convert_in(dir, {"ramp.png", "--to", "rgb256", "ramp.rgb"});
    EXPECT_EQ(r.status, 0) << r.err;
    return testkit::read_file(dir + "/ramp.rgb");
  }();
  for (const char* mode : {"none", "ordered", "fs"}) {
    std::string out = std::string(mode) + "/t.raw";
    mkdir((dir + "/" + mode).c_str(), 0700);
    auto r = convert_in(dir, {"ramp.png", "--to", "indexed32", out, "--dither", mode});
    ASSERT_EQ(r.status, 0) << mode << ": " << r.err;
    EXPECT_NE(r.out.find(" of 32 colours used"), std::string::npos) << r.out;
    indices[mode] = testkit::read_file(dir + "/" + out);
    auto pal = testkit::read_file(dir + "/" + mode + "/texture.pal");
    ASSERT_EQ(pal.size(), 96u) << mode;
    if (palette.empty()) palette = pal;
    EXPECT_EQ(pal, palette) << mode;
    // The mean colour of each 8 x 8 block against the picture's.
    double error = 0;
    for (int by = 0; by < 256; by += 8)
      for (int bx = 0; bx < 256; bx += 8)
        for (int c = 0; c < 3; ++c) {
          double shown = 0, want = 0;
          for (int y = by; y < by + 8; ++y)
            for (int x = bx; x < bx + 8; ++x) {
              shown += testkit::dac_to_8bit(pal[indices[mode][y * 256 + x] * 3 + c]);
              want += reference[(y * 256 + x) * 3 + c];
            }
          error += std::abs(shown - want) / 64;
        }
    block_error[mode] = error / (32 * 32 * 3);
  }
  EXPECT_NE(indices["none"], indices["ordered"]);
  EXPECT_NE(indices["none"], indices["fs"]);
  EXPECT_NE(indices["ordered"], indices["fs"]);
  EXPECT_LT(block_error["fs"], block_error["none"]);
  // The threshold pattern mixes neighbouring entries where plain mapping
  // shows bands: many more neighbours differ.
  auto changes = [&](const std::vector<uint8_t>& v) {
    long n = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i) n += (i % 256 != 255) && v[i] != v[i + 1];
    return n;
  };
  EXPECT_GT(changes(indices["ordered"]), 4 * changes(indices["none"]));
}

// A picture of many shades of yellow with black and white areas and two
// small patches of their own colour (orange 2.4 % of it, blue 1 %): the 32
// entries are 32 different colours, and each area of one colour has an entry
// of exactly that colour (its 6-bit value rounded, as the adapter shows the
// nearest) which its pixels use.
TEST(ConvertImage, APaletteSpendsItsEntriesOnDistinctColours) {
  std::string dir = testkit::temp_dir("convert-palette");
  ASSERT_TRUE(magick(dir, {"-size",
                           "256x256",
                           "gradient:rgb(255,230,40)-rgb(200,160,0)",
                           "-fill",
                           "black",
                           "-draw",
                           "rectangle 0,0 59,255",
                           "-fill",
                           "white",
                           "-draw",
                           "rectangle 196,0 255,255",
                           "-fill",
                           "rgb(240,120,20)",
                           "-draw",
                           "rectangle 100,100 139,139",
                           "-fill",
                           "rgb(40,80,230)",
                           "-draw",
                           "rectangle 100,200 125,225",
                           "duck.png"}));
  auto r = convert_in(dir, {"duck.png", "--to", "indexed32", "t.raw", "--dither", "none"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto pal = testkit::read_file(dir + "/texture.pal");
  auto indices = testkit::read_file(dir + "/t.raw");
  ASSERT_EQ(pal.size(), 96u);
  ASSERT_EQ(indices.size(), 65536u);
  std::set<std::array<uint8_t, 3>> entries;
  for (int e = 0; e < 32; ++e) entries.insert({pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]});
  EXPECT_EQ(entries.size(), 32u) << "the palette repeats colours";
  auto six = [](int c) { return static_cast<uint8_t>(std::lround(c * 63.0 / 255.0)); };
  struct Area {
    const char* name;
    std::array<int, 3> colour;
    int x, y;  // a pixel inside it
  };
  const Area areas[] = {{"black", {0, 0, 0}, 20, 128},
                        {"white", {255, 255, 255}, 230, 128},
                        {"orange", {240, 120, 20}, 120, 120},
                        {"blue", {40, 80, 230}, 112, 212}};
  for (const Area& a : areas) {
    const std::array<uint8_t, 3> want = {six(a.colour[0]), six(a.colour[1]), six(a.colour[2])};
    EXPECT_TRUE(entries.count(want)) << a.name << " has no entry of its own";
    const int e = indices[a.y * 256 + a.x];
    EXPECT_EQ((std::array<uint8_t, 3>{pal[3 * e], pal[3 * e + 1], pal[3 * e + 2]}), want) << a.name;
  }
}

TEST(ConvertImage, BadInputGivesOneClearLine) {
  std::string dir = testkit::temp_dir("convert-bad");
  testkit::write_file(dir + "/not.png", {'h', 'e', 'l', 'l', 'o'});
  auto good = testkit::read_file(source_picture());
  testkit::write_file(dir + "/cut.png", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  testkit::write_file(dir + "/head.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});
  write_grey16_png(dir + "/chunk.png", 16, 16, 16, "\x01\x9f\nA");  // a critical chunk of no known name
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{dir + "/missing.png", "--to", "rgb256", dir + "/o"}, "cannot open"},
      {{dir + "/pipe.png", "--to", "rgb256", dir + "/o"}, "not a regular file"},
      {{dir + "/not.png", "--to", "rgb256", dir + "/o"}, "is not a picture this converter reads"},
      {{dir + "/cut.png", "--to", "rgb256", dir + "/o"}, "is damaged"},
      {{dir + "/head.jpg", "--to", "rgb256", dir + "/o"}, "is damaged"},
      {{dir + "/chunk.png", "--to", "rgb256", dir + "/o"}, "is damaged"},
      {{source_picture(), "--to", "jpeg", dir + "/o"}, "unknown format 'jpeg'"},
      {{source_picture(), dir + "/o"}, "usage"},
      {{source_picture(), "--to", "indexed32", dir + "/o", "--dither", "random"}, "--dither takes none, ordered or fs"},
      {{source_picture(), "--to", "rgb256", "/nonexistent-folder/o"},
       "cannot write /nonexistent-folder/o: No such file or directory"},
      {{source_picture(), "--to", "brightness", "TEXTURE.RAW", "--into", dir + "/x"},
       "TEXTURE.RAW is read by phongbump or lightbump"},
      {{source_picture(), "--to", "rgb256", "sky.raw", "--into", dir + "/x"},
       "rgb256 makes twirlix texture.raw, twirlix texture1.raw"},
  };
  // A JPEG cut short still converts, saying so in one line.
  ASSERT_TRUE(magick(dir, {"-size", "300x200", "plasma:", "photo.jpg"}));
  auto photo = testkit::read_file(dir + "/photo.jpg");
  testkit::write_file(dir + "/cut.jpg", std::vector<uint8_t>(photo.begin(), photo.begin() + photo.size() / 2));
  auto cut = convert({dir + "/cut.jpg", "--to", "rgb256", dir + "/cut.raw"});
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.err.find("warning: '" + dir + "/cut.jpg' is damaged"), std::string::npos) << cut.err;
  EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
  for (const Case& c : cases) {
    auto r = convert(c.args);
    EXPECT_NE(r.status, 0) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end() - 1, [](char b) { return b >= 0x20 && b < 0x7F; }))
        << "not printable: " << r.err;
  }
  EXPECT_FALSE(testkit::file_exists(dir + "/x")) << "a refused --into left a folder";
}

// Outputs that are the input, or each other, by any name: refused, and the
// input stays as it was.
TEST(ConvertImage, RefusesToOverwriteItsInput) {
  std::string dir = testkit::temp_dir("convert-same");
  auto picture = testkit::read_file(source_picture());
  testkit::write_file(dir + "/same.png", picture);
  testkit::write_file(dir + "/texture.pal", picture);
  ASSERT_EQ(link((dir + "/same.png").c_str(), (dir + "/hard.png").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"same.png", "--to", "rgb256", "same.png"}, "'same.png' is the same file as the input 'same.png'"},
      {{"same.png", "--to", "rgb256", "./same.png"}, "is the same file as the input"},
      {{"same.png", "--to", "rgb256", "hard.png"}, "is the same file as the input"},
      {{"same.png", "--to", "indexed32", "out.raw", "--palette", "./out.raw"},
       "'./out.raw' and 'out.raw' are the same file"},
      {{"texture.pal", "--to", "indexed32", "out.raw"}, "'texture.pal' is the same file as the input"},
  };
  for (const Case& c : cases) {
    auto r = convert_in(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(testkit::read_file(dir + "/same.png"), picture);
    EXPECT_EQ(testkit::read_file(dir + "/texture.pal"), picture);
    EXPECT_FALSE(testkit::file_exists(dir + "/out.raw"));
  }
}

// Pictures whose header claims a size too large are refused from it, before
// decoding, in one line that gives the size the file claims: a 2 MB PNG of
// 16384 x 16384 16-bit pixels, a PNG header of 100000 x 100000, a small
// progressive JPEG patched to 40000 x 40000 (whose decoding would hold every
// coefficient of the whole picture) and a JPEG of 65500 x 65500, too large
// even reduced. A JPEG above the bound is decoded reduced; a large picture
// below the bound converts within 512 MB.
TEST(ConvertImage, LargePicturesStayWithinTheMemoryBound) {
  std::string dir = testkit::temp_dir("convert-bomb");
  write_grey16_png(dir + "/bomb.png", 16384, 16384);
  write_grey16_png(dir + "/wide.png", 100000, 100000, 1);
  ASSERT_TRUE(magick(dir, {"-size", "64x48", "plasma:", "-seed", "3", "-interlace", "JPEG", "small-progressive.jpg"}));
  ASSERT_TRUE(magick(dir, {"-size", "64x48", "plasma:", "-seed", "3", "small.jpg"}));
  testkit::write_file(dir + "/progressive.jpg",
                      with_jpeg_size(testkit::read_file(dir + "/small-progressive.jpg"), 40000, 40000));
  testkit::write_file(dir + "/huge-header.jpg", with_jpeg_size(testkit::read_file(dir + "/small.jpg"), 65500, 65500));
  struct Case {
    const char* file;
    std::string says;
  };
  const Case cases[] = {
      {"bomb.png", "'bomb.png' is 16384 x 16384 pixels; at most 25165824 are read"},
      {"wide.png", "'wide.png' is 100000 x 100000 pixels; at most 25165824 are read"},
      {"progressive.jpg", "'progressive.jpg' is a progressive JPEG of 40000 x 40000 pixels, which takes"},
      {"huge-header.jpg", "'huge-header.jpg' is 65500 x 65500 pixels, too many even at 1/8 of its size"},
  };
  for (const Case& c : cases) {
    auto r = convert_in(dir, {c.file, "--to", "rgb256", "out.raw"});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    auto bomb =
        tool_runs::measure(testkit::bin("convert-image"), {dir + "/" + c.file, "--to", "rgb256", dir + "/out.raw"});
    EXPECT_EQ(bomb.status, 1) << c.file;
    if (tool_runs::memory_is_measurable) {
      EXPECT_LT(bomb.peak_kb, 64 * 1024) << c.file;
    }
  }
  // A photo above the bound is decoded reduced instead.
  ASSERT_TRUE(magick(dir, {"-size", "7000x4000", "gradient:red-blue", "-quality", "80", "huge.jpg"}));
  auto huge = convert_in(dir, {"huge.jpg", "--to", "rgb256", "huge.raw"});
  EXPECT_EQ(huge.status, 0) << huge.err;
  EXPECT_NE(huge.out.find("'huge.jpg' is above 24 megapixels; decoded at 1/2 of its size"), std::string::npos)
      << huge.out;
  auto huge_run =
      tool_runs::measure(testkit::bin("convert-image"), {dir + "/huge.jpg", "--to", "rgb256", dir + "/huge.raw"});
  EXPECT_EQ(huge_run.status, 0);
  if (tool_runs::memory_is_measurable) {
    EXPECT_LT(huge_run.peak_kb, 512 * 1024);
  }
  write_grey16_png(dir + "/large.png", 6000, 4000);
  auto large =
      tool_runs::measure(testkit::bin("convert-image"), {dir + "/large.png", "--to", "indexed256", dir + "/out.raw"});
  EXPECT_EQ(large.status, 0);
  if (tool_runs::memory_is_measurable) {
    EXPECT_LT(large.peak_kb, 512 * 1024);
  }
  EXPECT_EQ(testkit::read_file(dir + "/out.raw").size(), 65536u);
}

}  // namespace

// convert-image: pictures made into the programs' files load and run in the
// programs; bad input gives one clear message and a non-zero exit.
#include <gtest/gtest.h>

#include <algorithm>

#include "testkit.h"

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

testkit::RunResult convert(const std::vector<std::string>& args) {
  return testkit::run_program(testkit::bin("convert-image"), testkit::temp_dir("convert"), {}, args);
}

TEST(ConvertImage, SizesOfEveryFormat) {
  struct Case { const char* format; size_t bytes; size_t palette; };
  const Case cases[] = {{"brightness", 64000, 0}, {"grey256", 65536, 0}, {"indexed32", 65536, 96},
                        {"indexed256", 65536, 768}, {"rgb256", 196608, 0}};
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

TEST(ConvertImage, ConvertedTexturesRunInTwirlix) {
  std::string dir = testkit::temp_dir("convert-twirlix");
  for (const char* name : {"texture.raw", "texture1.raw"})
    ASSERT_EQ(convert({source_picture(), "--to", "rgb256", dir + "/" + name}).status, 0);
  auto r = testkit::run_program(testkit::bin("twirlix"), dir,
                                {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", dir + "/cap"}});
  EXPECT_EQ(r.status, 1) << r.err;  // twirlix ends a normal run with status 1
  EXPECT_EQ(testkit::frame_files(dir + "/cap").size(), 3u);
}

TEST(ConvertImage, BadInputGivesOneClearLine) {
  std::string dir = testkit::temp_dir("convert-bad");
  testkit::write_file(dir + "/not.png", {'h', 'e', 'l', 'l', 'o'});
  struct Case { std::vector<std::string> args; const char* says; };
  const std::vector<Case> cases = {
      {{dir + "/missing.png", "--to", "rgb256", dir + "/o"}, "cannot open"},
      {{dir + "/not.png", "--to", "rgb256", dir + "/o"}, "is not a PNG picture"},
      {{source_picture(), "--to", "jpeg", dir + "/o"}, "unknown format 'jpeg'"},
      {{source_picture(), dir + "/o"}, "usage"},
      {{source_picture(), "--to", "rgb256", "/nonexistent-folder/o"}, "cannot write"},
  };
  for (const Case& c : cases) {
    auto r = convert(c.args);
    EXPECT_NE(r.status, 0) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace

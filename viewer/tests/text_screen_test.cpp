// text_screen_test.cpp - the text screen as the programs' output moves it,
// and reading console fonts.
#include "text_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace viewer {
namespace {

// Feeds bytes to a TextScreen and compares its rows and cursor with the expected ones, then loads
// console fonts from files and checks their glyph bytes. The screen tests go through fed(), which
// starts from a fresh screen, and row(), which drops trailing blanks so that an untouched row
// reads as an empty string. The font tests build their files in a temporary folder that lasts for
// one test. The last test joins the two by drawing a fed screen with a loaded font and counting
// pixels.
std::string row(const TextScreen& s, int r) {
  std::string text;
  for (int c = 0; c < kTextColumns; ++c) text += s.at(r, c);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TextScreen fed(const std::string& bytes) {
  TextScreen s;
  s.feed(bytes.data(), bytes.size());
  return s;
}

// The bytes go to a fresh screen; only probe_row is compared, but the cursor is checked in every
// case.
struct Case {
  const char* what;
  std::string bytes;
  int probe_row;
  std::string expected_row;
  int cursor_row, cursor_column;
};

TEST(TextScreen, ControlCharactersAndEscapes) {
  // Five more than the 80 columns of a row, so the wrap case expects five on row 1 and the cursor
  // at column 5.
  const std::string long_line(85, 'x');
  const Case cases[] = {
      {"plain text", "Initializing", 0, "Initializing", 0, 12},
      {"newline starts the next row", "ab\ncd", 1, "cd", 1, 2},
      {"carriage return overwrites", "abc\rX", 0, "Xbc", 0, 1},
      {"backspace steps back, stops at the edge", "\b\bab\bZ", 0, "aZ", 0, 2},
      {"tab to the next multiple of 8", "a\tb", 0, "a       b", 0, 9},
      {"a full row wraps", long_line, 1, "xxxxx", 1, 5},
      {"clear and home", "old\n\x1b[2J\x1b[Hnew", 0, "new", 0, 3},
      {"the clear leaves no trace below", "old\n\x1b[2J\x1b[Hnew", 1, "", 0, 3},
      {"other sequences are skipped", "a\x1b[1;31mb\x1b[0mc", 0, "abc", 0, 3},
      {"bell and other controls print nothing",
       "a\a\x01"
       "b",
       0, "ab", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen s = fed(c.bytes);
    EXPECT_EQ(row(s, c.probe_row), c.expected_row);
    EXPECT_EQ(s.cursor_row(), c.cursor_row);
    EXPECT_EQ(s.cursor_column(), c.cursor_column);
  }
}

TEST(TextScreen, ScrollsPastTheLastRow) {
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "line " + std::to_string(i) + "\n";
  TextScreen s = fed(lines);
  EXPECT_EQ(row(s, 0), "line 6");
  EXPECT_EQ(row(s, kTextRows - 2), "line 29");
  EXPECT_EQ(row(s, kTextRows - 1), "");
  EXPECT_EQ(s.cursor_row(), kTextRows - 1);
}

// The cuts fall inside both escapes, so the parser has to keep its state between feeds; otherwise
// the J or the H would land on the screen as text.
TEST(TextScreen, ASequenceSplitAcrossWritesStillParses) {
  TextScreen s = fed("old");
  s.feed("\x1b[2", 3);
  s.feed("J\x1b[", 3);
  s.feed("Hnew", 4);
  EXPECT_EQ(row(s, 0), "new");
}

// A new screen counts as changed before any output, and asking clears the mark until the next
// feed.
TEST(TextScreen, TellsWhenItChanged) {
  TextScreen s;
  EXPECT_TRUE(s.take_changed());
  EXPECT_FALSE(s.take_changed());
  s.feed("a", 1);
  EXPECT_TRUE(s.take_changed());
}

// A PSF1 font of 256 glyphs, each glyph g filled with the byte g, written
// (gzip-compressed when gz) into a file of the test's own.
class FontFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it chose over the X's in place.
    char dir[] = "/tmp/vgafx-font-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // The files go first: rmdir removes only an empty folder.
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes, bool gz) {
    std::string path = dir_ + "/" + name;
    files_.push_back(path);
    if (gz) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
      gzclose(f);
    } else {
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // Four header bytes (two of magic, the mode, the bytes per glyph), then the glyphs: 4 + 256 * 16
  // = 4100 bytes at charsize 16 without the table.
  static std::vector<uint8_t> psf1(int charsize, bool unicode_table) {
    std::vector<uint8_t> f = {0x36, 0x04, static_cast<uint8_t>(unicode_table ? 2 : 0), static_cast<uint8_t>(charsize)};
    for (int g = 0; g < 256; ++g) f.insert(f.end(), charsize, static_cast<uint8_t>(g));
    if (unicode_table)
      for (int g = 0; g < 256; ++g) {
        int shown = 255 - g;  // glyph g shows character 255 - g
        // One table entry: the character as two bytes, low byte first, then FF FF to end the
        // glyph's list.
        f.insert(f.end(), {static_cast<uint8_t>(shown), 0, 0xFF, 0xFF});
      }
    return f;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(FontFile, GlyphsInCharacterOrderWithoutATable) {
  ConsoleFont font;
  std::string why;
  ASSERT_TRUE(font.load(write("plain.psf", psf1(16, false), false), &why)) << why;
  EXPECT_EQ(font.glyph('A')[0], 'A');
  EXPECT_EQ(font.glyph('A')[15], 'A');
}

TEST_F(FontFile, TheUnicodeTableMapsCharactersToGlyphs) {
  ConsoleFont font;
  std::string why;
  ASSERT_TRUE(font.load(write("table.psf.gz", psf1(16, true), true), &why)) << why;
  // 'A' is 65, which the table gives to glyph 190, filled with 190; a loader that ignored the
  // table would return 65.
  EXPECT_EQ(font.glyph('A')[0], 255 - 'A');
}

TEST_F(FontFile, RefusesWhatIsNotAnEightBySixteenFont) {
  ConsoleFont font;
  std::string why;
  EXPECT_FALSE(font.load(write("tall.psf", psf1(14, false), false), &why));
  EXPECT_NE(why.find("8 x 16"), std::string::npos) << why;
  std::vector<uint8_t> cut = psf1(16, false);
  // 1000 of 4100 bytes: the data ends inside glyph 62, although the header is still whole.
  cut.resize(1000);
  EXPECT_FALSE(font.load(write("cut.psf", cut, false), &why));
  EXPECT_FALSE(font.load(dir_ + "/missing.psf", &why));
  EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
  EXPECT_FALSE(font.loaded());
}

TEST(ConsoleFontPackage, TheDebianFontDrawsLetters) {
  ConsoleFont font;
  std::string why;
  if (access(kConsoleFontPath, R_OK) != 0) GTEST_SKIP() << "install console-setup-linux";
  ASSERT_TRUE(font.load(kConsoleFontPath, &why)) << why;
  int lit = 0;
  // A glyph row is one byte with a bit per pixel, so the bits set are the pixels lit.
  for (int y = 0; y < kGlyphH; ++y) lit += __builtin_popcount(font.glyph('A')[y]);
  EXPECT_GT(lit, 10);
  for (int y = 0; y < kGlyphH; ++y) EXPECT_EQ(font.glyph(' ')[y], 0);
  // Drawn: the letter in light grey on black.
  TextScreen s = fed("A");
  std::vector<uint32_t> picture(kTextPictureW * kTextPictureH);
  s.draw(font, picture.data());
  int grey = 0;
  // The first character's cell is the picture's top left corner, and its rows lie kTextPictureW
  // pixels apart.
  for (int y = 0; y < kGlyphH; ++y)
    for (int x = 0; x < kGlyphW; ++x) grey += picture[y * kTextPictureW + x] == 0xFFAAAAAAu;
  EXPECT_EQ(grey, lit);
}

}  // namespace
}  // namespace viewer

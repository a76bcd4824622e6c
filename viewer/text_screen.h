// text_screen.h - the 80 x 25 text screen of a PC, fed with what a program
// prints and drawn in an 8 x 16 console font of the VGA kind.
//
//   TextScreen screen;
//   screen.feed(bytes, n);                 // what the program wrote
//   ConsoleFont font;
//   if (font.load(kConsoleFontPath, &why)) screen.draw(font, argb);  // 640 x 400
//
// The screen understands what the programs print: printable characters,
// newline, carriage return, backspace, tab, and the clear-and-home of the
// text screen (ESC [ 2 J, ESC [ H); other escape sequences are skipped. Text
// past the last line scrolls up, as it did on the PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kGlyphW = 8, kGlyphH = 16;
constexpr int kTextPictureW = kTextColumns * kGlyphW, kTextPictureH = kTextRows * kGlyphH;  // 640 x 400

// Debian's console fonts (console-setup-linux): the VGA 8 x 16 font of the
// Latin-1 set.
constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/Lat15-VGA16.psf.gz";

class ConsoleFont {
 public:
  // Reads a PSF (version 1 or 2) font of 8 x 16 glyphs, gzip-compressed or
  // not; false with why when the file is missing or not such a font.
  bool load(const std::string& path, std::string* why);
  bool loaded() const { return loaded_; }
  // The 16 rows of the glyph for a Latin-1 character, one bit a pixel,
  // the leftmost in the top bit.
  const uint8_t* glyph(unsigned char c) const { return glyphs_[glyph_of_[c]]; }

 private:
  bool loaded_ = false;
  uint8_t glyphs_[512][kGlyphH] = {};
  uint16_t glyph_of_[256] = {};
};

class TextScreen {
 public:
  TextScreen() { clear(); }
  void feed(const char* bytes, size_t n);
  void clear();
  // The screen as 640 x 400 ARGB pixels: light grey on black.
  void draw(const ConsoleFont& font, uint32_t* argb) const;
  char at(int row, int column) const { return cells_[row][column]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  // True once after every change, for the window to draw it again.
  bool take_changed();

 private:
  void put(char c);
  void new_line();
  void escape_sequence_ends(char final);

  char cells_[kTextRows][kTextColumns];
  int row_ = 0, column_ = 0;
  enum class State { Text, Escape, Sequence } state_ = State::Text;
  std::string parameters_;
  bool changed_ = true;
};

}  // namespace viewer

// text_screen.cpp - the PC text screen and its console font (text_screen.h).
#include "text_screen.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace viewer {

namespace {

// Keeps a grid of characters that printed bytes are written into, and turns it into pixels with
// the glyphs of a PSF font. feed() is a three-state machine whose state outlives the call, so an
// escape sequence may be split between two calls. Printable bytes go through put() and new_line(),
// which wrap and scroll. load() fills the glyph rows and a table from character to glyph, and
// draw() only looks them up. New bytes and clear() raise a flag that take_changed() hands out
// once.
constexpr uint32_t kForeground = 0xFFAAAAAAu;  // light grey, the text screen's colour 7
constexpr uint32_t kBackground = 0xFF000000u;

// The whole file, gzip or plain (gzread reads both).
bool read_whole(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    *why = "cannot open " + path + " (install console-setup-linux)";
    return false;
  }
  uint8_t buffer[16384];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out->insert(out->end(), buffer, buffer + n);
  // gzread gives 0 at the end of the file and a negative number on an error, so the last n tells
  // the two apart.
  bool ok = n == 0;
  gzclose(f);
  if (!ok) *why = "cannot read " + path;
  return ok;
}

// The top byte is made unsigned before its shift, as it can reach the sign bit of an int: 72 B5 4A
// 86 gives 0x864AB572.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

bool ConsoleFont::load(const std::string& path, std::string* why) {
  std::vector<uint8_t> f;
  if (!read_whole(path, &f, why)) return false;
  // An unknown header leaves these at 0, which the size check below refuses.
  size_t header = 0, count = 0, charsize = 0;
  bool unicode = false, v2 = false;
  if (f.size() >= 4 && f[0] == 0x36 && f[1] == 0x04) {
    header = 4;
    count = (f[2] & 1) ? 512 : 256;
    unicode = (f[2] & 2) != 0;
    charsize = f[3];
  } else if (f.size() >= 32 && le32(&f[0]) == 0x864ab572u) {
    v2 = true;
    header = le32(&f[8]);
    unicode = (le32(&f[12]) & 1) != 0;
    count = le32(&f[16]);
    charsize = le32(&f[20]);
    // The byte count alone is not enough: 8 rows of 16 pixels also take 16 bytes.
    if (le32(&f[24]) != kGlyphH || le32(&f[28]) != kGlyphW) charsize = 0;
  }
  // 512 is the room in glyphs_, and the last test keeps the copy inside the file. The members are
  // untouched so far, so a refused file leaves an earlier font in place.
  if (charsize != kGlyphH || count == 0 || count > 512 || header + count * charsize > f.size()) {
    *why = path + " is not a console font of 8 x 16 glyphs";
    return false;
  }
  for (size_t g = 0; g < count; ++g) std::memcpy(glyphs_[g], &f[header + g * charsize], kGlyphH);
  // Without a table the glyphs are in character order; with one, each
  // glyph lists the characters it shows.
  for (int c = 0; c < 256; ++c) glyph_of_[c] = static_cast<uint16_t>(unicode ? 0 : c % count);
  if (unicode) {
    bool found[256] = {};
    size_t p = header + count * charsize;
    for (size_t g = 0; g < count && p < f.size(); ++g) {
      bool in_sequence = false;
      while (p < f.size()) {
        uint32_t cp;
        if (!v2) {
          if (p + 1 >= f.size()) break;
          cp = f[p] | f[p + 1] << 8;
          p += 2;
          if (cp == 0xFFFF) break;
          // What follows this mark, up to the end of the glyph's list, is sequences of several
          // characters, so none of it maps a single one.
          if (cp == 0xFFFE) {
            in_sequence = true;
            continue;
          }
        } else {
          uint8_t b = f[p++];
          if (b == 0xFF) break;
          if (b == 0xFE) {
            in_sequence = true;
            continue;
          }
          cp = b;  // only the one-byte and two-byte forms matter for Latin-1
          // C3 A9 gives 3 << 6 | 0x29 = 0xE9. Longer forms get a value past Unicode, which the
          // test below drops.
          if ((b & 0xE0) == 0xC0 && p < f.size()) cp = (b & 0x1F) << 6 | (f[p++] & 0x3F);
          else if (b >= 0x80) cp = 0x110000;
          while (p < f.size() && (f[p] & 0xC0) == 0x80) ++p;
        }
        // The first glyph to list a character keeps it; found is needed because 0 is also a real
        // glyph number.
        if (!in_sequence && cp < 256 && !found[cp]) {
          found[cp] = true;
          glyph_of_[cp] = static_cast<uint16_t>(g);
        }
      }
    }
  }
  loaded_ = true;
  return true;
}

void TextScreen::clear() {
  std::memset(cells_, ' ', sizeof cells_);
  row_ = column_ = 0;
  changed_ = true;
}

bool TextScreen::take_changed() {
  bool c = changed_;
  changed_ = false;
  return c;
}

void TextScreen::new_line() {
  column_ = 0;
  if (++row_ < kTextRows) return;
  // The rows lie one after another, so a single move shifts them all up; source and target
  // overlap, hence memmove.
  std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  std::memset(cells_[kTextRows - 1], ' ', kTextColumns);
  row_ = kTextRows - 1;
}

void TextScreen::put(char c) {
  // The wrap waits for the next character: after 80 characters column_ is 80, and a newline then
  // moves down one row, not two.
  if (column_ == kTextColumns) new_line();
  cells_[row_][column_++] = c;
}

void TextScreen::escape_sequence_ends(char final) {
  // The clear leaves the cursor where it is; only H without parameters sends it home.
  if (final == 'J' && parameters_ == "2") {
    std::memset(cells_, ' ', sizeof cells_);
  } else if (final == 'H' && parameters_.empty()) {
    row_ = column_ = 0;
  }
}

void TextScreen::feed(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = bytes[i];
    changed_ = true;
    switch (state_) {
      case State::Escape:
        // A byte other than [ after ESC is swallowed with it.
        state_ = c == '[' ? State::Sequence : State::Text;
        parameters_.clear();
        continue;
      case State::Sequence:
        if (static_cast<unsigned char>(c) >= 0x40 && static_cast<unsigned char>(c) <= 0x7E) {
          escape_sequence_ends(c);
          state_ = State::Text;
        } else if (parameters_.size() < 16) {
          // Past 16 characters the rest is dropped, but the sequence still runs to its final byte.
          parameters_ += c;
        }
        continue;
      case State::Text: break;
    }
    switch (c) {
      case 27: state_ = State::Escape; break;
      case '\n': new_line(); break;
      case '\r': column_ = 0; break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\t':
        // At least one space is written: from column 3 five, from column 8 eight.
        do put(' ');
        while (column_ % 8 != 0 && column_ < kTextColumns);
        break;
      case '\a': break;
      default:
        // The cast keeps Latin-1 characters from 128 up, which are negative where char is signed.
        if (static_cast<unsigned char>(c) >= 32) put(c);
        break;
    }
  }
}

void TextScreen::draw(const ConsoleFont& font, uint32_t* argb) const {
  for (int r = 0; r < kTextRows; ++r)
    for (int gy = 0; gy < kGlyphH; ++gy) {
      uint32_t* out = argb + static_cast<long>(r * kGlyphH + gy) * kTextPictureW;
      for (int col = 0; col < kTextColumns; ++col, out += kGlyphW) {
        // Without a font each row of bits is 0, so the picture is all background.
        uint8_t bits = font.loaded() ? font.glyph(static_cast<unsigned char>(cells_[r][col]))[gy] : 0;
        for (int x = 0; x < kGlyphW; ++x) out[x] = (bits & (0x80 >> x)) ? kForeground : kBackground;
      }
    }
}

}  // namespace viewer

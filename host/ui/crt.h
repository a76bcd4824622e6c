// crt.h - the CRT look of the window: the picture as a VGA monitor showed it.
//
// 200-line modes are double-scanned to 400 lines (480-line modes are shown
// as their 480), each line drawn as a beam that is brightest at its centre,
// so the scanlines show once the window has room for them; a slight
// horizontal softness and a glow around bright pixels; optionally an
// aperture grille of red, green and blue stripes.
//
//   CrtLook crt;
//   crt.render(argb, 320, 200, surface_pixels, pitch, left, top, w, h, mask);
//
// The tables for one picture and window size are built when either changes;
// a frame then costs one filtered, scaled row per picture row and one
// multiply per window pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class CrtLook {
 public:
  // Draws the pic_w x pic_h ARGB picture into the w x h rectangle at
  // (left, top) of a 32-bit surface of pitch_pixels pixels a row.
  void render(const uint32_t* argb, int pic_w, int pic_h, uint32_t* pixels, int pitch_pixels, int left, int top, int w,
              int h, bool aperture_mask);

 private:
  void build_tables(int pic_w, int pic_h, int w, int h, bool aperture_mask);
  void filter_source_row(const uint32_t* source, int pic_w);
  void scale_row(uint32_t* out, int w) const;

  int pic_w_ = 0, pic_h_ = 0, w_ = 0, h_ = 0;
  bool mask_ = false;
  struct ColumnTap {
    int first;        // source column; the second is first + 1
    uint16_t weight;  // 0-256 of the second
  };
  std::vector<ColumnTap> columns_;
  std::vector<int> firsts_;               // columns_[x].first
  std::vector<uint16_t> pair_weights_;    // 8 per window column: 4 lanes each of both weights
  static constexpr int kPad = 4;          // edge pixels repeated for the glow's reach
  std::vector<uint16_t> column_weights_;  // 4 per window column: the second's weight
  std::vector<uint16_t> mask_factors_;    // 4 per window column (b, g, r, a), 0-256
  std::vector<int> row_source_;           // per window row: the picture row
  std::vector<uint16_t> row_beam_;        // per window row: beam brightness 0-256
  std::vector<uint16_t> widened_;         // one picture row, 16 bits a channel, padded
  std::vector<uint32_t> filtered_;        // one picture row, softened, with its glow
  std::vector<uint32_t> scaled_;          // one picture row at window width
};

}  // namespace host

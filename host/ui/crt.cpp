// crt.cpp - the CRT look: scanlines, softness, glow and an aperture grille.
#include "crt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace host {

namespace {

// Between two scanlines the beam falls to this share of its brightness.
constexpr double kGapBrightness = 0.45;
// The glow: a wide blur of the row (weights 1 2 3 4 3 2 1), a quarter of it
// added to the softened row (weights 1 6 1).
constexpr int kGlowShift = 6;  // (sum of 16 weights) / 16 / 4
// The aperture grille keeps a stripe's own colour and dims the other two.
constexpr int kMaskOther = 170;  // of 256

inline uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0) return a;
  uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

// One pixel times factor / 256 (factor up to 256).
inline uint32_t dim(uint32_t p, uint32_t factor) {
  return 0xFF000000u | (((p & 0xFF00FF) * factor >> 8) & 0xFF00FF) | (((p & 0xFF00) * factor >> 8) & 0xFF00);
}

// out = in * factor / 256 for every channel of n pixels: one beam row.
#ifdef __SSE2__
// The window surface is written, never read: streaming stores keep it from
// being fetched into the cache first.
__attribute__((target("avx2"))) void beam_row_avx2(uint32_t* out, const uint32_t* in, int n, uint16_t factor) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i f = _mm256_set1_epi16(static_cast<short>(factor));
  int x = 0;
  for (; x < n && (reinterpret_cast<uintptr_t>(out + x) & 31) != 0; ++x) out[x] = dim(in[x], factor);
  for (; x + 8 <= n; x += 8) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), f), 8);
    __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), f), 8);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha));
  }
  for (; x < n; ++x) out[x] = dim(in[x], factor);
}
#endif

void beam_row(uint32_t* out, const uint32_t* in, int n, uint16_t factor) {
  int x = 0;
#ifdef __SSE2__
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return beam_row_avx2(out, in, n, factor);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
  for (; x + 4 <= n; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), f), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), f), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
  }
#endif
  for (; x < n; ++x) out[x] = dim(in[x], factor);
}

}  // namespace

void CrtLook::build_tables(int pic_w, int pic_h, int w, int h, bool aperture_mask) {
  pic_w_ = pic_w;
  pic_h_ = pic_h;
  w_ = w;
  h_ = h;
  mask_ = aperture_mask;

  // Columns: linear between picture pixels, the ramp squeezed into the middle
  // half of each window pixel's way across, so edges stay soft, not smeared.
  columns_.resize(w);
  for (int x = 0; x < w; ++x) {
    double s = (x + 0.5) * pic_w / w - 0.5;
    int first = static_cast<int>(std::floor(s));
    double f = std::clamp((s - first - 0.5) * 2 + 0.5, 0.0, 1.0);
    if (first < 0) first = 0, f = 0;
    if (first >= pic_w - 1) first = pic_w - 2, f = 1;
    columns_[x] = {first, static_cast<uint16_t>(std::lround(f * 256))};
  }
  // Four 16-bit lanes a window column (b, g, r, a in memory), two columns
  // to spare so that pairs of columns can be read at once.
  column_weights_.assign(static_cast<size_t>(w + 2) * 4, 0);
  firsts_.resize(w);
  pair_weights_.resize(static_cast<size_t>(w) * 8);
  for (int x = 0; x < w; ++x) {
    firsts_[x] = columns_[x].first;
    for (int c = 0; c < 4; ++c) {
      pair_weights_[8 * x + c] = static_cast<uint16_t>(256 - columns_[x].weight);
      pair_weights_[8 * x + 4 + c] = columns_[x].weight;
    }
  }
  mask_factors_.assign(static_cast<size_t>(w + 2) * 4, 256);
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 4; ++c) {
      column_weights_[4 * x + c] = columns_[x].weight;
      // Stripe 0 red, 1 green, 2 blue; lane 2 is red, lane 0 blue.
      if (aperture_mask && c < 3 && (2 - c) != x % 3) mask_factors_[4 * x + c] = kMaskOther;
    }

  // Rows: the raster of 400 (or 480) lines laid over the window's rows.
  int lines = pic_h == 200 ? 400 : pic_h;
  double depth = (1 - kGapBrightness) * std::clamp(static_cast<double>(h) / lines - 1, 0.0, 1.0);
  row_source_.resize(h);
  row_beam_.resize(h);
  for (int y = 0; y < h; ++y) {
    double t = (y + 0.5) * lines / h;
    int line = std::min(static_cast<int>(t), lines - 1);
    double d = std::abs(t - line - 0.5) * 2;  // 0 at the beam's centre, 1 between lines
    row_source_[y] = line * pic_h / lines;
    row_beam_[y] = static_cast<uint16_t>(std::lround(256 * (1 - depth * d * d)));
  }
  widened_.assign(static_cast<size_t>(pic_w + 2 * kPad + 2) * 4, 0);
  filtered_.resize(pic_w + 2);
  scaled_.resize(static_cast<size_t>(w) + 8);
}

// Softens one picture row a little and adds its glow, in 16-bit lanes: the
// row is widened first, its edge pixels repeated kPad times on each side.
void CrtLook::filter_source_row(const uint32_t* source, int pic_w) {
  uint16_t* wide = widened_.data();
  auto widen = [&](int from, int to) {
    for (int x = from; x < to; ++x) {
      uint32_t p = source[std::clamp(x, 0, pic_w - 1)];
      uint16_t* lane = wide + 4 * (x + kPad);
      for (int c = 0; c < 4; ++c) lane[c] = static_cast<uint16_t>(channel(p, 8 * c));
    }
  };
  widen(-kPad, 0);
  int x = 0;
#ifdef __SSE2__
  for (; x + 4 <= pic_w; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    __m128i* lane = reinterpret_cast<__m128i*>(wide + 4 * (x + kPad));
    _mm_storeu_si128(lane, _mm_unpacklo_epi8(p, _mm_setzero_si128()));
    _mm_storeu_si128(lane + 1, _mm_unpackhi_epi8(p, _mm_setzero_si128()));
  }
#endif
  widen(x, pic_w + kPad);
  x = 0;
#ifdef __SSE2__
  auto at = [&](int px, int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + 4 * (px + kPad + k)));
  };
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 2 <= pic_w; x += 2) {
    __m128i c = at(x, 0), l1 = at(x, -1), r1 = at(x, 1);
    __m128i soft = _mm_add_epi16(_mm_add_epi16(l1, r1), _mm_mullo_epi16(c, _mm_set1_epi16(6)));
    __m128i blur =
        _mm_add_epi16(_mm_add_epi16(at(x, -3), at(x, 3)), _mm_slli_epi16(_mm_add_epi16(at(x, -2), at(x, 2)), 1));
    blur = _mm_add_epi16(
        blur, _mm_add_epi16(_mm_mullo_epi16(_mm_add_epi16(l1, r1), _mm_set1_epi16(3)), _mm_slli_epi16(c, 2)));
    __m128i v = _mm_add_epi16(_mm_srli_epi16(soft, 3), _mm_srli_epi16(blur, kGlowShift));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&filtered_[x]), _mm_or_si128(_mm_packus_epi16(v, v), alpha));
  }
#endif
  for (; x < pic_w; ++x) {
    uint32_t v = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      auto at = [&](int k) { return static_cast<uint32_t>(wide[4 * (x + kPad + k) + c]); };
      uint32_t soft = at(-1) + 6 * at(0) + at(1);
      uint32_t blur = at(-3) + at(3) + 2 * (at(-2) + at(2)) + 3 * (at(-1) + at(1)) + 4 * at(0);
      v |= std::min<uint32_t>(255, (soft >> 3) + (blur >> kGlowShift)) << (8 * c);
    }
    filtered_[x] = v;
  }
  filtered_[pic_w] = filtered_[pic_w - 1];
}

#ifdef __SSE2__
// Four window columns at a time. The two picture pixels of a column lie
// side by side, so one 64-bit load fetches both; widened to 16-bit lanes they
// are weighed at once (pair_weights: four lanes of the first's weight, four
// of the second's) and the halves added.
__attribute__((target("avx2"))) int scale_columns_avx2(uint32_t* out, int w, const uint32_t* filtered,
                                                       const int* firsts, const uint16_t* pair_weights,
                                                       const uint16_t* mask, bool masked) {
  const __m256i zero = _mm256_setzero_si256();
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto pair = [&](int x) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(filtered + firsts[x])); };
  auto weights = [&](int x) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair_weights + 8 * x)); };
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    __m256i p =
        _mm256_set_m128i(_mm_unpacklo_epi64(pair(x + 2), pair(x + 3)), _mm_unpacklo_epi64(pair(x), pair(x + 1)));
    __m256i even = _mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), _mm256_set_m128i(weights(x + 2), weights(x)));
    __m256i odd = _mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), _mm256_set_m128i(weights(x + 3), weights(x + 1)));
    even = _mm256_add_epi16(even, _mm256_bsrli_epi128(even, 8));
    odd = _mm256_add_epi16(odd, _mm256_bsrli_epi128(odd, 8));
    __m256i v = _mm256_srli_epi16(_mm256_unpacklo_epi64(even, odd), 8);
    if (masked)
      v = _mm256_srli_epi16(_mm256_mullo_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 4 * x))),
                            8);
    __m256i packed = _mm256_packus_epi16(v, v);
    __m128i four = _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(four, alpha));
  }
  return x;
}
#endif

// The filtered row at window width, through the aperture grille: each window
// column between its two picture columns, then each channel by its stripe.
void CrtLook::scale_row(uint32_t* out, int w) const {
  int x = 0;
#ifdef __SSE2__
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2)
    x = scale_columns_avx2(out, w, filtered_.data(), firsts_.data(), pair_weights_.data(), mask_factors_.data(), mask_);
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(256);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; !has_avx2 && x + 2 <= w; x += 2) {
    const ColumnTap& t0 = columns_[x];
    const ColumnTap& t1 = columns_[x + 1];
    __m128i a = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(filtered_[t0.first])),
                                   _mm_cvtsi32_si128(static_cast<int>(filtered_[t1.first])));
    __m128i b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(filtered_[t0.first + 1])),
                                   _mm_cvtsi32_si128(static_cast<int>(filtered_[t1.first + 1])));
    __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&column_weights_[4 * x]));
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wb)),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
    v = _mm_srli_epi16(v, 8);
    if (mask_)
      v = _mm_srli_epi16(_mm_mullo_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mask_factors_[4 * x]))),
                         8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(v, v), alpha));
  }
#endif
  for (; x < w; ++x) {
    const ColumnTap& t = columns_[x];
    uint32_t p = lerp(filtered_[t.first], filtered_[t.first + 1], t.weight), v = 0xFF000000u;
    for (int c = 0; c < 3; ++c) v |= ((channel(p, 8 * c) * mask_factors_[4 * x + c]) >> 8) << (8 * c);
    out[x] = v;
  }
}

void CrtLook::render(const uint32_t* argb, int pic_w, int pic_h, uint32_t* pixels, int pitch_pixels, int left, int top,
                     int w, int h, bool aperture_mask) {
  if (pic_w < 2 || pic_h < 1 || w < 1 || h < 1) return;
  if (pic_w != pic_w_ || pic_h != pic_h_ || w != w_ || h != h_ || aperture_mask != mask_)
    build_tables(pic_w, pic_h, w, h, aperture_mask);
  int scaled_row = -1;
  for (int y = 0; y < h; ++y) {
    int r = row_source_[y];
    if (r != scaled_row) {
      filter_source_row(argb + static_cast<long>(r) * pic_w, pic_w);
      scale_row(scaled_.data(), w);
      scaled_row = r;
    }
    uint32_t* out = pixels + static_cast<long>(top + y) * pitch_pixels + left;
    beam_row(out, scaled_.data(), w, row_beam_[y]);
  }
#ifdef __SSE2__
  _mm_sfence();
#endif
}

}  // namespace host

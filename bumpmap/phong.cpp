// phong.cpp - phongbump's light map reader and its render kernels (phong.h).
//
// Per pixel: nx = ((h(x-1,y) - h(x+1,y)) >> 1) + 127 and ny likewise down the
// column, both mod 256; u = (x - lx) + nx and v = (y - 1 - ly) + ny as signed
// 16-bit sums; the pixel is light_map[u * 256 + v] when both lie in 0..255 and
// black otherwise. The vector kernels work in 16-bit lanes, so their sums wrap
// exactly as the plain ones do.
#include "phong.h"

#include <cstring>

// SSE2 natively, and in the browser's build with WebAssembly SIMD, which maps it.
#if defined(__x86_64__) || defined(__i386__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "bumpmap.h"

namespace bumpmap {

int read_light_map(uint8_t* light_map, const char* name, const char** reason) {
  std::size_t got = 0;
  return read_data_file(name, light_map, kLightMapBytes, &got, reason);
}

namespace {

void render_phong_scalar(const uint8_t* height_map, const uint8_t* light_map, Target target, int16_t lx, int16_t ly) {
  const uint8_t* __restrict h = height_map;
  const uint8_t* __restrict map = light_map;
  for (int y = kFirstInnerY; y <= kLastInnerY; ++y) {
    uint8_t* __restrict out = target.pixels + y * target.pitch;
    const int16_t ty = static_cast<int16_t>(y - 1 - ly);
    const int row = y * kScreenWidth;
    for (int x = kFirstInnerX; x <= kLastInnerX; ++x) {
      const int p = row + x;
      const uint8_t nx = static_cast<uint8_t>((static_cast<int16_t>(h[p - 1] - h[p + 1]) >> 1) + 127);
      const uint8_t ny =
          static_cast<uint8_t>((static_cast<int16_t>(h[p - kScreenWidth] - h[p + kScreenWidth]) >> 1) + 127);
      const int16_t u = static_cast<int16_t>(static_cast<int16_t>(x - lx) + nx);
      const int16_t v = static_cast<int16_t>(ty + ny);
      // Both in 0..255 exactly when no bit above the low byte is set.
      out[x] = ((u | v) & 0xFF00) == 0 ? map[(u << 8) | v] : 0;
    }
  }
}

// Walks the inner columns in chunks of `width` pixels: the last chunk is moved
// left to end at column 318, overlapping its neighbour (the pixels it redoes
// come out the same). Returns the x of the next chunk, or 0 when done.
inline int next_chunk(int x, int width) {
  if (x + width - 1 == kLastInnerX) return 0;
  x += width;
  return x + width - 1 > kLastInnerX ? kLastInnerX - width + 1 : x;
}

#if defined(__SSE2__)

// Eight pixels at a time: the indices and their bound test in vector lanes,
// the light-map reads one by one.
void render_phong_sse2(const uint8_t* height_map, const uint8_t* light_map, Target target, int16_t lx, int16_t ly) {
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(127);
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  const __m128i high_byte = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const uint8_t* map = light_map;
  for (int y = kFirstInnerY; y <= kLastInnerY; ++y) {
    const uint8_t* above = height_map + (y - 1) * kScreenWidth;
    const uint8_t* row = height_map + y * kScreenWidth;
    const uint8_t* below = height_map + (y + 1) * kScreenWidth;
    uint8_t* out = target.pixels + y * target.pitch;
    const __m128i ty = _mm_set1_epi16(static_cast<int16_t>(y - 1 - ly));
    for (int x = kFirstInnerX; x != 0; x = next_chunk(x, 8)) {
      auto load8 = [&](const uint8_t* at) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
      };
      const __m128i across = _mm_sub_epi16(load8(row + x - 1), load8(row + x + 1));
      const __m128i down = _mm_sub_epi16(load8(above + x), load8(below + x));
      const __m128i nx = _mm_and_si128(_mm_add_epi16(_mm_srai_epi16(across, 1), bias), low_byte);
      const __m128i ny = _mm_and_si128(_mm_add_epi16(_mm_srai_epi16(down, 1), bias), low_byte);
      const __m128i tx = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(x - lx)), lane);
      const __m128i u = _mm_add_epi16(tx, nx);
      const __m128i v = _mm_add_epi16(ty, ny);
      const __m128i inside = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(u, v), high_byte), zero);
      const __m128i index = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(u, 8), v), inside);
      alignas(16) uint16_t at[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
      alignas(16) uint8_t texel[16] = {map[at[0]], map[at[1]], map[at[2]], map[at[3]],
                                       map[at[4]], map[at[5]], map[at[6]], map[at[7]]};
      const __m128i shown =
          _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texel)), _mm_packs_epi16(inside, inside));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), shown);
    }
  }
}

#endif

#if defined(__x86_64__) || defined(__i386__)

// Sixteen pixels at a time, the light map read by 32-bit gathers from the
// aligned word holding each texel (so no read passes the end of the map).
__attribute__((target("avx2"))) inline __m256i gather_texels(const uint8_t* map, __m256i index) {
  const __m256i word =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(map), _mm256_andnot_si256(_mm256_set1_epi32(3), index), 1);
  const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
  return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) inline __m256i load16(const uint8_t* at) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

__attribute__((target("avx2"))) void render_phong_avx2(const uint8_t* height_map, const uint8_t* light_map,
                                                       Target target, int16_t lx, int16_t ly) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bias = _mm256_set1_epi16(127);
  const __m256i low_byte = _mm256_set1_epi16(0x00FF);
  const __m256i high_byte = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const uint8_t* map = light_map;
  for (int y = kFirstInnerY; y <= kLastInnerY; ++y) {
    const uint8_t* above = height_map + (y - 1) * kScreenWidth;
    const uint8_t* row = height_map + y * kScreenWidth;
    const uint8_t* below = height_map + (y + 1) * kScreenWidth;
    uint8_t* out = target.pixels + y * target.pitch;
    const __m256i ty = _mm256_set1_epi16(static_cast<int16_t>(y - 1 - ly));
    for (int x = kFirstInnerX; x != 0; x = next_chunk(x, 16)) {
      const __m256i across = _mm256_sub_epi16(load16(row + x - 1), load16(row + x + 1));
      const __m256i down = _mm256_sub_epi16(load16(above + x), load16(below + x));
      const __m256i nx = _mm256_and_si256(_mm256_add_epi16(_mm256_srai_epi16(across, 1), bias), low_byte);
      const __m256i ny = _mm256_and_si256(_mm256_add_epi16(_mm256_srai_epi16(down, 1), bias), low_byte);
      const __m256i tx = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(x - lx)), lane);
      const __m256i u = _mm256_add_epi16(tx, nx);
      const __m256i v = _mm256_add_epi16(ty, ny);
      const __m256i inside = _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_or_si256(u, v), high_byte), zero);
      const __m256i index = _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi16(u, 8), v), inside);
      const __m256i first = gather_texels(map, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(index)));
      const __m256i second = gather_texels(map, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(index, 1)));
      // packus works within 128-bit halves; the permute puts the words back in order.
      const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
      const __m256i shown = _mm256_and_si256(words, inside);
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(shown, shown), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    }
  }
}

#endif

}  // namespace

void render_phong(const uint8_t* height_map, const uint8_t* light_map, Target target, int16_t lx, int16_t ly,
                  BumpKernel kernel) {
  switch (kernel) {
#if defined(__x86_64__) || defined(__i386__)
    case BumpKernel::avx2: render_phong_avx2(height_map, light_map, target, lx, ly); return;
#endif
#if defined(__SSE2__)
    case BumpKernel::sse2: render_phong_sse2(height_map, light_map, target, lx, ly); return;
#endif
    default: render_phong_scalar(height_map, light_map, target, lx, ly); return;
  }
}

}  // namespace bumpmap

// light.cpp - lightbump's render kernels (light.h).
//
// Per pixel: dx = h(x+1,y) - h(x-1,y), dy = h(x,y+1) - h(x,y-1);
// a = max(0, 128 - |dx - tx|), b = max(0, 128 - |dy - ty|) with tx = x - lx and
// ty = y - 1 - ly, all signed 16-bit; the pixel is (a * b) / 192. The vector
// kernels keep every value in a 16-bit lane, and divide by 192 as
// ((p >> 6) * 21846) >> 16, which is exact for every product up to 128 * 128.
#include "light.h"

// SSE2 natively, and in the browser's build with WebAssembly SIMD, which maps it.
#if defined(__x86_64__) || defined(__i386__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cstdlib>

#include "bumpmap.h"

namespace bumpmap {

namespace {

void render_light_scalar(const uint8_t* height_map, Target target, int16_t lx, int16_t ly) {
  // The picture and the heights never overlap; saying so lets the compiler
  // vectorise the loop.
  const uint8_t* __restrict h = height_map;
  for (int y = kFirstInnerY; y <= kLastInnerY; ++y) {
    uint8_t* __restrict out = target.pixels + y * target.pitch;
    const int16_t ty = static_cast<int16_t>(y - 1 - ly);
    const int row = y * kScreenWidth;
    for (int x = kFirstInnerX; x <= kLastInnerX; ++x) {
      const int p = row + x;
      const int16_t tx = static_cast<int16_t>(x - lx);
      const int16_t dx = static_cast<int16_t>(h[p + 1] - h[p - 1]);
      const int16_t dy = static_cast<int16_t>(h[p + kScreenWidth] - h[p - kScreenWidth]);
      int16_t a = static_cast<int16_t>(128 - std::abs(static_cast<int16_t>(dx - tx)));
      int16_t b = static_cast<int16_t>(128 - std::abs(static_cast<int16_t>(dy - ty)));
      if (a <= 0) a = 0;
      if (b <= 0) b = 0;
      out[x] = static_cast<uint8_t>(static_cast<uint16_t>(a * b) / 192);
    }
  }
}

// See phong.cpp: chunks across the inner columns, the last one overlapping.
inline int next_chunk(int x, int width) {
  if (x + width - 1 == kLastInnerX) return 0;
  x += width;
  return x + width - 1 > kLastInnerX ? kLastInnerX - width + 1 : x;
}

#if defined(__SSE2__)

// max(0, 128 - |d|) in 16-bit lanes; |-32768| stays -32768 as the plain code's
// 16-bit value does, and the result is clamped to 0 either way.
inline __m128i pyramid_side_sse2(__m128i d) {
  const __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
  return _mm_max_epi16(_mm_sub_epi16(_mm_set1_epi16(128), magnitude), _mm_setzero_si128());
}

void render_light_sse2(const uint8_t* height_map, Target target, int16_t lx, int16_t ly) {
  const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i zero = _mm_setzero_si128();
  const __m128i third = _mm_set1_epi16(21846);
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
      const __m128i dx = _mm_sub_epi16(load8(row + x + 1), load8(row + x - 1));
      const __m128i dy = _mm_sub_epi16(load8(below + x), load8(above + x));
      const __m128i tx = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(x - lx)), lane);
      const __m128i a = pyramid_side_sse2(_mm_sub_epi16(dx, tx));
      const __m128i b = pyramid_side_sse2(_mm_sub_epi16(dy, ty));
      const __m128i product = _mm_mullo_epi16(a, b);
      const __m128i pixel = _mm_mulhi_epu16(_mm_srli_epi16(product, 6), third);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(pixel, pixel));
    }
  }
}

#endif

#if defined(__x86_64__) || defined(__i386__)

__attribute__((target("avx2"))) inline __m256i pyramid_side_avx2(__m256i d) {
  return _mm256_max_epi16(_mm256_sub_epi16(_mm256_set1_epi16(128), _mm256_abs_epi16(d)), _mm256_setzero_si256());
}

__attribute__((target("avx2"))) inline __m256i load16(const uint8_t* at) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

__attribute__((target("avx2"))) void render_light_avx2(const uint8_t* height_map, Target target, int16_t lx,
                                                       int16_t ly) {
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i third = _mm256_set1_epi16(21846);
  for (int y = kFirstInnerY; y <= kLastInnerY; ++y) {
    const uint8_t* above = height_map + (y - 1) * kScreenWidth;
    const uint8_t* row = height_map + y * kScreenWidth;
    const uint8_t* below = height_map + (y + 1) * kScreenWidth;
    uint8_t* out = target.pixels + y * target.pitch;
    const __m256i ty = _mm256_set1_epi16(static_cast<int16_t>(y - 1 - ly));
    for (int x = kFirstInnerX; x != 0; x = next_chunk(x, 16)) {
      const __m256i dx = _mm256_sub_epi16(load16(row + x + 1), load16(row + x - 1));
      const __m256i dy = _mm256_sub_epi16(load16(below + x), load16(above + x));
      const __m256i tx = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(x - lx)), lane);
      const __m256i a = pyramid_side_avx2(_mm256_sub_epi16(dx, tx));
      const __m256i b = pyramid_side_avx2(_mm256_sub_epi16(dy, ty));
      const __m256i product = _mm256_mullo_epi16(a, b);
      const __m256i pixel = _mm256_mulhi_epu16(_mm256_srli_epi16(product, 6), third);
      // packus works within 128-bit halves; the permute puts the bytes back in order.
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(pixel, pixel), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    }
  }
}

#endif

}  // namespace

void render_light(const uint8_t* height_map, Target target, int16_t lx, int16_t ly, BumpKernel kernel) {
  switch (kernel) {
#if defined(__x86_64__) || defined(__i386__)
    case BumpKernel::avx2: render_light_avx2(height_map, target, lx, ly); return;
#endif
#if defined(__SSE2__)
    case BumpKernel::sse2: render_light_sse2(height_map, target, lx, ly); return;
#endif
    default: render_light_scalar(height_map, target, lx, ly); return;
  }
}

}  // namespace bumpmap

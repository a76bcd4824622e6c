// twirlix.cpp - tables, texture loading, the frame kernels and the statistics
// of the twin rotozoomer (see twirlix.h for the use).
//
// The frame kernels walk each row with four running sums instead of the eight
// products per pixel: along a row C*x - S*y grows by C, S*x + C*y by S and so
// on, and every sum stays far inside 32 bits (|C|, |S| <= 65536, x < 320,
// y < 200), so the sums are exactly the products the per-pixel rule forms.
#include "twirlix.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "fileio.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TWIRLIX_HAVE_X86 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TWIRLIX_HAVE_WASM_SIMD 1
#endif

namespace twirlix {

void build_trig_tables(State& state) {
  const double pi = 3.14159265359;
  for (int i = 0; i < kAngles; ++i) {
    const double radians = i / 180.0 * pi;
    // The conversion to int truncates toward zero, as the tables are defined.
    state.sin_table[i] = static_cast<int32_t>(std::sin(radians) * 65536.0);
    state.cos_table[i] = static_cast<int32_t>(std::cos(radians) * 65536.0);
  }
}

TextureLoad load_texture(const char* path, uint32_t* texture, long* bytes_read) {
  if (bytes_read) *bytes_read = 0;
  // A FIFO or device is refused before anything waits on it; a folder reads
  // as a file that cannot be read, as it always did.
  std::FILE* file = fileio::open_data_file(path);
  if (!file) {
    if (errno == EISDIR) return TextureLoad::Unreadable;
    return errno == EINVAL ? TextureLoad::NotRegular : TextureLoad::Missing;
  }
  // Pixel by pixel, three bytes at a time; nothing after the last pixel.
  long read = 0;
  for (int i = 0; i < kTextureTexels; ++i) {
    uint8_t rgb[3];
    const size_t got = std::fread(rgb, 1, 3, file);
    read += static_cast<long>(got);
    if (got != 3) break;
    texture[i] = texel_from_bytes(rgb[0], rgb[1], rgb[2]);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (bytes_read) *bytes_read = read;
  if (failed) return TextureLoad::Unreadable;
  return read == kTextureFileBytes ? TextureLoad::Ok : TextureLoad::Short;
}

// One texture of the start, or what went wrong with it.
static StartResult load_one(const std::string& folder, const char* file, uint32_t* texture) {
  StartResult result;
  const std::string path = folder.empty() ? std::string(file) : folder + "/" + file;
  errno = 0;
  result.load = load_texture(path.c_str(), texture, &result.bytes_read);
  result.error = errno;
  if (result.load != TextureLoad::Ok) result.file = file;
  return result;
}

StartResult start(State& state, const std::string& folder) {
  build_trig_tables(state);
  state.angle = 0;
  StartResult result = load_one(folder, kTextureAFile, state.texture_a);
  if (result.load == TextureLoad::Ok) result = load_one(folder, kTextureBFile, state.texture_b);
  return result;
}

// One row of the frame, scalar. The four sums are the pre-shift values of p
// and q of both layers at column x.
static void draw_row_scalar(const State& state, uint32_t* out, int32_t c, int32_t s, int32_t y) {
  const uint32_t* texture_a = state.texture_a;
  const uint32_t* texture_b = state.texture_b;
  int32_t pa = -s * y, qa = c * y;  // first layer: C*x - S*y, S*x + C*y
  int32_t pb = s * y, qb = -c * y;  // second layer: C*x + S*y, S*x - C*y
  const int32_t ns = -s;
  for (int x = 0; x < kFrameWidth; ++x) {
    const int32_t ua = (((pa >> 16) * s) >> 14) & 0xFF;
    const int32_t va = (((qa >> 16) * s) >> 14) & 0xFF;
    const int32_t ub = (((pb >> 16) * ns) >> 15) & 0xFF;
    const int32_t vb = (((qb >> 16) * ns) >> 15) & 0xFF;
    out[x] = blend_texels(texture_a[(va << 8) | ua], texture_b[(vb << 8) | ub]);
    pa += c;
    qa += s;
    pb += c;
    qb += s;
  }
}

void draw_frame_scalar(const State& state, Target target, int angle) {
  const int32_t c = state.cos_table[angle];
  const int32_t s = state.sin_table[angle];
  for (int y = 0; y < kFrameHeight; ++y) draw_row_scalar(state, target.pixels + y * target.pitch, c, s, y);
}

#ifdef TWIRLIX_HAVE_X86
// Eight pixels at a time: the same sums in eight lanes, the products with
// vpmulld, the texel fetches with gathers. 320 is a multiple of 8.
__attribute__((target("avx2"))) static void draw_frame_avx2(const State& state, Target target, int32_t c, int32_t s) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i vc = _mm256_set1_epi32(c);
  const __m256i vs = _mm256_set1_epi32(s);
  const __m256i vns = _mm256_set1_epi32(-s);
  const __m256i step_c = _mm256_set1_epi32(8 * c);
  const __m256i step_s = _mm256_set1_epi32(8 * s);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i half_mask = _mm256_set1_epi32(0x7E7E7E7E);
  const __m256i cx0 = _mm256_mullo_epi32(vc, lane);  // C*x for x = 0..7
  const __m256i sx0 = _mm256_mullo_epi32(vs, lane);  // S*x for x = 0..7
  const int* tex_a = reinterpret_cast<const int*>(state.texture_a);
  const int* tex_b = reinterpret_cast<const int*>(state.texture_b);
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    __m256i pa = _mm256_add_epi32(cx0, _mm256_set1_epi32(-s * y));
    __m256i qa = _mm256_add_epi32(sx0, _mm256_set1_epi32(c * y));
    __m256i pb = _mm256_add_epi32(cx0, _mm256_set1_epi32(s * y));
    __m256i qb = _mm256_add_epi32(sx0, _mm256_set1_epi32(-c * y));
    uint32_t* out = target.pixels + y * target.pitch;
    for (int x = 0; x < kFrameWidth; x += 8) {
      const __m256i ua =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(pa, 16), vs), 14), byte);
      const __m256i va =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(qa, 16), vs), 14), byte);
      const __m256i ub =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(pb, 16), vns), 15), byte);
      const __m256i vb =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(qb, 16), vns), 15), byte);
      const __m256i ia = _mm256_or_si256(_mm256_slli_epi32(va, 8), ua);
      const __m256i ib = _mm256_or_si256(_mm256_slli_epi32(vb, 8), ub);
      const __m256i ta = _mm256_i32gather_epi32(tex_a, ia, 4);
      const __m256i tb = _mm256_i32gather_epi32(tex_b, ib, 4);
      const __m256i blend = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(ta, 1), half_mask),
                                             _mm256_and_si256(_mm256_srli_epi32(tb, 1), half_mask));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), blend);
      pa = _mm256_add_epi32(pa, step_c);
      qa = _mm256_add_epi32(qa, step_s);
      pb = _mm256_add_epi32(pb, step_c);
      qb = _mm256_add_epi32(qb, step_s);
    }
  }
}
#endif

#ifdef TWIRLIX_HAVE_WASM_SIMD
// WebAssembly SIMD, four pixels at a time: the sums and products in four
// lanes as above; WebAssembly has no gather, so the eight texels are
// fetched one by one.
static void draw_frame_wasm_simd(const State& state, Target target, int32_t c, int32_t s) {
  const uint32_t* texture_a = state.texture_a;
  const uint32_t* texture_b = state.texture_b;
  const v128_t lane = wasm_i32x4_make(0, 1, 2, 3);
  const v128_t vs = wasm_i32x4_splat(s);
  const v128_t vns = wasm_i32x4_splat(-s);
  const v128_t step_c = wasm_i32x4_splat(4 * c);
  const v128_t step_s = wasm_i32x4_splat(4 * s);
  const v128_t byte = wasm_i32x4_splat(0xFF);
  const v128_t half_mask = wasm_i32x4_splat(0x7E7E7E7E);
  const v128_t cx0 = wasm_i32x4_mul(wasm_i32x4_splat(c), lane);  // C*x for x = 0..3
  const v128_t sx0 = wasm_i32x4_mul(vs, lane);                   // S*x for x = 0..3
  auto texel_index = [&](v128_t sum, v128_t factor, int shift) {
    return wasm_v128_and(wasm_i32x4_shr(wasm_i32x4_mul(wasm_i32x4_shr(sum, 16), factor), shift), byte);
  };
  auto fetch = [](const uint32_t* texture, v128_t index) {
    return wasm_u32x4_make(texture[wasm_u32x4_extract_lane(index, 0)], texture[wasm_u32x4_extract_lane(index, 1)],
                           texture[wasm_u32x4_extract_lane(index, 2)], texture[wasm_u32x4_extract_lane(index, 3)]);
  };
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    v128_t pa = wasm_i32x4_add(cx0, wasm_i32x4_splat(-s * y));
    v128_t qa = wasm_i32x4_add(sx0, wasm_i32x4_splat(c * y));
    v128_t pb = wasm_i32x4_add(cx0, wasm_i32x4_splat(s * y));
    v128_t qb = wasm_i32x4_add(sx0, wasm_i32x4_splat(-c * y));
    uint32_t* out = target.pixels + y * target.pitch;
    for (int x = 0; x < kFrameWidth; x += 4) {
      const v128_t ia = wasm_v128_or(wasm_i32x4_shl(texel_index(qa, vs, 14), 8), texel_index(pa, vs, 14));
      const v128_t ib = wasm_v128_or(wasm_i32x4_shl(texel_index(qb, vns, 15), 8), texel_index(pb, vns, 15));
      const v128_t ta = fetch(texture_a, ia);
      const v128_t tb = fetch(texture_b, ib);
      const v128_t blend = wasm_i32x4_add(wasm_v128_and(wasm_u32x4_shr(ta, 1), half_mask),
                                          wasm_v128_and(wasm_u32x4_shr(tb, 1), half_mask));
      wasm_v128_store(out + x, blend);
      pa = wasm_i32x4_add(pa, step_c);
      qa = wasm_i32x4_add(qa, step_s);
      pb = wasm_i32x4_add(pb, step_c);
      qb = wasm_i32x4_add(qb, step_s);
    }
  }
}
#endif

bool frame_uses_avx2() {
#ifdef TWIRLIX_HAVE_X86
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Where the sine is 0 (angles 0 and 180) both layers sample texel (0, 0)
// everywhere: one blended colour fills the frame.
static void fill_frame(Target target, uint32_t colour) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) target.pixels[y * target.pitch + x] = colour;
}

void draw_frame(const State& state, Target target, int angle) {
  const int32_t c = state.cos_table[angle];
  const int32_t s = state.sin_table[angle];
  if (s == 0) {
    fill_frame(target, blend_texels(state.texture_a[0], state.texture_b[0]));
    return;
  }
#ifdef TWIRLIX_HAVE_X86
  if (frame_uses_avx2()) {
    draw_frame_avx2(state, target, c, s);
    return;
  }
#endif
#ifdef TWIRLIX_HAVE_WASM_SIMD
  draw_frame_wasm_simd(state, target, c, s);
  return;
#endif
  draw_frame_scalar(state, target, angle);
}

void frame(State& state, Target target) {
  state.angle = (state.angle + 1) % kAngles;
  draw_frame(state, target, state.angle);
}

float frame_rate(int32_t frames, uint32_t elapsed_hundredths) {
  return static_cast<float>(frames / (elapsed_hundredths / 100.0));
}

void print_statistics(std::ostream& out, int32_t frames, uint32_t elapsed_hundredths) {
  out << "frames : " << frames << std::endl;
  out << "fps    :" << frame_rate(frames, elapsed_hundredths) << std::endl;
}

}  // namespace twirlix

// bumpmap.cpp - buffers, palette ramp, sine table, light path, the data-file
// reader, the start and the frame shared by phongbump and lightbump (see
// bumpmap.h).
#include "bumpmap.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include "fileio.h"
#include "light.h"
#include "phong.h"

namespace bumpmap {

void* zeroed_block(std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

bool Buffer::allocate(std::size_t bytes, Allocate allocate) {
  bytes_.reset(static_cast<uint8_t*>(allocate(bytes)));
  size_ = bytes_ ? bytes : 0;
  if (bytes_) std::memset(bytes_.get(), 0, bytes);
  return bytes_ != nullptr;
}

Buffer::Buffer(const Buffer& other) { *this = other; }

Buffer& Buffer::operator=(const Buffer& other) {
  if (this == &other) return *this;
  bytes_.reset();
  size_ = 0;
  if (other.size_ == 0) return *this;
  if (!allocate(other.size_, std::malloc)) throw std::bad_alloc();
  std::memcpy(bytes_.get(), other.bytes_.get(), size_);
  return *this;
}

void set_palette_ramp(uint8_t r0, uint8_t g0, uint8_t b0, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t first,
                      uint8_t last, DacWriter write_entry) {
  if (first > last) return;
  const int32_t n = int32_t(last) - int32_t(first) + 1;
  const int32_t from[3] = {r0, g0, b0};
  const int32_t to[3] = {r1, g1, b1};
  int32_t value[3];
  int32_t step[3];
  for (int c = 0; c < 3; ++c) {
    value[c] = from[c] * 256;
    // The step spans one more than the two ends apart; that is what lets the
    // last entry reach the end colour despite the truncation below.
    step[c] = ((to[c] - from[c] + 1) * 256) / n;
  }
  for (int i = first; i <= last; ++i) {
    write_entry(i, value[0] / 256, value[1] / 256, value[2] / 256);
    for (int c = 0; c < 3; ++c) value[c] += step[c];
  }
}

void build_sine_table(int16_t (&sine_table)[kSineEntries], int amplitude) {
  // pi at the full 64-bit mantissa of the extended format.
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < kSineEntries; ++i) {
    const long double s = std::sin(static_cast<long double>(i) * pi / 128.0L) * amplitude;
    sine_table[i] = static_cast<int16_t>(std::lround(s));
  }
}

LightPosition light_position(const State& state) {
  return {static_cast<int16_t>(state.sine_table[state.path_x] + 160),
          static_cast<int16_t>(state.sine_table[state.path_y] + 100)};
}

void advance_light_path(State& state) {
  state.path_x = static_cast<uint8_t>(state.path_x + 3);
  state.path_y = static_cast<uint8_t>(state.path_y + 2);
}

// The DOS error a failed open would have given.
static int dos_error_of_open(int error) {
  switch (error) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    default: return kDosAccessDenied;  // no permission, a folder, a FIFO or device
  }
}

// The words of the run-time error report for an error number.
static const char* error_reason(int code) {
  switch (code) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "file access denied";
    default: return "disk read error";
  }
}

int read_data_file(const char* name, uint8_t* dst, std::size_t bytes, std::size_t* got, const char** reason) {
  *got = 0;
  // A FIFO or device in place of the file is refused at once rather than
  // waited on; it takes the error of a file that cannot be opened as such.
  std::FILE* file = fileio::open_data_file(name);
  if (file == nullptr) {
    const int open_error = errno;
    const int code = dos_error_of_open(open_error);
    if (reason) *reason = open_error == EINVAL ? "not a regular file" : error_reason(code);
    return code;
  }
  const int fd = fileno(file);
  int status = 0;
  while (*got < bytes) {
    const ssize_t n = ::read(fd, dst + *got, bytes - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = kDiskReadError;
      break;
    }
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  std::fclose(file);
  if (status != 0 && reason) *reason = error_reason(status);
  return status;
}

int read_height_map(uint8_t* height_map, const char* name, const char** reason) {
  std::size_t got = 0;
  const int code = read_data_file(name, height_map, kScreenBytes, &got, reason);
  if (code != 0) return code;
  if (got < static_cast<std::size_t>(kScreenBytes)) {
    if (reason) *reason = error_reason(kDiskReadError);
    return kDiskReadError;
  }
  return 0;
}

BumpKernel best_bump_kernel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return BumpKernel::avx2;
#endif
#if defined(__SSE2__)
  return BumpKernel::sse2;
#else
  return BumpKernel::scalar;
#endif
}

bool bump_kernel_available(BumpKernel kernel) {
  switch (kernel) {
    case BumpKernel::scalar: return true;
#if defined(__SSE2__)
    case BumpKernel::sse2: return true;
#endif
#if defined(__x86_64__) || defined(__i386__)
    case BumpKernel::avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
  }
}

StartResult prepare(State& state, const Setup& setup, Allocate allocate) {
  build_sine_table(state.sine_table, setup.amplitude);
  state.path_x = state.path_y = 0;
  state.shading = setup.shading;
  StartResult result;
  if (!state.output_picture.allocate(kScreenBytes, allocate)) result = {kHeapOverflow, "the output picture"};
  else if (!state.height_map.allocate(kScreenBytes, allocate)) result = {kHeapOverflow, "the height map"};
  else if (setup.shading == Shading::light_map && !state.light_map.allocate(kLightMapBytes, allocate))
    result = {kHeapOverflow, "the light map"};
  return result;
}

// A reader of the unit into a buffer, as a start step.
static StartResult read_into(int (*read)(uint8_t*, const char*, const char**), Buffer& buffer, const char* name) {
  StartResult result;
  result.code = read(buffer.data(), name, &result.reason);
  if (result.code != 0) result.what = name;
  return result;
}

StartResult start(State& state, const Setup& setup, Allocate allocate) {
  StartResult result = prepare(state, setup, allocate);
  if (result.code == 0) result = read_into(read_height_map, state.height_map, setup.height_map_file);
  if (result.code == 0 && setup.shading == Shading::light_map)
    result = read_into(read_light_map, state.light_map, setup.light_map_file);
  return result;
}

void render(const State& state, Target target) {
  const LightPosition light = light_position(state);
  if (state.shading == Shading::light_map)
    render_phong(state.height_map.data(), state.light_map.data(), target, light.x, light.y, state.kernel);
  else render_light(state.height_map.data(), target, light.x, light.y, state.kernel);
}

void frame(State& state, Target target) {
  render(state, target);
  advance_light_path(state);
}

}  // namespace bumpmap

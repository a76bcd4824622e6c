// Encoding speed of the recordings: frames a second that each format takes
// at the window's enlargement (1280 x 960 for a 320 x 200 program), fed with
// 140 real frames of flatblob under a blue-to-white palette and written to
// /dev/null. A live window recording keeps up when these stay above 70.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "flatblob.h"
#include "recording.h"

namespace {

// Renders one short clip of animation and pushes it repeatedly through a recording sink. Each
// benchmark hands encode a format and a size; encode takes the shared clip from frames, opens a
// sink and times one add per iteration. The clip loops while its timestamps keep rising.
constexpr int kFrames = 140;

// Built on the first call and kept for the later benchmarks; encode asks for it before its timed
// loop, so rendering stays out of the figures.
const std::vector<host::RecordFrame>& frames() {
  static std::vector<host::RecordFrame> all = [] {
    std::vector<host::RecordFrame> v(kFrames);
    static uint8_t image[64000];
    auto state = std::make_unique<flatblob::State>();
    flatblob::start(*state);
    for (auto& f : v) {
      flatblob::frame(*state, {image, flatblob::kWidth});
      f.width = 320;
      f.height = 200;
      std::copy(image, image + 64000, f.indices);
      for (int i = 0; i < 256; ++i) {
        // Red and green stay 0 while blue climbs to 254 at index 127; from 128 on blue holds 255
        // and the other two climb, so index 200 gives (144, 144, 255).
        f.palette[i][0] = static_cast<uint8_t>(i < 128 ? 0 : (i - 128) * 2);
        f.palette[i][1] = static_cast<uint8_t>(i < 128 ? 0 : (i - 128) * 2);
        f.palette[i][2] = static_cast<uint8_t>(i < 128 ? i * 2 : 255);
      }
    }
    return v;
  }();
  return all;
}

void encode(benchmark::State& state, host::RecordFormat format, host::RecordSize size) {
  const auto& source = frames();
  std::string why;
  auto sink = host::open_sink(::open("/dev/null", O_WRONLY), format, size, 320, 200, &why);
  if (!sink) {
    state.SkipWithError(why.c_str());
    return;
  }
  long long t = 0;
  size_t i = 0;
  for (auto _ : state) {
    if (!sink->add(source[i], t, &why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    i = (i + 1) % source.size();
    // A step is 14285714 ns; t is not reset when i wraps to 0, so repeats of the clip still get
    // increasing times.
    t += 1000000000LL / 70;
  }
  state.SetItemsProcessed(state.iterations());
  // Runs after the timed loop, so ending the recording is not counted.
  sink->finish(t, &why);
}

void BM_encode_mp4_1280x960(benchmark::State& s) { encode(s, host::RecordFormat::Mp4, host::RecordSize::Default); }
void BM_encode_mkv_1280x960(benchmark::State& s) { encode(s, host::RecordFormat::Mkv, host::RecordSize::Default); }
void BM_encode_webm_1280x960(benchmark::State& s) { encode(s, host::RecordFormat::Webm, host::RecordSize::Default); }
void BM_encode_gif_320x200(benchmark::State& s) { encode(s, host::RecordFormat::Gif, host::RecordSize::Raw); }

}  // namespace

BENCHMARK(BM_encode_mp4_1280x960)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_encode_mkv_1280x960)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_encode_webm_1280x960)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_encode_gif_320x200)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

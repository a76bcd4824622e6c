// instant_replay.cpp - the last 30 seconds the window showed, kept in memory
// and saved as a video only when the user asks (Ctrl+R).
//
//   instant_replay_add_frame(time_ns);               // every frame boundary in a window
//   instant_replay_save("lumaric-....mp4", size);    // encodes on a thread of its own
//   instant_replay_finish(cancel);                   // at exit: waits for a save under way
//
// Each frame is kept as the display held it (indices and palette, or the
// true-colour pixels as red, green, blue bytes, each the step from the pixel
// to its left), its pixels compressed with zstd at its fastest level (a frame
// costs well under a millisecond), in one arena of kArenaBytes filled round
// and round: the oldest frames give way to new ones, and frames more than 30
// seconds older than the newest are dropped. The paletted programs' frames
// take 6-30 kB each, so their 30 seconds at 70 Hz need 12-60 MB; the
// true-colour console's take 60-120 kB, about 250 MB for 30 seconds, which
// the arena's 384 MB hold. While a save runs, the frames kept stay as they
// are (new ones are not added), so the video is exactly the 30 seconds
// before the key; the exit that waits for a save says how far it is.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_createCCtx_advanced: the packer's memory is ours to place
#include <zstd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "display.h"
#include "instant_replay.h"
#include "recording.h"
#include "run.h"
#include "settings.h"

namespace host {

namespace {

constexpr size_t kArenaBytes = 384u << 20;  // the most the replay keeps in memory
constexpr int kMostFrames = 4096;           // 30 s at 70 Hz is 2100
constexpr long long kKeepNs = 30LL * 1000000000LL;

struct Kept {
  long long time_ns;
  size_t offset;  // in the arena
  size_t bytes;   // palette (indexed frames) and the compressed pixels
  int width, height, colours;
  bool true_colour;
};

class ReplayRing {
 public:
  void add(long long time_ns);
  bool save(const std::string& path, RecordSize size, std::string* why);
  void finish(bool cancel);
  bool saving() const { return saving_.load(); }
  void reset() {
    head_ = count_ = 0;
    write_at_ = 0;
  }

 private:
  void drop_oldest() {
    head_ = (head_ + 1) % kMostFrames;
    --count_;
  }
  Kept& at(int i) { return kept_[(head_ + i) % kMostFrames]; }
  void encode(RecordTarget target, RecordSize size, int fd);
  bool unpack(const Kept& k, RecordFrame& frame);

  uint8_t* arena_ = nullptr;
  size_t write_at_ = 0;
  // What packing a frame writes, every frame: shared memory like the arena,
  // so that the timeline's copies of the process do not keep copies of it.
  struct Packing {
    RecordFrame frame;
    uint8_t rgb[sizeof(RecordFrame::pixels) / 4 * 3];  // a true-colour frame as RGB bytes
    uint8_t scratch[ZSTD_COMPRESSBOUND(sizeof(RecordFrame::pixels)) + sizeof(RecordFrame::palette)];
  };
  Packing* packing_ = nullptr;
  ZSTD_CCtx* packer_ = nullptr;
  Kept kept_[kMostFrames];
  int head_ = 0, count_ = 0;
  std::atomic<bool> saving_{false};
  std::atomic<int> encoded_{0}, to_encode_{0};  // the save's progress, in frames
  std::string saving_path_;
  std::atomic<bool> progress_open_{false};  // a progress line without its newline yet
  std::atomic<bool> cancel_{false};         // the run is ending on a signal: stop the save
  std::thread worker_;
};

ReplayRing g_ring;

// Memory shared with the process's copies (its pages untouched cost nothing).
void* shared_memory(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The packer's own allocations, the same way; each block starts with its size.
constexpr size_t kBlockHead = 64;
void* shared_alloc(void*, size_t bytes) {
  auto* block = static_cast<uint8_t*>(shared_memory(bytes + kBlockHead));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kBlockHead;
}
void shared_free(void*, void* p) {
  if (!p) return;
  uint8_t* block = static_cast<uint8_t*>(p) - kBlockHead;
  size_t bytes;
  std::memcpy(&bytes, block, sizeof bytes);
  munmap(block, bytes + kBlockHead);
}

void ReplayRing::add(long long time_ns) {
  if (saving_.load() || g_display.kind == DisplayKind::Text) return;
  if (!arena_) {
    // Allocated once, at the first frame; pages the ring never reaches cost
    // nothing. Shared, so that copies of the process (the timeline's
    // snapshots) do not each keep the pages the ring writes after them.
    arena_ = static_cast<uint8_t*>(shared_memory(kArenaBytes));
    packing_ = static_cast<Packing*>(shared_memory(sizeof(Packing)));
    packer_ = ZSTD_createCCtx_advanced({shared_alloc, shared_free, nullptr});
    if (!arena_ || !packing_ || !packer_) return;
  }
  if (!packer_ || !arena_ || !packing_) return;
  RecordFrame& f = packing_->frame;
  uint8_t* const rgb = packing_->rgb;
  uint8_t* const scratch = packing_->scratch;
  take_record_frame(f);
  Kept k{time_ns, 0, 0, f.width, f.height, f.colours, f.true_colour};
  size_t palette = f.true_colour ? 0 : sizeof f.palette;
  const void* pixels = f.indices;
  size_t raw = static_cast<size_t>(f.width) * f.height;
  if (f.true_colour) {
    // Each channel as the step from the pixel to its left: a third smaller
    // packed for the console's smooth pictures, at no cost in time.
    uint32_t left = 0;
    for (size_t i = 0; i < raw; ++i) {
      if (i % static_cast<size_t>(f.width) == 0) left = 0;
      uint32_t p = f.pixels[i];
      rgb[3 * i] = static_cast<uint8_t>((p >> 16) - (left >> 16));
      rgb[3 * i + 1] = static_cast<uint8_t>((p >> 8) - (left >> 8));
      rgb[3 * i + 2] = static_cast<uint8_t>(p - left);
      left = p;
    }
    pixels = rgb;
    raw *= 3;
  }
  std::memcpy(scratch, f.palette, palette);
  size_t packed = ZSTD_compressCCtx(packer_, scratch + palette, sizeof packing_->scratch - palette, pixels, raw, 1);
  if (ZSTD_isError(packed)) return;
  k.bytes = palette + packed;

  if (write_at_ + k.bytes > kArenaBytes) write_at_ = 0;
  k.offset = write_at_;
  // The frames whose bytes the new one covers give way; so do frames more
  // than 30 seconds older than it.
  while (count_ > 0) {
    const Kept& old = at(0);
    bool overlaps = old.offset < k.offset + k.bytes && k.offset < old.offset + old.bytes;
    if (!overlaps && time_ns - old.time_ns <= kKeepNs && count_ < kMostFrames) break;
    drop_oldest();
  }
  std::memcpy(arena_ + k.offset, scratch, k.bytes);
  write_at_ += k.bytes;
  kept_[(head_ + count_) % kMostFrames] = k;
  ++count_;
}

bool ReplayRing::unpack(const Kept& k, RecordFrame& frame) {
  frame.width = k.width;
  frame.height = k.height;
  frame.colours = k.colours;
  frame.true_colour = k.true_colour;
  const uint8_t* data = arena_ + k.offset;
  size_t palette = k.true_colour ? 0 : sizeof frame.palette;
  std::memcpy(frame.palette, data, palette);
  size_t count = static_cast<size_t>(k.width) * k.height;
  if (!k.true_colour) {
    size_t n = ZSTD_decompress(frame.indices, count, data + palette, k.bytes - palette);
    return !ZSTD_isError(n) && n == count;
  }
  // The RGB bytes are unpacked in place from the end of the pixel array.
  auto* bytes = reinterpret_cast<uint8_t*>(frame.pixels);
  size_t n = ZSTD_decompress(bytes + count, count * 3, data, k.bytes);
  if (ZSTD_isError(n) || n != count * 3) return false;
  uint8_t r = 0, g = 0, b = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i % static_cast<size_t>(k.width) == 0) r = g = b = 0;
    const uint8_t* px = bytes + count + 3 * i;
    r = static_cast<uint8_t>(r + px[0]);
    g = static_cast<uint8_t>(g + px[1]);
    b = static_cast<uint8_t>(b + px[2]);
    frame.pixels[i] = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  }
  return true;
}

void ReplayRing::encode(RecordTarget target, RecordSize size, int fd) {
  const std::string& path = target.name;
  std::string why;
  bool ok = true;
  auto frame = std::make_unique<RecordFrame>();
  // Only frames of the newest frame's display kind: a switch of mode starts the replay afresh.
  const Kept& newest = at(count_ - 1);
  int first = count_ - 1;
  while (first > 0 && at(first - 1).width == newest.width && at(first - 1).true_colour == newest.true_colour) --first;
  std::unique_ptr<FrameSink> sink;
  RecordFormat format;
  record_format_of(path, &format);
  sink = open_sink(fd, format, size, newest.width, newest.height, &why);
  ok = sink != nullptr;
  to_encode_.store(count_ - first);
  long long last = 0, before_last = 0;
  for (int i = first; ok && i < count_; ++i) {
    if (cancel_.load()) {
      why = "the run ended before the replay was saved";
      ok = false;
      break;
    }
    const Kept& k = at(i);
    if (!unpack(k, *frame)) {
      why = "a kept frame is damaged";
      ok = false;
      break;
    }
    ok = sink->add(*frame, k.time_ns, &why);
    encoded_.fetch_add(1);
    before_last = last;
    last = k.time_ns;
  }
  // The last frame is shown as long as the one before it.
  if (ok) ok = sink->finish(last + (count_ - first > 1 ? last - before_last : 1000000000LL / 70), &why);
  sink.reset();
  if (ok) ok = publish_record_target(target, &why);
  if (progress_open_.exchange(false)) std::fputs("\n", stderr);
  if (ok) {
    std::fprintf(stderr, "vgafx: saved the replay %s\n", escaped(path).c_str());
  } else {
    discard_record_target(target);
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
  }
  count_ = 0;  // the replay starts afresh after a save
  write_at_ = 0;
  saving_.store(false);
}

bool ReplayRing::save(const std::string& path, RecordSize size, std::string* why) {
  if (saving_.load()) {
    *why = "a replay is still being saved";
    return false;
  }
  if (count_ == 0) {
    *why = "no frame has been shown yet";
    return false;
  }
  if (worker_.joinable()) worker_.join();
  RecordTarget target;
  int fd = open_record_target(path, /*fresh=*/true, &target, why);
  if (fd < 0) return false;
  saving_.store(true);
  encoded_.store(0);
  to_encode_.store(count_);
  saving_path_ = path;
  worker_ = std::thread(&ReplayRing::encode, this, std::move(target), size, fd);
  return true;
}

void ReplayRing::finish(bool cancel) {
  if (cancel) cancel_.store(true);
  if (!worker_.joinable()) return;
  // The run has ended and waits for the save: say how far it is, on one line
  // rewritten in a terminal, else a line every few seconds.
  bool terminal = isatty(STDERR_FILENO);
  int said = -1;
  for (int tick = 0; !cancel && saving_.load(); ++tick) {
    if (tick > 0 && (terminal || tick % 12 == 0)) {
      int total = std::max(1, to_encode_.load());
      int percent = std::min(99, encoded_.load() * 100 / total);
      if (percent != said) {
        std::fprintf(stderr, "%svgafx: finishing the replay %s: %d%% (%d of %d frames)%s", terminal ? "\r" : "",
                     escaped(saving_path_).c_str(), percent, encoded_.load(), total, terminal ? "" : "\n");
        if (terminal) progress_open_.store(true);
      }
      said = percent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  worker_.join();
  if (progress_open_.exchange(false)) std::fputs("\n", stderr);
}

}  // namespace

namespace {
int g_keep = -1;  // -1: as the settings say (VGAFX_INSTANT_REPLAY)
}

void instant_replay_add_frame(long long time_ns) {
  if (g_keep < 0) g_keep = settings().instant_replay ? 1 : 0;
  if (g_keep) g_ring.add(time_ns);
}

void instant_replay_keep(bool keep) { g_keep = keep ? 1 : 0; }

bool instant_replay_save(const std::string& path, RecordSize size, std::string* why) {
  return g_ring.save(path, size, why);
}

bool instant_replay_saving() { return g_ring.saving(); }

void instant_replay_finish(bool cancel) { g_ring.finish(cancel); }

void instant_replay_reset() { g_ring.reset(); }

}  // namespace host

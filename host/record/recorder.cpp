// recorder.cpp - the recordings of a run: the recorder front that
// VGAFX_RECORD and F9 use, the frame every recording takes from the display
// (the instant replay's too), the picture sizes, and the animated GIF.
//
//   Recorder* r = recorder_open("run.mp4", RecordSize::Default, /*threaded=*/false, /*fresh=*/false, &why);
//   recorder_add_frame(r, time_ns, &why);     // at every frame boundary
//   recorder_close(r, end_ns, &why);          // false: the file was removed
//
// The format follows the file's ending (.gif, .mp4, .mkv, .webm; see
// video.cpp for the videos). Headless, frames are encoded on the program's
// thread, so a slow encoder makes the program wait and no frame is lost. In a
// window they go through a queue to a thread of their own, so the program
// keeps its pace; the queue is deep enough for a short stall and
// recorder_behind() says when it is filling up. A failed write stops the
// recording; the caller names the file and the reason and the file is
// removed (when it is a regular file), so no corrupt file is left as done.
//
// The GIF: each frame is shown for the time until the next one, in GIF's
// hundredths of a second. Viewers honour no delay under 2/100 s, so a frame
// that would be shown shorter is merged into the next (the later picture
// wins) and the GIF plays in real time. Paletted displays keep their exact
// palettes: the first frame's palette is the global colour map, later frames
// with another palette carry a local one, and a frame with the palette of the
// one before is stored as the rectangle that changed. True-colour frames get
// a palette of their own by median cut over a 15-bit histogram and a 4 x 4
// ordered dither, which keeps smooth gradients free of banding.
#include <dlfcn.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "display.h"
#include "recorder.h"
#include "recording.h"

namespace host {

namespace {

// --- true-colour quantisation ---------------------------------------------------

struct Box {
  int lo[3], hi[3];  // inclusive 5-bit bounds
  long long count;
};

uint32_t g_histogram[32768];
uint16_t g_inverse[32768];
uint32_t g_inverse_stamp[32768];
uint32_t g_stamp = 0;

int bin_of(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

void shrink(Box& box) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  long long count = 0;
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        uint32_t n = g_histogram[bin_of(r, g, b)];
        if (!n) continue;
        count += n;
        int c[3] = {r, g, b};
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], c[k]);
          hi[k] = std::max(hi[k], c[k]);
        }
      }
  box.count = count;
  if (count) {
    std::memcpy(box.lo, lo, sizeof lo);
    std::memcpy(box.hi, hi, sizeof hi);
  }
}

int build_palette(const uint32_t* pixels, GifColorType* palette) {
  std::memset(g_histogram, 0, sizeof g_histogram);
  for (int i = 0; i < 64000; ++i) {
    uint32_t p = pixels[i];
    ++g_histogram[bin_of((p >> 19) & 31, (p >> 11) & 31, (p >> 3) & 31)];
  }
  static Box boxes[256];
  int n = 1;
  boxes[0] = Box{{0, 0, 0}, {31, 31, 31}, 0};
  shrink(boxes[0]);
  while (n < 256) {
    // Split the box with the most pixels times its longest side.
    int best = -1;
    long long best_score = 0;
    int axis = 0;
    for (int i = 0; i < n; ++i) {
      int a = 0;
      for (int k = 1; k < 3; ++k)
        if (boxes[i].hi[k] - boxes[i].lo[k] > boxes[i].hi[a] - boxes[i].lo[a]) a = k;
      long long side = boxes[i].hi[a] - boxes[i].lo[a];
      long long score = side * boxes[i].count;
      if (side > 0 && score > best_score) {
        best_score = score;
        best = i;
        axis = a;
      }
    }
    if (best < 0) break;
    Box& box = boxes[best];
    // Median along the axis, from the box's histogram projected on it.
    long long marginal[32] = {};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
      for (int g = box.lo[1]; g <= box.hi[1]; ++g)
        for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
          int c[3] = {r, g, b};
          marginal[c[axis]] += g_histogram[bin_of(r, g, b)];
        }
    long long half = box.count / 2, seen = 0;
    int cut = box.lo[axis];
    for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
      seen += marginal[v];
      cut = v;
      if (seen >= half) break;
    }
    Box upper = box;
    box.hi[axis] = cut;
    upper.lo[axis] = cut + 1;
    shrink(box);
    shrink(upper);
    boxes[n++] = upper;
  }
  for (int i = 0; i < 256; ++i) palette[i] = GifColorType{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    long long sum[3] = {0, 0, 0}, count = 0;
    for (int r = boxes[i].lo[0]; r <= boxes[i].hi[0]; ++r)
      for (int g = boxes[i].lo[1]; g <= boxes[i].hi[1]; ++g)
        for (int b = boxes[i].lo[2]; b <= boxes[i].hi[2]; ++b) {
          uint32_t h = g_histogram[bin_of(r, g, b)];
          sum[0] += h * (r * 8 + 4);
          sum[1] += h * (g * 8 + 4);
          sum[2] += h * (b * 8 + 4);
          count += h;
        }
    if (count) {
      palette[i].Red = static_cast<GifByteType>(sum[0] / count);
      palette[i].Green = static_cast<GifByteType>(sum[1] / count);
      palette[i].Blue = static_cast<GifByteType>(sum[2] / count);
    }
  }
  return n;
}

uint8_t nearest(const GifColorType* palette, int n, int bin) {
  if (g_inverse_stamp[bin] == g_stamp) return static_cast<uint8_t>(g_inverse[bin]);
  int r = ((bin >> 10) & 31) * 8 + 4, g = ((bin >> 5) & 31) * 8 + 4, b = (bin & 31) * 8 + 4;
  int best = 0;
  long best_d = 1L << 40;
  for (int i = 0; i < n; ++i) {
    long dr = palette[i].Red - r, dg = palette[i].Green - g, db = palette[i].Blue - b;
    long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  g_inverse[bin] = static_cast<uint16_t>(best);
  g_inverse_stamp[bin] = g_stamp;
  return static_cast<uint8_t>(best);
}

void quantise(const uint32_t* pixels, uint8_t* indices, GifColorType* palette) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  int n = build_palette(pixels, palette);
  ++g_stamp;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t p = pixels[y * 320 + x];
      int offset = kBayer[y & 3][x & 3] - 8;  // -8..7
      int c[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
      for (int& v : c) v = std::clamp(v + offset, 0, 255) >> 3;
      indices[y * 320 + x] = nearest(palette, n, bin_of(c[0], c[1], c[2]));
    }
}

// --- the GIF ----------------------------------------------------------------------

class GifSink final : public FrameSink {
 public:
  ~GifSink() override { release(); }
  bool open(int fd, RecordSize size, int w, int h, std::string* why);
  void loop_clip() { loop_clip_ = true; }
  bool add(const RecordFrame& frame, long long time_ns, std::string* why) override;
  bool finish(long long end_ns, std::string* why) override;

 private:
  static int write_out(GifFileType* gif, const GifByteType* data, int size);
  bool check(int rc, std::string* why);
  bool write_header(std::string* why);
  // forced_delay >= 0: the frame's delay in hundredths, whatever its time.
  bool write_pending(long long until_ns, std::string* why, long long forced_delay = -1);
  void release();

  std::FILE* file_ = nullptr;
  int write_errno_ = 0;
  GifFileType* gif_ = nullptr;
  bool started_ = false;  // screen descriptor written
  int source_w_ = 0, source_h_ = 0;
  int colours_ = 256;
  Enlargement map_;
  bool have_pending_ = false;
  long long pending_time_ = 0;
  long long shown_until_cs_ = 0;
  bool loop_clip_ = false;
  long long frames_written_ = 0, last_delay_ = 0;
  long long origin_ns_ = 0;
  bool have_origin_ = false;
  std::vector<uint8_t> source_;  // the true-colour frame's indices at its own size
  std::vector<uint8_t> pending_;
  GifColorType pending_palette_[256] = {};
  GifColorType global_palette_[256] = {};
  bool have_written_ = false;  // the last frame written, which the next one builds on
  std::vector<uint8_t> written_;
  GifColorType written_palette_[256] = {};
};

int GifSink::write_out(GifFileType* gif, const GifByteType* data, int size) {
  auto* self = static_cast<GifSink*>(gif->UserData);
  if (self->write_errno_) return 0;
  size_t n = std::fwrite(data, 1, static_cast<size_t>(size), self->file_);
  if (n != static_cast<size_t>(size)) self->write_errno_ = errno ? errno : EIO;
  return static_cast<int>(n);
}

bool GifSink::check(int rc, std::string* why) {
  if (rc != GIF_ERROR && !write_errno_) return true;
  if (why) *why = write_errno_ ? std::strerror(write_errno_) : GifErrorString(gif_->Error);
  return false;
}

bool GifSink::open(int fd, RecordSize size, int w, int h, std::string* why) {
  int ow = 0, oh = 0;
  record_picture_size(RecordFormat::Gif, size, w, h, &ow, &oh);
  map_.build(w, h, ow, oh);
  source_w_ = w;
  source_h_ = h;
  source_.assign(static_cast<size_t>(w) * h, 0);
  pending_.assign(static_cast<size_t>(ow) * oh, 0);
  written_.assign(static_cast<size_t>(ow) * oh, 0);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    if (why) *why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  int error = 0;
  gif_ = EGifOpen(this, write_out, &error);
  if (!gif_) {
    if (why) *why = GifErrorString(error);
    return false;
  }
  EGifSetGifVersion(gif_, true);
  return true;
}

bool GifSink::write_header(std::string* why) {
  std::memcpy(global_palette_, pending_palette_, sizeof global_palette_);
  ColorMapObject* map = GifMakeMapObject(colours_, global_palette_);
  int rc = EGifPutScreenDesc(gif_, map_.out_w, map_.out_h, 8, 0, map);
  GifFreeMapObject(map);
  if (!check(rc, why)) return false;
  // Loop for ever.
  unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  unsigned char loop[] = {1, 0, 0};
  if (!check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE), why) ||
      !check(EGifPutExtensionBlock(gif_, sizeof app, app), why) ||
      !check(EGifPutExtensionBlock(gif_, sizeof loop, loop), why) || !check(EGifPutExtensionTrailer(gif_), why))
    return false;
  started_ = true;
  return true;
}

bool GifSink::write_pending(long long until_ns, std::string* why, long long forced_delay) {
  if (!have_pending_) return true;
  if (!started_ && !write_header(why)) return false;
  long long end_cs = (until_ns - origin_ns_ + 5000000) / 10000000;
  long long delay = forced_delay >= 0 ? forced_delay : std::clamp(end_cs - shown_until_cs_, 2LL, 65535LL);
  shown_until_cs_ += delay;
  last_delay_ = delay;
  ++frames_written_;
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.DelayTime = static_cast<int>(delay);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  size_t len = EGifGCBToExtension(&gcb, ext);
  if (!check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext), why)) return false;
  // A frame with the palette of the frame before it is written as the
  // rectangle that changed, over the frame before (which stays).
  const int width = map_.out_w, height = map_.out_h;
  int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
  size_t palette_bytes = sizeof(GifColorType) * static_cast<size_t>(colours_);
  bool same_palette = have_written_ && std::memcmp(pending_palette_, written_palette_, palette_bytes) == 0;
  if (same_palette) {
    x0 = width;
    y0 = height;
    x1 = -1;
    y1 = -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* a = pending_.data() + y * width;
      const uint8_t* b = written_.data() + y * width;
      if (std::memcmp(a, b, width) == 0) continue;
      y0 = std::min(y0, y);
      y1 = y;
      for (int x = 0; x < width; ++x)
        if (a[x] != b[x]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one pixel carries the delay
  }
  bool global = std::memcmp(pending_palette_, global_palette_, palette_bytes) == 0;
  ColorMapObject* local = global ? nullptr : GifMakeMapObject(colours_, pending_palette_);
  // giflib keeps the last local map and drops (without freeing) it when a
  // frame without one follows: free it here.
  if (!local && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  int w = x1 - x0 + 1;
  int rc = EGifPutImageDesc(gif_, x0, y0, w, y1 - y0 + 1, false, local);
  if (local) GifFreeMapObject(local);
  if (!check(rc, why)) return false;
  for (int y = y0; y <= y1; ++y)
    if (!check(EGifPutLine(gif_, pending_.data() + y * width + x0, w), why)) return false;
  std::swap(written_, pending_);
  std::memcpy(written_palette_, pending_palette_, sizeof written_palette_);
  have_written_ = true;
  have_pending_ = false;
  return true;
}

bool GifSink::add(const RecordFrame& frame, long long time_ns, std::string* why) {
  if (!have_origin_) {
    origin_ns_ = time_ns;
    have_origin_ = true;
    colours_ = frame.colours;
  }
  // The pending frame would be shown shorter than 2/100 s: the new picture
  // takes its place (and its start); otherwise it is written now.
  long long at_cs = (time_ns - origin_ns_ + 5000000) / 10000000;
  if (have_pending_ && at_cs - shown_until_cs_ >= 2 && !write_pending(time_ns, why)) return false;
  const uint8_t* indices = frame.indices;
  if (frame.true_colour) {
    // The quantiser's tables are shared by every recording.
    static std::mutex quantiser;
    std::lock_guard<std::mutex> hold(quantiser);
    quantise(frame.pixels, source_.data(), pending_palette_);
    indices = source_.data();
  } else {
    for (int i = 0; i < 256; ++i)
      pending_palette_[i] = GifColorType{frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
  }
  for (int y = 0; y < map_.out_h; ++y) {
    const uint8_t* in = indices + map_.row[y] * source_w_;
    uint8_t* out = pending_.data() + y * map_.out_w;
    if (map_.out_w == source_w_) std::memcpy(out, in, source_w_);
    else
      for (int x = 0; x < map_.out_w; ++x) out[x] = in[map_.column[x]];
  }
  pending_time_ = time_ns;
  have_pending_ = true;
  return true;
}

bool GifSink::finish(long long end_ns, std::string* why) {
  long long until = end_ns > pending_time_ ? end_ns : pending_time_ + 20000000;
  if (!write_pending(until, why, loop_clip_ && frames_written_ >= 1 ? last_delay_ : -1)) return false;
  if (!started_) {
    // A run without frames still leaves a valid one-pixel GIF behind.
    GifColorType black[2] = {{0, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, black);
    int rc = EGifPutScreenDesc(gif_, 1, 1, 1, 0, map);
    GifFreeMapObject(map);
    GifPixelType zero = 0;
    if (!check(rc, why) || !check(EGifPutImageDesc(gif_, 0, 0, 1, 1, false, nullptr), why) ||
        !check(EGifPutLine(gif_, &zero, 1), why))
      return false;
  }
  int error = 0;
  int rc = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (rc == GIF_ERROR || write_errno_) {
    if (why) *why = write_errno_ ? std::strerror(write_errno_) : GifErrorString(error);
    return false;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  bool flushed = std::fflush(file) == 0;
  if (!flushed) write_errno_ = errno;
  if (flushed && fsync(fileno(file)) != 0 && errno != EINVAL) {
    write_errno_ = errno;
    flushed = false;
  }
  if (std::fclose(file) != 0 && flushed) {
    write_errno_ = errno;
    flushed = false;
  }
  if (!flushed && why) *why = std::strerror(write_errno_);
  return flushed;
}

void GifSink::release() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
  }
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// --- the queue between the program and a recording thread ------------------------

constexpr int kQueueFrames = 24;  // about a third of a second at 70 Hz
constexpr int kBehindFrames = 8;  // waiting frames that count as falling behind

}  // namespace

struct Recorder {
  ~Recorder() {
    if (fd >= 0) ::close(fd);
  }
  RecordTarget target;
  int fd = -1;  // the file, until a sink takes it over
  RecordFormat format = RecordFormat::Gif;
  RecordSize size = RecordSize::Default;
  bool loop_clip = false;           // recorder_loop_clip
  std::unique_ptr<FrameSink> sink;  // opened at the first frame, when the size is known
  int width = 0, height = 0;
  bool failed = false;
  std::string why;
  std::unique_ptr<RecordFrame> frame;  // the frame being taken (unthreaded)

  // Threaded: a ring of frames and their times between the program and the encoder.
  bool threaded = false;
  std::vector<RecordFrame> slots;
  long long times[kQueueFrames] = {};
  int head = 0, count = 0;
  bool closing = false;
  std::mutex lock;
  std::condition_variable changed;
  std::thread worker;
};

namespace {

void encode_queued(Recorder* r) {
  std::unique_lock<std::mutex> hold(r->lock);
  for (;;) {
    r->changed.wait(hold, [r] { return r->count > 0 || r->closing; });
    if (r->count == 0) return;
    RecordFrame& frame = r->slots[r->head];
    long long t = r->times[r->head];
    bool failed = r->failed;
    hold.unlock();
    std::string why;
    bool ok = failed || r->sink->add(frame, t, &why);
    hold.lock();
    if (!ok) {
      r->failed = true;
      r->why = why;
    }
    r->head = (r->head + 1) % kQueueFrames;
    --r->count;
    r->changed.notify_all();
  }
}

bool open_sink_for(Recorder* r, int w, int h, std::string* why) {
  int fd = r->fd;
  r->fd = -1;
  r->sink = r->format == RecordFormat::Gif ? open_gif_sink(fd, r->size, w, h, why, r->loop_clip)
                                           : open_sink(fd, r->format, r->size, w, h, why);
  if (!r->sink) return false;
  r->width = w;
  r->height = h;
  if (r->threaded) {
    r->slots.resize(kQueueFrames);
    r->worker = std::thread(encode_queued, r);
  } else {
    r->frame = std::make_unique<RecordFrame>();
  }
  return true;
}

}  // namespace

// --- formats and sizes ----------------------------------------------------------------

void record_picture_size(RecordFormat format, RecordSize size, int w, int h, int* out_w, int* out_h) {
  // By default videos are enlarged and GIFs keep their size; 4:3 enlarges a
  // 320 x 200 GIF to 640 x 480 (GIFs stay small) and a video to 1280 x 960.
  // A 640 x 480 picture is doubled for MP4 and WebM, whose colours are
  // stored at half the resolution: a one-pixel line of a colour of its own
  // would come out grey. The lossless MKV keeps it as it is.
  bool enlarge = size == RecordSize::FourThree || (size == RecordSize::Default && format != RecordFormat::Gif);
  *out_w = w;
  *out_h = h;
  if (!enlarge) return;
  if (w * 3 == h * 4) {
    if (format == RecordFormat::Mp4 || format == RecordFormat::Webm) {
      *out_w = w * 2;
      *out_h = h * 2;
    }
    return;
  }
  int times = format == RecordFormat::Gif ? 2 : 4;
  *out_w = w * times;
  *out_h = w * times * 3 / 4;
}

namespace {

using VideoSinkOpener = FrameSink* (*)(int, RecordFormat, int, int, int, int, std::string*);

// The video library beside the program's own file (build/bin), else
// wherever the loader finds it; loaded once.
VideoSinkOpener video_library(std::string* why) {
  static std::mutex loading;
  static VideoSinkOpener opener = nullptr;
  static std::string failure;
  std::lock_guard<std::mutex> hold(loading);
  if (opener) return opener;
  if (failure.empty()) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string beside = "vgafx-video.so";
    if (n > 0) {
      std::string exe(self, static_cast<size_t>(n));
      beside = exe.substr(0, exe.rfind('/') + 1) + beside;
    }
    void* library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("vgafx-video.so", RTLD_NOW | RTLD_LOCAL);
    if (library) opener = reinterpret_cast<VideoSinkOpener>(dlsym(library, "vgafx_video_sink"));
    if (!opener) {
      const char* reason = dlerror();
      failure = std::string("the video library cannot be loaded: ") + (reason ? reason : beside);
    }
  }
  if (!opener) *why = failure;
  return opener;
}

}  // namespace

std::unique_ptr<FrameSink> open_video_sink(int fd, RecordFormat format, RecordSize size, int w, int h,
                                           std::string* why) {
  std::string reason;
  VideoSinkOpener open = video_library(&reason);
  if (!open) {
    ::close(fd);
    if (why) *why = reason;
    return nullptr;
  }
  int ow = 0, oh = 0;
  record_picture_size(format, size, w, h, &ow, &oh);
  return std::unique_ptr<FrameSink>(open(fd, format, w, h, ow, oh, why));
}

namespace {

// The file a name stands for: symbolic links followed (a relative link from
// its own folder), as far as they lead, existing or not.
bool follow_links(std::string path, std::string* out, std::string* why) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    target[n] = '\0';
    size_t slash = path.rfind('/');
    if (target[0] == '/' || slash == std::string::npos) path = target;
    else path = path.substr(0, slash + 1) + target;
  }
  *why = std::strerror(ELOOP);
  return false;
}

}  // namespace

int open_record_target(const std::string& name, bool fresh, RecordTarget* t, std::string* why) {
  *t = RecordTarget{};
  t->name = name;
  t->fresh = fresh;
  struct stat st;
  if (fresh) {
    // A name the host made up is never an existing file or a link.
    if (lstat(name.c_str(), &st) == 0) {
      *why = std::strerror(EEXIST);
      return -1;
    }
    t->final_path = name;
  } else if (!follow_links(name, &t->final_path, why)) {
    return -1;
  }
  if (!fresh && stat(t->final_path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      int fd = ::open(t->final_path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) *why = std::strerror(errno);
      return fd;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = "not a regular file";  // a FIFO would block the run in open()
      return -1;
    }
    t->replaces = true;
  }
  std::string pattern = t->final_path + ".tmp-XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  fchmod(fd, 0644);
  t->temp_path = pattern;
  return fd;
}

bool publish_record_target(RecordTarget& t, std::string* why) {
  if (t.temp_path.empty()) return true;
  int rc;
  if (t.fresh) {
    rc = renameat2(AT_FDCWD, t.temp_path.c_str(), AT_FDCWD, t.final_path.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // A file system without the flag: a link cannot replace either.
      rc = ::link(t.temp_path.c_str(), t.final_path.c_str());
      if (rc == 0) ::unlink(t.temp_path.c_str());
    }
  } else {
    rc = ::rename(t.temp_path.c_str(), t.final_path.c_str());
  }
  if (rc != 0) {
    if (why) *why = std::strerror(errno);
    discard_record_target(t);
    return false;
  }
  t.temp_path.clear();
  return true;
}

void discard_record_target(RecordTarget& t) {
  if (!t.temp_path.empty()) ::unlink(t.temp_path.c_str());
  t.temp_path.clear();
}

std::string replaced_words(const RecordTarget& t) {
  if (!t.replaces) return "";
  std::string words = "replaced the earlier " + escaped(t.name);
  if (t.final_path != t.name) words += " (" + escaped(t.final_path) + ")";
  return words;
}

std::unique_ptr<FrameSink> open_gif_sink(int fd, RecordSize size, int w, int h, std::string* why, bool loop_clip) {
  auto sink = std::make_unique<GifSink>();
  if (!sink->open(fd, size, w, h, why)) return nullptr;
  if (loop_clip) sink->loop_clip();
  return sink;
}

std::unique_ptr<FrameSink> open_sink(int fd, RecordFormat format, RecordSize size, int w, int h, std::string* why) {
  if (format == RecordFormat::Gif) return open_gif_sink(fd, size, w, h, why);
  return open_video_sink(fd, format, size, w, h, why);
}

bool take_record_frame(RecordFrame& f, const Display& d) {
  f.width = display_width(d);
  f.height = display_height(d);
  f.true_colour = d.kind == DisplayKind::TrueColour;
  f.colours = 256;
  switch (d.kind) {
    case DisplayKind::Text: return false;
    case DisplayKind::Mode13h: std::memcpy(f.indices, d.visible, 64000); break;
    case DisplayKind::LineGraphics: std::memcpy(f.indices, d.line_screen, sizeof d.line_screen); break;
    case DisplayKind::TrueColour: std::memcpy(f.pixels, d.true_pixels, sizeof d.true_pixels); return true;
  }
  f.colours = display_palette_rgb(d, f.palette);
  return true;
}

// --- the recorder front ------------------------------------------------------------------

Recorder* recorder_open(const std::string& path, RecordSize size, bool threaded, bool fresh, std::string* why) {
  RecordFormat format;
  if (!record_format_of(path, &format)) {
    if (why) *why = "expected FILE.gif, FILE.mp4, FILE.mkv or FILE.webm";
    return nullptr;
  }
  // The file is made now, so that a folder that cannot take it is named at
  // once; the encoder opens at the first frame.
  RecordTarget target;
  int fd = open_record_target(path, fresh, &target, why);
  if (fd < 0) return nullptr;
  auto* r = new Recorder;
  r->fd = fd;
  r->target = std::move(target);
  r->format = format;
  r->size = size;
  r->threaded = threaded;
  return r;
}

void recorder_loop_clip(Recorder* r) {
  if (r) r->loop_clip = true;
}

bool recorder_add_frame(Recorder* r, long long time_ns, std::string* why, const Display& d) {
  if (!r || r->failed || d.kind == DisplayKind::Text) return !r || !r->failed;
  int w = display_width(d), h = display_height(d);
  if (!r->sink && !open_sink_for(r, w, h, &r->why)) {
    r->failed = true;
    if (why) *why = r->why;
    return false;
  }
  if (w != r->width || h != r->height) return true;  // another display kind: not recorded
  if (!r->threaded) {
    take_record_frame(*r->frame, d);
    if (!r->sink->add(*r->frame, time_ns, &r->why)) {
      r->failed = true;
      if (why) *why = r->why;
      return false;
    }
    return true;
  }
  std::unique_lock<std::mutex> hold(r->lock);
  // A full queue makes the program wait rather than lose a frame.
  r->changed.wait(hold, [r] { return r->count < kQueueFrames || r->failed; });
  if (r->failed) {
    if (why) *why = r->why;
    return false;
  }
  int slot = (r->head + r->count) % kQueueFrames;
  hold.unlock();
  take_record_frame(r->slots[slot], d);
  hold.lock();
  r->times[slot] = time_ns;
  ++r->count;
  r->changed.notify_all();
  return true;
}

bool recorder_finish(Recorder*& r, const std::string& path, long long end_time_ns) {
  std::string why, replaced;
  bool ok = recorder_close(r, end_time_ns, &why, &replaced);
  r = nullptr;
  if (!ok) std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
  if (!replaced.empty()) std::fprintf(stderr, "vgafx: %s\n", replaced.c_str());
  return ok;
}

bool recorder_behind(const Recorder* r) {
  if (!r || !r->threaded) return false;
  std::lock_guard<std::mutex> hold(const_cast<Recorder*>(r)->lock);
  return r->count >= kBehindFrames;
}

bool recorder_close(Recorder* r, long long end_time_ns, std::string* why, std::string* replaced) {
  if (!r) return true;
  if (r->worker.joinable()) {
    {
      std::lock_guard<std::mutex> hold(r->lock);
      r->closing = true;
    }
    r->changed.notify_all();
    r->worker.join();
  }
  bool ok = !r->failed;
  std::string reason = r->why;
  if (ok && r->sink) {
    ok = r->sink->finish(end_time_ns, &reason);
  } else if (ok && r->format == RecordFormat::Gif) {
    // No frame was shown: a valid one-pixel GIF.
    int fd = r->fd;
    r->fd = -1;
    auto sink = open_gif_sink(fd, r->size, 320, 200, &reason);
    ok = sink && sink->finish(end_time_ns, &reason);
  } else if (ok) {
    // No frame was shown: there is no video to keep (an earlier file stays).
    discard_record_target(r->target);
    delete r;
    return true;
  }
  r->sink.reset();
  if (ok) ok = publish_record_target(r->target, &reason);
  if (!ok) {
    discard_record_target(r->target);
    if (why) *why = reason;
  } else if (replaced) {
    *replaced = replaced_words(r->target);
  }
  delete r;
  return ok;
}

}  // namespace host

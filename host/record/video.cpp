// video.cpp - a run as a video file through FFmpeg's libraries: the library
// vgafx-video.so, which the host loads at the first video a run writes
// (open_video_sink in recorder.cpp); its one entry is vgafx_video_sink.
//
// MP4 is H.264 in yuv420p for sharing sites and phones (x264's superfast
// preset, so that a live 1280 x 960 recording keeps up with 70 Hz with room to
// spare, at a rate a sharing site takes); MKV is lossless (H.264 in RGB at
// quantiser 0: every pixel of every frame as the display showed it, the
// palette applied as the DAC shows it); WebM is VP9 at its real-time speed.
// Each frame is first enlarged nearest-neighbour into a 32-bit picture, which
// the lossless codec takes as it is and the others through swscale's colour
// conversion. The encoders get a few threads and no look-ahead: enough for
// 70 frames a second at 1280 x 960, without taking the machine or its memory.
//
// The frame rate: the first frames are held until their pacing is known (the
// median of their intervals): the 70 Hz retrace, the BIOS tick's 18.2 Hz, or
// a frame every whole number of milliseconds. That rate is the time base, so
// every frame stands on a whole step of it and the file declares the rate it
// plays at; a frame that comes late keeps its place on the grid. A frame is
// encoded when the next one arrives, which gives it its duration. Every write
// goes through our own output callbacks, so a failing disk is seen at the
// write that failed.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "recording.h"

namespace host {

namespace {

constexpr int kDurations = 256;   // frames in flight inside an encoder, at most
constexpr int kPacingFrames = 6;  // frames held to learn the rate
constexpr int kEncoderThreads = 4;
constexpr int kVp9Threads = 6;             // VP9 is the dearest: its rows run side by side (row-mt)
constexpr int kSharingBitRate = 12000000;  // bits a second, what sharing sites take at 1280 x 960

// Frames a second as a fraction.
struct Rate {
  long long num = 70, den = 1;
};

// The rate of frames interval_ns apart.
Rate rate_of_interval(long long interval_ns) {
  constexpr double kRetraceNs = 1e9 / 70, kTickNs = 65536e9 / 1193182;
  if (interval_ns <= 0 || std::abs(interval_ns - kRetraceNs) < kRetraceNs / 4) return Rate{70, 1};
  if (std::abs(interval_ns - kTickNs) < kTickNs / 20) return Rate{1193182, 65536};
  long long ms = std::max(1LL, (interval_ns + 500000) / 1000000);
  long long g = std::gcd(1000LL, ms);
  return Rate{1000 / g, ms / g};
}

struct CodecChoice {
  RecordFormat format;
  const char* container;
  const char* encoder;
  AVPixelFormat encoded;
};
constexpr CodecChoice kCodecs[] = {
    {RecordFormat::Mp4, "mp4", "libx264", AV_PIX_FMT_YUV420P},
    {RecordFormat::Mkv, "matroska", "libx264rgb", AV_PIX_FMT_BGR0},
    {RecordFormat::Webm, "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P},
};

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class VideoSink final : public FrameSink {
 public:
  ~VideoSink() override { release(); }

  bool open(int fd, const CodecChoice& choice, int w, int h, int ow, int oh, std::string* why);
  bool add(const RecordFrame& frame, long long time_ns, std::string* why) override;
  bool finish(long long end_ns, std::string* why) override;

 private:
  static int write_out(void* opaque, uint8_t* data, int size);
  static int64_t seek_out(void* opaque, int64_t offset, int whence);

  long long steps_of(long long time_ns) const {
    __int128 den = static_cast<__int128>(rate_.den) * 1000000000;
    return static_cast<long long>((static_cast<__int128>(time_ns - origin_ns_) * rate_.num + den / 2) / den);
  }
  bool start_encoder(std::string* why);
  bool encode_held(std::string* why);
  bool add_now(const RecordFrame& frame, long long time_ns, std::string* why);
  void enlarge(const RecordFrame& frame);
  bool encode_pending(long long duration, std::string* why);
  bool drain(std::string* why);
  bool fail(const std::string& what, std::string* why);
  void release();

  int fd_ = -1;
  int write_errno_ = 0;
  const CodecChoice* choice_ = nullptr;
  Rate rate_;
  bool started_ = false;           // the encoder and the header
  std::vector<RecordFrame> held_;  // the first frames, until the rate is known
  long long held_ns_[kPacingFrames] = {};
  int held_count_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  SwsContext* convert_ = nullptr;
  AVFrame* picture_ = nullptr;  // the enlarged 32-bit picture
  AVFrame* encoded_ = nullptr;  // the same in the codec's format (or picture_ itself)
  AVPacket* packet_ = nullptr;
  Enlargement map_;
  uint32_t lut_[256] = {};
  bool have_pending_ = false;
  bool header_written_ = false;
  long long origin_ns_ = 0;
  long long pending_pts_ = 0;
  long long last_pts_ = -1;
  long long last_duration_ = 1;
  long long duration_pts_[kDurations] = {};
  long long duration_of_[kDurations] = {};
};

int VideoSink::write_out(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<VideoSink*>(opaque);
  int left = size;
  while (left > 0) {
    ssize_t n = ::write(self->fd_, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      self->write_errno_ = n < 0 ? errno : ENOSPC;
      return AVERROR(self->write_errno_);
    }
    data += n;
    left -= static_cast<int>(n);
  }
  return size;
}

int64_t VideoSink::seek_out(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<VideoSink*>(opaque);
  if (whence == AVSEEK_SIZE) {
    off_t here = lseek(self->fd_, 0, SEEK_CUR);
    off_t end = lseek(self->fd_, 0, SEEK_END);
    lseek(self->fd_, here, SEEK_SET);
    return end;
  }
  off_t at = lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

bool VideoSink::fail(const std::string& what, std::string* why) {
  if (why) *why = write_errno_ ? std::strerror(write_errno_) : what;
  return false;
}

bool VideoSink::open(int fd, const CodecChoice& choice, int w, int h, int ow, int oh, std::string* why) {
  fd_ = fd;
  choice_ = &choice;
  map_.build(w, h, ow, oh);
  if (!avcodec_find_encoder_by_name(choice.encoder))
    return fail(std::string("this FFmpeg has no ") + choice.encoder + " encoder", why);
  if (avformat_alloc_output_context2(&format_, nullptr, choice.container, nullptr) < 0 || !format_)
    return fail("the container cannot be set up", why);
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  format_->pb = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, write_out, seek_out);
  if (!format_->pb) return fail("out of memory", why);
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return fail("out of memory", why);
  picture_->format = AV_PIX_FMT_BGR0;
  picture_->width = ow;
  picture_->height = oh;
  if (av_frame_get_buffer(picture_, 32) < 0) return fail("out of memory", why);
  if (choice.encoded == AV_PIX_FMT_BGR0) {
    encoded_ = picture_;
  } else {
    encoded_ = av_frame_alloc();
    if (!encoded_) return fail("out of memory", why);
    encoded_->format = choice.encoded;
    encoded_->width = ow;
    encoded_->height = oh;
    if (av_frame_get_buffer(encoded_, 32) < 0) return fail("out of memory", why);
    convert_ = sws_getContext(ow, oh, AV_PIX_FMT_BGR0, ow, oh, choice.encoded, SWS_POINT, nullptr, nullptr, nullptr);
    if (!convert_) return fail("the colour conversion cannot be set up", why);
  }
  held_.resize(kPacingFrames);
  return true;
}

// Opens the encoder at the rate now known and writes the header.
bool VideoSink::start_encoder(std::string* why) {
  const CodecChoice& choice = *choice_;
  const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
  codec_ = avcodec_alloc_context3(encoder);
  stream_ = avformat_new_stream(format_, nullptr);
  if (!codec_ || !stream_) return fail("out of memory", why);
  AVRational fps{static_cast<int>(rate_.num), static_cast<int>(rate_.den)};
  codec_->width = map_.out_w;
  codec_->height = map_.out_h;
  codec_->pix_fmt = choice.encoded;
  codec_->time_base = av_inv_q(fps);
  codec_->framerate = fps;
  codec_->sample_aspect_ratio = AVRational{1, 1};
  codec_->gop_size = static_cast<int>(std::max(1LL, 2 * rate_.num / rate_.den));  // a key frame every 2 s
  codec_->thread_count = kEncoderThreads;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (choice.format == RecordFormat::Mp4) {
    av_opt_set(codec_->priv_data, "preset", "superfast", 0);
    av_opt_set(codec_->priv_data, "crf", "20", 0);
    // A rate a sharing site takes: the quality of crf 20 up to 12 Mbit/s.
    codec_->rc_max_rate = kSharingBitRate;
    codec_->rc_buffer_size = 2 * kSharingBitRate;
    av_opt_set(codec_->priv_data, "x264-params", "rc-lookahead=0:sync-lookahead=0", 0);
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_range = AVCOL_RANGE_MPEG;
  } else if (choice.format == RecordFormat::Mkv) {
    av_opt_set(codec_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec_->priv_data, "qp", "0", 0);
    av_opt_set(codec_->priv_data, "x264-params", "rc-lookahead=0:sync-lookahead=0", 0);
  } else {
    codec_->thread_count = kVp9Threads;
    av_opt_set(codec_->priv_data, "deadline", "realtime", 0);
    av_opt_set(codec_->priv_data, "cpu-used", "8", 0);
    av_opt_set(codec_->priv_data, "row-mt", "1", 0);
    av_opt_set(codec_->priv_data, "tile-columns", "2", 0);
    av_opt_set(codec_->priv_data, "lag-in-frames", "0", 0);
    av_opt_set(codec_->priv_data, "crf", "30", 0);
    // At most crf 30's quality, at about 12 Mbit/s: without the bound, a
    // busy picture such as twirlix's takes 60 Mbit/s and the encoder falls
    // behind 70 frames a second.
    codec_->bit_rate = kSharingBitRate;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_range = AVCOL_RANGE_MPEG;
  }
  int rc = avcodec_open2(codec_, encoder, nullptr);
  if (rc < 0) return fail("the encoder cannot be opened: " + av_reason(rc), why);
  if (avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) return fail("out of memory", why);
  stream_->time_base = codec_->time_base;
  stream_->avg_frame_rate = fps;
  stream_->r_frame_rate = fps;
  rc = avformat_write_header(format_, nullptr);
  if (rc < 0) return fail("cannot write the header: " + av_reason(rc), why);
  header_written_ = true;
  started_ = true;
  return true;
}

// The rate from the frames held, then those frames into the encoder.
bool VideoSink::encode_held(std::string* why) {
  long long intervals[kPacingFrames] = {};
  int n = 0;
  for (int i = 1; i < held_count_; ++i) intervals[n++] = held_ns_[i] - held_ns_[i - 1];
  std::sort(intervals, intervals + n);
  rate_ = rate_of_interval(n ? intervals[n / 2] : 0);
  if (!start_encoder(why)) return false;
  for (int i = 0; i < held_count_; ++i)
    if (!add_now(held_[i], held_ns_[i], why)) return false;
  held_count_ = 0;
  held_.clear();
  held_.shrink_to_fit();
  return true;
}

void VideoSink::enlarge(const RecordFrame& frame) {
  // The encoders may still hold the previous picture; this gives a fresh one
  // only then.
  av_frame_make_writable(picture_);
  if (!frame.true_colour)
    for (int i = 0; i < 256; ++i)
      lut_[i] = (uint32_t{frame.palette[i][0]} << 16) | (uint32_t{frame.palette[i][1]} << 8) | frame.palette[i][2];
  int previous = -1;
  for (int y = 0; y < map_.out_h; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0]);
    int source = map_.row[y];
    if (source == previous) {
      std::memcpy(out, picture_->data[0] + static_cast<ptrdiff_t>(y - 1) * picture_->linesize[0],
                  static_cast<size_t>(map_.out_w) * 4);
      continue;
    }
    previous = source;
    if (frame.true_colour) {
      const uint32_t* in = frame.pixels + source * frame.width;
      for (int x = 0; x < map_.out_w; ++x) out[x] = in[map_.column[x]];
    } else {
      const uint8_t* in = frame.indices + source * frame.width;
      for (int x = 0; x < map_.out_w; ++x) out[x] = lut_[in[map_.column[x]]];
    }
  }
  if (convert_) {
    av_frame_make_writable(encoded_);
    sws_scale(convert_, picture_->data, picture_->linesize, 0, map_.out_h, encoded_->data, encoded_->linesize);
  }
}

bool VideoSink::drain(std::string* why) {
  for (;;) {
    int rc = avcodec_receive_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
    int slot = static_cast<int>(packet_->pts % kDurations);
    if (duration_pts_[slot] == packet_->pts) packet_->duration = duration_of_[slot];
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    rc = av_interleaved_write_frame(format_, packet_);
    if (rc < 0 || format_->pb->error) return fail(av_reason(rc < 0 ? rc : format_->pb->error), why);
  }
}

bool VideoSink::encode_pending(long long duration, std::string* why) {
  if (!have_pending_) return true;
  have_pending_ = false;
  encoded_->pts = pending_pts_;
  int slot = static_cast<int>(pending_pts_ % kDurations);
  duration_pts_[slot] = pending_pts_;
  duration_of_[slot] = duration;
  last_duration_ = duration;
  int rc = avcodec_send_frame(codec_, encoded_);
  if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
  return drain(why);
}

bool VideoSink::add(const RecordFrame& frame, long long time_ns, std::string* why) {
  if (started_) return add_now(frame, time_ns, why);
  held_[held_count_] = frame;
  held_ns_[held_count_++] = time_ns;
  return held_count_ < kPacingFrames || encode_held(why);
}

bool VideoSink::add_now(const RecordFrame& frame, long long time_ns, std::string* why) {
  if (last_pts_ < 0) origin_ns_ = time_ns;
  long long pts = steps_of(time_ns);
  if (pts <= last_pts_) pts = last_pts_ + 1;  // two frames within one step keep their order
  if (!encode_pending(pts - pending_pts_, why)) return false;
  enlarge(frame);
  pending_pts_ = pts;
  last_pts_ = pts;
  have_pending_ = true;
  return true;
}

bool VideoSink::finish(long long end_ns, std::string* why) {
  if (!started_ && held_count_ > 0 && !encode_held(why)) return false;
  if (last_pts_ < 0) return fail("no frame was shown", why);
  long long end = steps_of(end_ns);
  long long duration = end > pending_pts_ ? end - pending_pts_ : last_duration_;
  if (!encode_pending(duration, why)) return false;
  int rc = avcodec_send_frame(codec_, nullptr);
  if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
  if (!drain(why)) return false;
  rc = av_write_trailer(format_);
  header_written_ = false;
  if (rc < 0) return fail(av_reason(rc), why);
  avio_flush(format_->pb);
  if (format_->pb->error) return fail(av_reason(format_->pb->error), why);
  if (fsync(fd_) != 0 && errno != EINVAL) {
    write_errno_ = errno;
    return fail("", why);
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    write_errno_ = errno;
    return fail("", why);
  }
  return true;
}

void VideoSink::release() {
  if (encoded_ && encoded_ != picture_) av_frame_free(&encoded_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
  sws_freeContext(convert_);
  convert_ = nullptr;
  avcodec_free_context(&codec_);
  if (format_) {
    if (format_->pb) {
      av_freep(&format_->pb->buffer);
      avio_context_free(&format_->pb);
    }
    avformat_free_context(format_);
    format_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace

}  // namespace host

extern "C" host::FrameSink* vgafx_video_sink(int fd, host::RecordFormat format, int w, int h, int ow, int oh,
                                             std::string* why) {
  using namespace host;
  av_log_set_level(AV_LOG_ERROR);
  for (const CodecChoice& choice : kCodecs) {
    if (choice.format != format) continue;
    auto sink = std::make_unique<VideoSink>();
    if (!sink->open(fd, choice, w, h, ow, oh, why)) return nullptr;
    return sink.release();
  }
  ::close(fd);
  if (why) *why = "not a video format";
  return nullptr;
}

// video.cpp - a run as a video file through FFmpeg's libraries.
//
// MP4 is H.264 in yuv420p for sharing sites and phones (x264's superfast
// preset, so that a live 1280 x 960 recording keeps up with 70 Hz with room to
// spare); MKV is lossless (H.264 in RGB at quantiser 0: every pixel of every
// frame as the display showed it, the palette applied as the DAC shows it);
// WebM is VP9. Each frame is first enlarged nearest-neighbour into a 32-bit
// picture, which the lossless codec takes as it is and the others through
// swscale's colour conversion. Timestamps count 1/70000 s, so frames on 70 Hz retraces fall on
// whole steps of 1000 and any other pacing (the 18.2 Hz tick, real time) is
// kept within 15 microseconds. A frame is encoded when the next one arrives,
// which gives it its duration. Every write goes through our own output
// callbacks, so a failing disk is seen at the write that failed.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recording.h"

namespace host {

namespace {

constexpr int kTimeBase = 70000;  // steps a second
constexpr int kDurations = 256;   // frames in flight inside an encoder, at most

// The encoded pixel format also decides the path of a picture: when it is AV_PIX_FMT_BGR0, the
// format of the enlarged picture, open() sets up no conversion.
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

// av_strerror writes a generic text even for a code it does not know, so its result needs no
// check.
std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Call open() once, add() for each frame in time order, then finish(). The sink always holds back
// the newest frame, already enlarged, until the next add() or finish() tells how long it lasted.
// FFmpeg keeps a pointer to the object for the output callbacks, so it must not move after open().
class VideoSink final : public FrameSink {
 public:
  ~VideoSink() override { release(); }

  bool open(int fd, const CodecChoice& choice, int w, int h, int ow, int oh, std::string* why);
  bool add(const RecordFrame& frame, long long time_ns, std::string* why) override;
  bool finish(long long end_ns, std::string* why) override;

 private:
  static int write_out(void* opaque, uint8_t* data, int size);
  static int64_t seek_out(void* opaque, int64_t offset, int whence);

  // Rounds to the nearest step by adding half of 1000000000 before dividing: 14285714 ns after the
  // origin gives 1000. The product needs 128 bits, since 64 would overflow after about 36 hours of
  // recording.
  long long steps_of(long long time_ns) const {
    return static_cast<long long>((static_cast<__int128>(time_ns - origin_ns_) * kTimeBase + 500000000) /
                                  1000000000);
  }
  void enlarge(const RecordFrame& frame);
  bool encode_pending(long long duration, std::string* why);
  bool drain(std::string* why);
  bool fail(const std::string& what, std::string* why);
  void release();

  int fd_ = -1;
  // The errno of a failed write, sync or close; fail() reports it in preference to FFmpeg's own
  // reason.
  int write_errno_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  SwsContext* convert_ = nullptr;
  AVFrame* picture_ = nullptr;   // the enlarged 32-bit picture
  AVFrame* encoded_ = nullptr;   // the same in the codec's format (or picture_ itself)
  AVPacket* packet_ = nullptr;
  Enlargement map_;
  uint32_t lut_[256] = {};
  bool have_pending_ = false;
  bool header_written_ = false;
  long long origin_ns_ = 0;
  long long pending_pts_ = 0;
  // -1 until the first frame arrives; add() and finish() both test for it.
  long long last_pts_ = -1;
  // Starts at 1000 steps, one 70 Hz frame, for a run whose only frame has no later end time.
  long long last_duration_ = kTimeBase / 70;
  // A ring indexed by timestamp modulo kDurations: encode_pending() notes each frame's duration
  // here and drain() finds it again when the packet comes out, perhaps several frames later.
  long long duration_pts_[kDurations] = {};
  long long duration_of_[kDurations] = {};
};

// A write may take only part of the data, so the loop goes on until all is out, and a call
// interrupted by a signal is repeated.
int VideoSink::write_out(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<VideoSink*>(opaque);
  int left = size;
  while (left > 0) {
    ssize_t n = ::write(self->fd_, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a full disk is reported in its place.
      self->write_errno_ = n < 0 ? errno : ENOSPC;
      return AVERROR(self->write_errno_);
    }
    data += n;
    left -= static_cast<int>(n);
  }
  return size;
}

// Muxers come back to fill in sizes and indexes, so the output must be seekable. AVSEEK_SIZE asks
// only for the file's length; the position is put back afterwards, or the next write would land at
// the end.
int64_t VideoSink::seek_out(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<VideoSink*>(opaque);
  if (whence == AVSEEK_SIZE) {
    off_t here = lseek(self->fd_, 0, SEEK_CUR);
    off_t end = lseek(self->fd_, 0, SEEK_END);
    lseek(self->fd_, here, SEEK_SET);
    return end;
  }
  // AVSEEK_FORCE is a flag of FFmpeg's that lseek does not know, so it is masked out.
  off_t at = lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// Always returns false, so that callers can fail in one statement.
bool VideoSink::fail(const std::string& what, std::string* why) {
  if (why) *why = write_errno_ ? std::strerror(write_errno_) : what;
  return false;
}

// The sink owns fd from the first line on. Any step may return early and leave the rest unset; the
// destructor then frees what exists and closes fd.
bool VideoSink::open(int fd, const CodecChoice& choice, int w, int h, int ow, int oh, std::string* why) {
  fd_ = fd;
  map_.build(w, h, ow, oh);
  const AVCodec* encoder = avcodec_find_encoder_by_name(choice.encoder);
  if (!encoder) return fail(std::string("this FFmpeg has no ") + choice.encoder + " encoder", why);
  if (avformat_alloc_output_context2(&format_, nullptr, choice.container, nullptr) < 0 || !format_)
    return fail("the container cannot be set up", why);
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  // The 1 makes the context writable. FFmpeg may replace the buffer later, which is why release()
  // frees the one found in the context.
  format_->pb = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, write_out, seek_out);
  if (!format_->pb) return fail("out of memory", why);
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;

  codec_ = avcodec_alloc_context3(encoder);
  stream_ = avformat_new_stream(format_, nullptr);
  if (!codec_ || !stream_) return fail("out of memory", why);
  codec_->width = ow;
  codec_->height = oh;
  codec_->pix_fmt = choice.encoded;
  codec_->time_base = AVRational{1, kTimeBase};
  codec_->framerate = AVRational{70, 1};
  codec_->sample_aspect_ratio = AVRational{1, 1};
  // A key frame at least every 140 frames, two seconds at 70 Hz, bounds how far a player must
  // decode after a seek.
  codec_->gop_size = 140;
  // Such containers keep the codec's headers once in the stream's parameters. The flag, like the
  // options below, must be set before avcodec_open2.
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (choice.format == RecordFormat::Mp4) {
    av_opt_set(codec_->priv_data, "preset", "superfast", 0);
    av_opt_set(codec_->priv_data, "crf", "18", 0);
    // These tags name what swscale produces by default, BT.601 coefficients in limited range; a
    // player that assumed others would show shifted colours.
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_range = AVCOL_RANGE_MPEG;
  } else if (choice.format == RecordFormat::Mkv) {
    av_opt_set(codec_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec_->priv_data, "qp", "0", 0);
  } else {
    av_opt_set(codec_->priv_data, "deadline", "realtime", 0);
    av_opt_set(codec_->priv_data, "cpu-used", "8", 0);
    av_opt_set(codec_->priv_data, "row-mt", "1", 0);
    av_opt_set(codec_->priv_data, "crf", "30", 0);
    // With no target rate crf alone sets the quality; a rate above 0 would make it constrained
    // quality.
    codec_->bit_rate = 0;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->color_range = AVCOL_RANGE_MPEG;
  }
  codec_->thread_count = 0;
  int rc = avcodec_open2(codec_, encoder, nullptr);
  if (rc < 0) return fail("the encoder cannot be opened: " + av_reason(rc), why);
  // Must follow avcodec_open2, which creates the codec headers copied here.
  if (avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) return fail("out of memory", why);
  // Only a request: the muxer may pick another time base in avformat_write_header, so drain()
  // rescales each packet.
  stream_->time_base = codec_->time_base;
  // 0/1 leaves the average rate unknown, as frames may come at any pace.
  stream_->avg_frame_rate = AVRational{0, 1};

  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return fail("out of memory", why);
  picture_->format = AV_PIX_FMT_BGR0;
  picture_->width = ow;
  picture_->height = oh;
  // Format and size must be set first. Lines are padded for alignment, so code that walks the
  // picture steps by linesize and not by width * 4.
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
    // Both sizes are equal, so this changes only the pixel format.
    convert_ = sws_getContext(ow, oh, AV_PIX_FMT_BGR0, ow, oh, choice.encoded, SWS_POINT, nullptr, nullptr,
                              nullptr);
    if (!convert_) return fail("the colour conversion cannot be set up", why);
  }
  rc = avformat_write_header(format_, nullptr);
  if (rc < 0) return fail("cannot write the header: " + av_reason(rc), why);
  header_written_ = true;
  return true;
}

void VideoSink::enlarge(const RecordFrame& frame) {
  // The encoders may still hold the previous picture; this gives a fresh one
  // only then.
  av_frame_make_writable(picture_);
  // Entry 0 of a colour goes to bits 16 to 23, which in little-endian memory gives the byte order
  // B, G, R, 0 of BGR0: {255, 0, 0} becomes 0x00FF0000. The table is rebuilt for each frame, as
  // the palette may have changed.
  if (!frame.true_colour)
    for (int i = 0; i < 256; ++i)
      lut_[i] = (uint32_t{frame.palette[i][0]} << 16) | (uint32_t{frame.palette[i][1]} << 8) | frame.palette[i][2];
  int previous = -1;
  for (int y = 0; y < map_.out_h; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0]);
    int source = map_.row[y];
    // Neighbouring output rows often come from the same source row; the finished row above is then
    // copied and not looked up again. The initial -1 matches no source row.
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

// One frame may yield no packet or several. EAGAIN means the encoder wants more input and EOF that
// it is flushed; both end the loop as success.
bool VideoSink::drain(std::string* why) {
  for (;;) {
    int rc = avcodec_receive_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
    int slot = static_cast<int>(packet_->pts % kDurations);
    // Different timestamps can share a slot, so the stored one is compared first; on a mismatch
    // the packet keeps the duration the encoder gave it. Timestamp 1000 uses slot 1000 % 256 =
    // 232.
    if (duration_pts_[slot] == packet_->pts) packet_->duration = duration_of_[slot];
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank for the next round.
    rc = av_interleaved_write_frame(format_, packet_);
    // Output is buffered, so a failed write may show only in the context's error field.
    if (rc < 0 || format_->pb->error) return fail(av_reason(rc < 0 ? rc : format_->pb->error), why);
  }
}

bool VideoSink::encode_pending(long long duration, std::string* why) {
  if (!have_pending_) return true;
  have_pending_ = false;
  encoded_->pts = pending_pts_;
  int slot = static_cast<int>(pending_pts_ % kDurations);
  // Noted before the frame is sent, as drain() may receive its packet straight away.
  duration_pts_[slot] = pending_pts_;
  duration_of_[slot] = duration;
  last_duration_ = duration;
  int rc = avcodec_send_frame(codec_, encoded_);
  if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
  return drain(why);
}

// With frames at 0 and 14285714 ns the second call gets timestamp 1000 and encodes the first frame
// with duration 1000. That must happen before enlarge(), which overwrites the held picture.
bool VideoSink::add(const RecordFrame& frame, long long time_ns, std::string* why) {
  // The first frame's time becomes the origin, so the video starts at 0.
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
  if (last_pts_ < 0) return fail("no frame was shown", why);
  long long end = steps_of(end_ns);
  // An end at or before the last frame would give no positive duration, so the previous frame's is
  // used again: held at 4000, an end of 5000 gives 1000.
  long long duration = end > pending_pts_ ? end - pending_pts_ : last_duration_;
  if (!encode_pending(duration, why)) return false;
  // A null frame tells the encoder that no more will come; drain() then collects what it still
  // holds.
  int rc = avcodec_send_frame(codec_, nullptr);
  if (rc < 0) return fail("the encoder failed: " + av_reason(rc), why);
  if (!drain(why)) return false;
  rc = av_write_trailer(format_);
  header_written_ = false;
  if (rc < 0) return fail(av_reason(rc), why);
  // The last bytes may still sit in the buffer, and a failure to write them shows only in the
  // error field.
  avio_flush(format_->pb);
  if (format_->pb->error) return fail(av_reason(format_->pb->error), why);
  // EINVAL comes from a descriptor that cannot be synced, such as a pipe, and does not fail the
  // recording.
  if (fsync(fd_) != 0 && errno != EINVAL) {
    write_errno_ = errno;
    return fail("", why);
  }
  int fd = fd_;
  // Cleared before closing, so that release() does not close the same number again, even if this
  // close fails.
  fd_ = -1;
  if (::close(fd) != 0) {
    write_errno_ = errno;
    return fail("", why);
  }
  return true;
}

// Works after any partly done open(). encoded_ may be the same frame as picture_ and must then not
// be freed twice; the output buffer goes before the context that points to it.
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

// Takes over fd in every case: a working sink closes it later, a failed open() closes it as the
// sink is destroyed on return, and a format without a row in kCodecs has it closed here.
std::unique_ptr<FrameSink> open_video_sink(int fd, RecordFormat format, RecordSize size, int w, int h,
                                           std::string* why) {
  av_log_set_level(AV_LOG_ERROR);
  for (const CodecChoice& choice : kCodecs) {
    if (choice.format != format) continue;
    int ow = 0, oh = 0;
    record_picture_size(format, size, w, h, &ow, &oh);
    auto sink = std::make_unique<VideoSink>();
    if (!sink->open(fd, choice, w, h, ow, oh, why)) return nullptr;
    return sink;
  }
  ::close(fd);
  if (why) *why = "not a video format";
  return nullptr;
}

}  // namespace host

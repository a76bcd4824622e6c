// Recordings seen from outside: the videos decoded against the captured
// frames, their timing, the GIF's real-time delays, failed writes, and
// sessions recorded and replayed headless (the window cases are in
// tests/session_window_test.sh).
#include <gif_lib.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "recording.h"
#include "testkit.h"

namespace {

// Starts the programs headless with VGAFX_ variables set and judges them by exit status, error
// text and the files they leave. Videos go through decode, which hands each picture to a callback,
// and GIFs through read_gif; captured_rgb builds the picture a decoded one must equal. The usual
// path is a folder from data_copy or temp_dir, a call of run, then the checks, while one video
// test feeds a sink directly with times of its own. The session tests record first and replay
// afterwards, some after editing the session's text, so the counts in its closing line must be
// kept in step.
struct Decoded {
  int width = 0, height = 0;
  int frames = 0;
  std::vector<double> times;  // seconds, in presentation order
  bool ok = false;
};

// Decodes every frame of a video with libavcodec; each frame goes to check
// as RGB rows (planar GBR as the lossless codec gives it repacked, any other
// format through swscale).
Decoded decode(const std::string& path, const std::function<void(int, const std::vector<uint8_t>&)>& check = {}) {
  // ok stays false until the whole file has been read, so a file that cannot be opened comes back
  // with no frames and ok false. Callers test ok, or the number of frames, before they trust the
  // rest.
  Decoded d;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
  avformat_find_stream_info(format, nullptr);
  int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
  avcodec_open2(ctx, codec, nullptr);
  AVRational tb = format->streams[stream]->time_base;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> rgb;
  // One packet can yield no frame or several, since a codec may hold frames back to put them in
  // order. This therefore takes frames until the decoder has none ready, after each packet and
  // once more after the flush.
  auto take = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      d.width = frame->width;
      d.height = frame->height;
      // pts counts in units of the stream's time base: with a base of 1/1000, a pts of 14 becomes
      // 0.014 seconds.
      d.times.push_back(frame->pts * av_q2d(tb));
      // The lossless case is repacked by hand, without a conversion that could round a value,
      // because its test compares bytes exactly. rgb is one buffer reused for all frames, so a
      // callback that wants to keep a picture must copy it.
      if (check && frame->format == AV_PIX_FMT_GBRP) {
        rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) {
            uint8_t* px = &rgb[(static_cast<size_t>(y) * frame->width + x) * 3];
            // The planes of GBRP are green, blue, red in that order, hence 2, 0, 1 for an RGB
            // pixel. A row starts at y * linesize rather than y * width, because rows may be
            // padded.
            px[0] = frame->data[2][y * frame->linesize[2] + x];
            px[1] = frame->data[0][y * frame->linesize[0] + x];
            px[2] = frame->data[1][y * frame->linesize[1] + x];
          }
        check(d.frames, rgb);
      } else if (check) {
        rgb.resize(static_cast<size_t>(frame->width) * frame->height * 3);
        // Source and destination have the same size, so only the pixel format changes. The context
        // is made from each frame's own size and format and freed again straight after its use.
        SwsContext* to_rgb =
            sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                           frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {rgb.data()};
        int strides[1] = {frame->width * 3};
        sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(to_rgb);
        check(d.frames, rgb);
      }
      ++d.frames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    // Packets of other streams are not for this decoder and are passed over. They still reach the
    // unref below, because each successful read hands over a reference that has to be released.
    if (packet->stream_index == stream) {
      avcodec_send_packet(ctx, packet);
      take();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that no more input comes, so it gives out the frames it still
  // holds. Without this flush the last frames could be missing and the counts would come out
  // short.
  avcodec_send_packet(ctx, nullptr);
  take();
  d.ok = true;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  // The tests subtract neighbouring times, which needs them in ascending order.
  std::sort(d.times.begin(), d.times.end());
  return d;
}

// The captured frame as RGB, enlarged nearest-neighbour to w x h.
std::vector<uint8_t> captured_rgb(const std::string& png_path, int w, int h) {
  testkit::Png png;
  // An empty picture equals no decoded frame, so a capture that cannot be read shows up as a
  // mismatch in the caller.
  if (!testkit::read_png(png_path, png)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The same integer mapping as Enlargement::build, which an exact comparison depends on. From
      // 320 x 200 to 1280 x 960, columns 0 to 3 show source column 0, and rows 0 to 4 show source
      // row 0, since 4 * 200 / 960 is 0 and 5 * 200 / 960 is 1.
      int sx = x * png.width / w, sy = y * png.height / h;
      const uint8_t* src;
      // A paletted capture has one byte a pixel, an index to look up; any other has three bytes a
      // pixel, already in RGB order.
      if (png.paletted) src = png.palette[png.pixels[static_cast<size_t>(sy) * png.width + sx]].data();
      else src = &png.pixels[(static_cast<size_t>(sy) * png.width + sx) * 3];
      std::copy(src, src + 3, &out[(static_cast<size_t>(y) * w + x) * 3]);
    }
  return out;
}

// Adds VGAFX_HEADLESS to its own copy of env, so the caller's list is unchanged. A test that needs
// a timeout or a signal calls testkit::run_program itself and has to set VGAFX_HEADLESS there too.
testkit::RunResult run(const std::string& program, const std::string& dir, testkit::Env env,
                       const std::vector<std::string>& args = {}) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program(testkit::bin(program), dir, env, args);
}

// The three programs named here get a copy of their data set, so a test may change a data file or
// write its output beside it without touching the set; the others get the folder without data.
std::string data_copy(const std::string& program) {
  std::string dir = testkit::temp_dir(program);
  if (program == "lumaric" || program == "volblob" || program == "twirlix")
    testkit::copy_folder(testkit::data_set(program), dir);
  return dir;
}

// --- videos ---------------------------------------------------------------------

TEST(Video, LosslessMkvIsEveryCapturedFrameAfterThePalette) {
  struct Case {
    const char* program;
    const char* size;
    int width, height;
    const char* frames;
  };
  const Case cases[] = {
      {"flatblob", "", 1280, 960, "140"},   // 256 colours, enlarged to 4:3
      {"flatblob", "raw", 320, 200, "20"},  // its own size
      {"vermiq", "", 640, 480, "20"},       // 16 colours, already 4:3
      {"twirlix", "raw", 320, 200, "20"},   // true colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.size);
    std::string dir = data_copy(c.program);
    auto r = run(c.program, dir,
                 {{"VGAFX_FRAMES", c.frames},
                  {"VGAFX_CAPTURE", dir + "/cap"},
                  {"VGAFX_RECORD", dir + "/run.mkv"},
                  {"VGAFX_RECORD_SIZE", c.size}});
    // twirlix may end with 1 after a good run, so that status is let through for it alone. For the
    // other programs it means the recording is not worth decoding.
    ASSERT_TRUE(r.status == 0 || (std::string(c.program) == "twirlix" && r.status == 1)) << r.err;
    auto frames = testkit::frame_files(dir + "/cap");
    // Holds the index of the first differing frame, -1 while there is none. Once it is set, the
    // callback skips the costly comparison for the remaining frames, and its size check keeps a
    // video with too many frames from reading past the list of captures.
    int mismatched = -1;
    Decoded d = decode(dir + "/run.mkv", [&](int i, const std::vector<uint8_t>& rgb) {
      if (mismatched < 0 &&
          (i >= static_cast<int>(frames.size()) || rgb != captured_rgb(dir + "/cap/" + frames[i], c.width, c.height)))
        mismatched = i;
    });
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    // The callback sees only frames that exist, so a video that stops early would pass the picture
    // check. This count is what catches it.
    EXPECT_EQ(d.frames, static_cast<int>(frames.size()));
    EXPECT_EQ(mismatched, -1) << "the first frame that differs from its capture";
  }
}

TEST(Video, Mp4AndWebmHoldEveryFrameAtSeventyFramesASecondIn4To3) {
  for (const char* ending : {".mp4", ".webm"}) {
    SCOPED_TRACE(ending);
    std::string dir = testkit::temp_dir("flatblob");
    auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "140"}, {"VGAFX_RECORD", dir + "/run" + ending}});
    ASSERT_EQ(r.status, 0) << r.err;
    Decoded d = decode(dir + "/run" + ending);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 960);
    // An ASSERT, because the spacing check below would pass without comparing anything if there
    // were fewer than two frames.
    ASSERT_EQ(d.frames, 140);
    // Every frame one 70 Hz refresh after the one before (WebM counts milliseconds).
    double slack = std::string(ending) == ".mp4" ? 1e-6 : 1e-3;
    // 1/70 s is 14.286 ms. WebM times are whole milliseconds, so neighbours are 14 or 15 ms apart,
    // at most 0.714 ms off, which the slack of 1 ms covers; MP4 has to hit the interval to the
    // microsecond.
    for (size_t i = 1; i < d.times.size(); ++i)
      ASSERT_NEAR(d.times[i] - d.times[i - 1], 1.0 / 70, slack) << "frame " << i;
  }
  std::string dir = testkit::temp_dir("flatblob");
  ASSERT_EQ(run("flatblob", dir, {{"VGAFX_FRAMES", "140"}, {"VGAFX_RECORD", dir + "/run.mp4"}}).status, 0);
  // The output is compared as a whole, so codec, pixel format and rate must all match. The 140
  // frames have to span exactly 2 seconds to average 70/1, which includes a proper length for the
  // last one.
  auto probe = testkit::run_program(
      "/usr/bin/ffprobe", dir, {},
      {"-v", "error", "-show_entries", "stream=avg_frame_rate,pix_fmt,codec_name", "-of", "compact", "run.mp4"});
  EXPECT_EQ(probe.out, "stream|codec_name=h264|pix_fmt=yuv420p|avg_frame_rate=70/1\n");
}

TEST(Video, LumaricFramesFollowItsTickPacing) {
  std::string dir = data_copy("lumaric");
  ASSERT_EQ(run("lumaric", dir, {{"VGAFX_FRAMES", "60"}, {"VGAFX_RECORD", dir + "/run.mp4"}}).status, 0);
  Decoded d = decode(dir + "/run.mp4");
  // One frame fewer than the 60 asked for is accepted.
  ASSERT_GE(d.frames, 59);
  // Each frame waits for the next tick of the 1193182 / 65536 Hz timer,
  // which it finds within the millisecond it polls in.
  const double tick = 65536.0 / 1193182;
  // The tick is about 54.9 ms, or 18.2 frames a second. The tolerance of 1.2 ms is a little wider
  // than the polling millisecond.
  for (size_t i = 1; i < d.times.size(); ++i) ASSERT_NEAR(d.times[i] - d.times[i - 1], tick, 0.0012) << "frame " << i;
}

// What ffprobe says of the file's video stream and its length: "RATE SECONDS".
std::string declared_rate(const std::string& dir, const std::string& file) {
  // With nw=1 and nk=1 ffprobe prints bare values, one a line, the stream's before the file's.
  // That order is why the first word read below is the rate and the second the duration, as in
  // "70/1 1.000000".
  auto probe = testkit::run_program("/usr/bin/ffprobe", dir, {},
                                    {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=r_frame_rate:format=duration", "-of", "default=nw=1:nk=1", file});
  std::istringstream lines(probe.out);
  std::string rate, seconds;
  lines >> rate >> seconds;
  return rate + " " + seconds;
}

// Turns "70/1" into 70. Text without a slash keeps the denominator 1, text that is no number gives
// 0, and a zero denominator also gives 0 instead of being divided by.
double fraction(const std::string& text) {
  double num = 0, den = 1;
  char slash = 0;
  std::istringstream in(text);
  in >> num >> slash >> den;
  return den ? num / den : 0;
}

// Frames of a plain "ffmpeg -i FILE out.mp4", which takes the rate the file declares.
int reencoded_frames(const std::string& dir, const std::string& file) {
  auto r = testkit::run_program("/usr/bin/ffmpeg", dir, {}, {"-v", "error", "-i", file, "reencoded.mp4"}, "", 60);
  // -1 marks a failed ffmpeg run, so it can never equal the number of frames the caller expects.
  int frames = r.status == 0 ? decode(dir + "/reencoded.mp4").frames : -1;
  // ffmpeg does not overwrite an existing file unasked, so the name must be free again for another
  // call in the same folder.
  unlink((dir + "/reencoded.mp4").c_str());
  return frames;
}

TEST(Video, EachFileDeclaresTheRateItPlaysAtSoAPlainReencodeKeepsItsFrames) {
  struct Case {
    const char* program;
    const char* ending;
    const char* frames;
    double rate;  // frames a second
  };
  const Case cases[] = {
      {"flatblob", ".mkv", "70", 70},
      {"flatblob", ".webm", "70", 70},
      {"flatblob", ".mp4", "70", 70},
      {"lumaric", ".mp4", "40", 1193182 / 65536.0},  // the BIOS tick
      {"lumaric", ".mkv", "40", 1193182 / 65536.0},
      {"vermiq", ".webm", "30", 1000 / 80.0},  // a frame every 80 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + c.ending);
    std::string dir = data_copy(c.program);
    std::string file = std::string("run") + c.ending;
    ASSERT_EQ(run(c.program, dir, {{"VGAFX_FRAMES", c.frames}, {"VGAFX_RECORD", dir + "/" + file}}).status, 0);
    std::istringstream declared(declared_rate(dir, file));
    std::string rate;
    double seconds = 0;
    declared >> rate >> seconds;
    // The tolerance is a thousandth of the rate, 0.07 for 70 and about 0.018 for the timer tick,
    // which leaves room for a rate written as a nearby fraction.
    EXPECT_NEAR(fraction(rate), c.rate, c.rate / 1000) << rate;
    EXPECT_GT(seconds, 0) << "a duration";
    int frames = decode(dir + "/" + file).frames;
    EXPECT_GE(frames, std::atoi(c.frames) - 1);
    // A declared rate well off the real one would make ffmpeg repeat or drop frames to keep to it,
    // and the two counts would part.
    EXPECT_EQ(reencoded_frames(dir, file), frames);
  }
}

// A window records in real time: frames come a little early or late. They
// still declare 70 frames a second and keep their count through a re-encode.
TEST(Video, FramesOffTheirRetraceStillDeclareSeventyFramesASecond) {
  for (host::RecordFormat format : {host::RecordFormat::Mp4, host::RecordFormat::Mkv, host::RecordFormat::Webm}) {
    std::string ending = host::record_ending(format);
    SCOPED_TRACE(ending);
    std::string dir = testkit::temp_dir("jitter");
    std::string file = "run" + ending;
    // The sink needs an open, empty file and takes the descriptor over, so this test does not
    // close it after open_sink.
    int fd = ::open((dir + "/" + file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string why;
    auto sink = host::open_sink(fd, format, host::RecordSize::Raw, 320, 200, &why);
    ASSERT_TRUE(sink) << why;
    // A RecordFrame holds both pixel buffers inside itself, more than 550 kB together, so it is
    // kept off the stack.
    auto frame = std::make_unique<host::RecordFrame>();
    frame->width = 320;
    frame->height = 200;
    // Shifts in microseconds from the exact retrace. The sharpest step back is 3200, from 1900 to
    // -1300, which still leaves about 11 ms between two frames, so the times given to the sink
    // always increase.
    const long long offsets_us[] = {0, 1900, -1300, 700, -2100, 300, 2400, -600, 1100};
    const int kFrames = 90;
    long long t = 0;
    for (int i = 0; i < kFrames; ++i) {
      // Frame 1 gets 14285714 + 1900000 + 5000000000 = 5016185714 ns. Multiplying before dividing
      // keeps the rounding from adding up over the run, and starting at five seconds means that
      // the declared rate must not rest on a first time of zero.
      t = i * 1000000000LL / 70 + offsets_us[i % 9] * 1000 + 5000000000LL;
      // 64000 is 320 x 200, the part of the index buffer that a frame of this size uses. The fill
      // value is the frame's number, which stays below 256.
      std::memset(frame->indices, i, 64000);
      ASSERT_TRUE(sink->add(*frame, t, &why)) << why;
    }
    // The end lies one refresh after the last frame's time, so that frame gets a normal length
    // too.
    ASSERT_TRUE(sink->finish(t + 1000000000LL / 70, &why)) << why;
    // The sink owns the descriptor, so it is destroyed before the other tools open the file.
    sink.reset();
    // Five characters take in the space after the rate, so a longer denominator such as 1001
    // cannot pass for 1.
    EXPECT_EQ(declared_rate(dir, file).substr(0, 5), "70/1 ");
    EXPECT_EQ(decode(dir + "/" + file).frames, kFrames);
    EXPECT_EQ(reencoded_frames(dir, file), kFrames);
  }
}

// vermiq's one-pixel lines keep their colours in the lossy formats: every lit
// pixel of the lossless MKV is within a small step of the MP4's and WebM's.
TEST(Video, VermiqsLinesKeepTheirColoursInTheLossyFormats) {
  std::string dir = testkit::temp_dir("vermiq");
  // Records vermiq afresh for each format and returns the last decoded picture, with its size
  // through w and h. The runs must draw the same picture at the same frame for the comparison
  // between formats to mean anything.
  auto frame_of = [&](const std::string& file, int* w, int* h) {
    testkit::Env env{{"VGAFX_FRAMES", "60"}, {"VGAFX_RECORD", dir + "/" + file}};  // cyan by then
    EXPECT_EQ(run("vermiq", dir, env).status, 0);
    std::vector<uint8_t> last;
    Decoded d = decode(dir + "/" + file, [&](int, const std::vector<uint8_t>& rgb) { last = rgb; });
    *w = d.width;
    *h = d.height;
    return last;
  };
  int w = 0, h = 0;
  std::vector<uint8_t> exact = frame_of("run.mkv", &w, &h);
  ASSERT_EQ(w, 640);
  for (const char* lossy_file : {"run.mp4", "run.webm"}) {
    SCOPED_TRACE(lossy_file);
    int lw = 0, lh = 0;
    std::vector<uint8_t> lossy = frame_of(lossy_file, &lw, &lh);
    ASSERT_EQ(lw % 640, 0);
    ASSERT_FALSE(lossy.empty());
    // times is the whole factor by which the lossy picture is enlarged: a width of 1280 gives 2,
    // and source pixel (10, 5) is then looked up at (20, 10), the top left of its block.
    int times = lw / 640, lit = 0, off = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint8_t* e = &exact[(static_cast<size_t>(y) * 640 + x) * 3];
        // Black pixels are left out, otherwise the large background would hide lines that lost
        // their colour.
        if (!e[0] && !e[1] && !e[2]) continue;
        ++lit;
        const uint8_t* l = &lossy[(static_cast<size_t>(y * times) * lw + x * times) * 3];
        for (int k = 0; k < 3; ++k)
          if (std::abs(e[k] - l[k]) > 48) {
            // A pixel counts once however many of its channels are off, so off and lit are both
            // numbers of pixels.
            ++off;
            break;
          }
      }
    // Makes sure that enough was drawn for the share below to say something.
    ASSERT_GT(lit, 500);
    // Fewer than one lit pixel in twenty may be off: of 1000 lit pixels 49 pass and 50 do not. The
    // multiplication avoids rounding in a division.
    EXPECT_LT(off * 20, lit) << off << " of " << lit << " lit pixels off by more than 48";
  }
}

// --- the GIF ----------------------------------------------------------------------

struct GifFacts {
  int width = 0, height = 0, frames = 0;
  // The sum of all delays, that is the time one pass through the GIF takes.
  int delay_cs = 0;
  std::vector<int> delays;  // each frame's, in hundredths of a second
  bool ok = false;
};

GifFacts read_gif(const std::string& path) {
  GifFacts g;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return g;
  // Slurping reads every image into memory at once. If it fails, ok stays false and the other
  // facts stay zero.
  if (DGifSlurp(gif) == GIF_OK) {
    g.ok = true;
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    g.frames = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb;
      // An image without a graphics control block adds no delay, so delays can be shorter than
      // frames.
      if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) continue;
      g.delay_cs += gcb.DelayTime;
      g.delays.push_back(gcb.DelayTime);
    }
  }
  // Outside the branch above, so the file and what was read of it are released when slurping
  // failed as well.
  DGifCloseFile(gif, &error);
  return g;
}

TEST(Gif, ASeventyHertzRunPlaysInRealTime) {
  struct Case {
    const char* program;
    const char* frames;
    const char* size;
    int width, height;
    double seconds;  // the run's length: its frames at their own pace
  };
  const Case cases[] = {
      {"flatblob", "140", "", 320, 200, 140 / 70.0},
      {"flatblob", "70", "4:3", 640, 480, 70 / 70.0},
      {"twirlix", "70", "", 320, 200, 70 / 70.0},  // true colour: a palette a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.size);
    std::string dir = data_copy(c.program);
    auto r = run(c.program, dir,
                 {{"VGAFX_FRAMES", c.frames}, {"VGAFX_RECORD", dir + "/run.gif"}, {"VGAFX_RECORD_SIZE", c.size}});
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;  // twirlix ends with 1, as it always did
    GifFacts g = read_gif(dir + "/run.gif");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    // The delays add up to the run's length within one frame (the last one
    // is shown for the least a viewer honours).
    EXPECT_NEAR(g.delay_cs / 100.0, c.seconds, 1.0 / 70 + 0.01);
    // Delays are whole hundredths, so frames 14.3 ms apart cannot all keep a delay of their own.
    // At 2 hundredths each, 140 frames would come down to about 100, well above the limit of 46
    // asked for here.
    EXPECT_GT(g.frames, std::atoi(c.frames) / 3) << "frames are merged, not dropped wholesale";
  }
}

TEST(Gif, PaletteChangesBackAndForthKeepEveryFrameAndLeakNothing) {
  // A frame with a palette of its own followed by one with the first frame's:
  // the sanitizer build's run of this fails on a leaked colour map.
  std::string dir = testkit::temp_dir("palettes");
  auto r = run("hostprobe", dir, {{"VGAFX_RECORD", dir + "/run.gif"}}, {"palettes", "7"});
  ASSERT_EQ(r.status, 0) << r.err;
  GifFacts g = read_gif(dir + "/run.gif");
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.frames, 7);
  // Without a third argument the program's frames come to 4 hundredths each, so seven frames make
  // 28.
  EXPECT_EQ(g.delay_cs, 7 * 4);
}

TEST(Gif, EachFrameEndsAtItsTimeRoundedToTheHundredth) {
  // Frames 26 ms apart end at 2.6, 5.2, 7.8, 10.4 ... hundredths: shown
  // 3, 2, 3, 2 ... (truncated ends would give 2, 3, 2, 3).
  std::string dir = testkit::temp_dir("delays");
  auto r = run("hostprobe", dir, {{"VGAFX_RECORD", dir + "/run.gif"}}, {"palettes", "8", "26"});
  ASSERT_EQ(r.status, 0) << r.err;
  GifFacts g = read_gif(dir + "/run.gif");
  ASSERT_TRUE(g.ok);
  std::vector<int> expected;
  // Each delay is the difference of two rounded ends: (26 + 5) / 10 = 3 and (52 + 5) / 10 = 5 give
  // delays of 3 and then 2. Rounding the ends instead of the delays keeps the error from growing,
  // so all eight come to 21 hundredths for 208 ms.
  for (int i = 1; i <= 8; ++i) expected.push_back((26 * i + 5) / 10 - (26 * (i - 1) + 5) / 10);
  EXPECT_EQ(g.delays, expected);
}

TEST(Gif, ALoopedClipsLastFrameLastsAsLongAsTheOneBefore) {
  // lumaric fades out for seconds after the Esc at the clip's last frame:
  // recorded as it ran, the last frame lasts until the run ended; as a
  // looped clip it lasts as long as the frame before it.
  for (const char* loop : {"", "1"}) {
    SCOPED_TRACE(std::string("VGAFX_RECORD_LOOP=") + loop);
    std::string dir = data_copy("lumaric");
    auto r = run("lumaric", dir,
                 {{"VGAFX_FRAMES", "60"}, {"VGAFX_FRAME_RANGE", "1-60"}, {"VGAFX_RECORD", dir + "/run.gif"},
                  {"VGAFX_RECORD_LOOP", loop}});
    ASSERT_EQ(r.status, 0) << r.err;
    GifFacts g = read_gif(dir + "/run.gif");
    ASSERT_TRUE(g.ok);
    // The next line reads the last two delays, so a shorter list must stop the test here.
    ASSERT_GE(g.delays.size(), 3u);
    const int last = g.delays.back(), before = g.delays[g.delays.size() - 2];
    // A frame at lumaric's usual pace lasts 5 or 6 hundredths, so more than 100 can only come from
    // the time after the clip.
    if (*loop) EXPECT_EQ(last, before);
    else EXPECT_GT(last, 100) << "the fade after the clip was not timed into its last frame";
  }
}

// --- failed writes ----------------------------------------------------------------

TEST(RecordingFailure, AFullDeviceEndsTheRunWithOneLineAndLeavesItAlone) {
  for (const char* ending : {".gif", ".mp4", ".mkv", ".webm"}) {
    SCOPED_TRACE(ending);
    std::string dir = testkit::temp_dir("full");
    std::string path = dir + "/run" + ending;
    // The link gives the recorder a name with the ending it needs, while the writes land on a
    // device that reports itself full each time.
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "140"}, {"VGAFX_RECORD", path}});
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared, so there must be one line, naming the path the user gave
    // and not the device behind it.
    EXPECT_EQ(r.err, "vgafx: cannot write " + path + ": No space left on device\n");
    struct stat st;
    // lstat looks at the link itself, the stat below at what it leads to. Together they show that
    // the cleanup after the failed write removed neither.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST(RecordingFailure, ADiskThatFillsUpLeavesNoFileBehind) {
  std::string dir = testkit::temp_dir("smallfs");
  std::string fs = dir + "/fs";
  mkdir(fs.c_str(), 0755);
  // mount is tried only for root, and the test is skipped where either condition is not met.
  if (geteuid() != 0 || mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "a small file system needs root and tmpfs: not tested here";
  for (const char* ending : {".gif", ".mp4", ".mkv", ".webm"}) {
    SCOPED_TRACE(ending);
    std::string path = fs + "/run" + ending;
    auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "400"}, {"VGAFX_RECORD", path}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vgafx: cannot write " + path + ": No space left on device\n");
    EXPECT_FALSE(testkit::file_exists(path)) << "no corrupt file is left as if done";
  }
  // A session that fills the disk as it runs: the full disk is the reason.
  testkit::write_file(fs + "/filler", std::vector<uint8_t>(200 * 1024, 1));
  // The filler leaves about 56 of the 256 KiB, enough to begin a session but not for one of 30000
  // frames, so the write fails while the program runs.
  std::string filling = fs + "/filling.session";
  auto full = run("flatblob", dir, {{"VGAFX_FRAMES", "30000"}, {"VGAFX_SESSION", filling}});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vgafx: cannot write " + filling + ": No space left on device\n");
  EXPECT_FALSE(testkit::file_exists(filling));
  // A session on a disk with no room left.
  testkit::write_file(fs + "/filler", std::vector<uint8_t>(256 * 1024, 1));  // as much as fits
  std::string session = fs + "/run.session";
  auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "400"}, {"VGAFX_SESSION", session}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vgafx: cannot write " + session + ": No space left on device\n");
  EXPECT_FALSE(testkit::file_exists(session));
  // A mount outlives the test process. The checks after it are all EXPECTs, since a failing ASSERT
  // would return before this line and leave the file system mounted.
  umount(fs.c_str());
}

TEST(RecordingFailure, ASessionIsNeverPutInPlaceOfADevice) {
  std::string dir = testkit::temp_dir("session");
  auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "5"}, {"VGAFX_SESSION", "/dev/null"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vgafx: VGAFX_SESSION=\"/dev/null\": cannot write the file: not a regular file\n");
  struct stat st;
  // Renaming a finished file over the device would turn it into a regular file, which a run as
  // root could do. This shows it is still a device.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Names of the files in a folder other than those given.
std::vector<std::string> other_files(const std::string& dir, const std::vector<std::string>& known) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened gives an empty list, the same answer as one without further
  // files.
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && std::find(known.begin(), known.end(), name) == known.end())
      names.push_back(name);
  }
  if (d) closedir(d);
  return names;
}

TEST(RecordingFailure, AnEarlierFileStaysWholeUntilTheRecordingIsDone) {
  struct Case {
    const char* what;
    const char* program;  // volblob without its data fails before its first frame
    bool through_link;    // rec/run.mp4 -> ../keep/old.mp4
    // 0 lets the run end by itself.
    int kill_after_ms;    // SIGKILL mid-run
  };
  const Case cases[] = {
      {"a run that fails before its first frame", "volblob", false, 0},
      {"the same through a link", "volblob", true, 0},
      {"a run killed mid-recording", "flatblob", false, 700},
      {"the same through a link", "flatblob", true, 700},
  };
  const std::vector<uint8_t> earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = testkit::temp_dir("earlier");
    mkdir((dir + "/rec").c_str(), 0755);
    mkdir((dir + "/keep").c_str(), 0755);
    // The file that holds the earlier bytes: the link's target in the link cases, else the file at
    // the recording's own name.
    std::string kept = dir + (c.through_link ? "/keep/old.mp4" : "/rec/run.mp4");
    testkit::write_file(kept, earlier);
    if (c.through_link) {
      ASSERT_EQ(symlink("../keep/old.mp4", (dir + "/rec/run.mp4").c_str()), 0);
    }
    // Called directly because run has no way to pass a signal and its delay. The recording's path
    // is relative, so it is resolved from the folder the program runs in.
    auto r =
        testkit::run_program(testkit::bin(c.program), dir,
                             {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "100000"}, {"VGAFX_RECORD", "rec/run.mp4"}}, {},
                             "", 60, c.kill_after_ms ? SIGKILL : 0, c.kill_after_ms);
    // A run ended by a signal is reported as 128 plus its number, 137 for SIGKILL.
    EXPECT_EQ(r.status, c.kill_after_ms ? 128 + SIGKILL : 1) << r.err;
    EXPECT_EQ(testkit::read_file(kept), earlier);
    std::string link_target;
    if (c.through_link) {
      char target[256] = {};
      // readlink does not terminate what it writes. One byte of the zeroed buffer is held back so
      // that the text can be compared as a string.
      EXPECT_GT(readlink((dir + "/rec/run.mp4").c_str(), target, sizeof target - 1), 0) << "the link stays";
      EXPECT_STREQ(target, "../keep/old.mp4");
    }
    // SIGKILL gives a program no chance to remove its temporary, so leftovers are checked only for
    // runs that ended by themselves. Both folders are searched, since the temporary lies beside
    // the file the name stands for, which may be the link's target.
    if (!c.kill_after_ms) {
      EXPECT_EQ(other_files(dir + "/rec", {"run.mp4"}), std::vector<std::string>{}) << "no temporary is left";
      EXPECT_EQ(other_files(dir + "/keep", {"old.mp4"}), std::vector<std::string>{});
    }
  }
}

TEST(RecordingFailure, AFinishedRecordingReplacesAnEarlierFileAndSaysSo) {
  struct Case {
    const char* what;
    bool through_link;
    const char* said;
  };
  const Case cases[] = {
      {"a file", false, "vgafx: replaced the earlier rec/run.mkv\n"},
      {"a link's target, the link kept", true, "vgafx: replaced the earlier rec/run.mkv (rec/../keep/old.mkv)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = testkit::temp_dir("replace");
    mkdir((dir + "/rec").c_str(), 0755);
    mkdir((dir + "/keep").c_str(), 0755);
    std::string kept = dir + (c.through_link ? "/keep/old.mkv" : "/rec/run.mkv");
    testkit::write_file(kept, {'o', 'l', 'd'});
    if (c.through_link) {
      ASSERT_EQ(symlink("../keep/old.mkv", (dir + "/rec/run.mkv").c_str()), 0);
    }
    auto r = run("flatblob", dir, {{"VGAFX_FRAMES", "10"}, {"VGAFX_RECORD", "rec/run.mkv"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.said);
    // Decoded from the file that held the old bytes, so in the link case this proves that the
    // recording went through to the target.
    EXPECT_EQ(decode(kept).frames, 10);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/rec/run.mkv").c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.through_link);
  }
}

TEST(RecordingFailure, AFifoIsRefusedAtOnce) {
  std::string dir = testkit::temp_dir("fifo");
  std::string path = dir + "/run.mp4";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // Opening a FIFO for writing would wait for a reader for ever.
  auto r = testkit::run_program(testkit::bin("flatblob"), dir,
                                {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "10"}, {"VGAFX_RECORD", path}}, {}, "",
                                /*timeout_s=*/10);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vgafx: VGAFX_RECORD=\"" + path + "\": cannot write the file: not a regular file\n");
}

// --- sessions ---------------------------------------------------------------------

// A headless session replayed gives the same frames, text and rate.
TEST(Session, ReplayedHeadlessItGivesTheSameFramesAndText) {
  struct Case {
    const char* program;
    testkit::Env env;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"lumaric", {{"VGAFX_KEYS", "50:space,100:space"}, {"VGAFX_FRAMES", "200"}}, {}},
      {"volblob", {{"VGAFX_FRAMES", "50"}}, {}},
      {"vermiq", {{"VGAFX_FRAMES", "20"}, {"VGAFX_TIME", "08:15:00"}}, {}},
      {"twirlix", {{"VGAFX_FRAMES", "20"}}, {"RGB565"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string dir = data_copy(c.program);
    testkit::Env first = c.env;
    first.push_back({"VGAFX_SESSION", dir + "/run.session"});
    first.push_back({"VGAFX_CAPTURE", dir + "/a"});
    auto a = run(c.program, dir, first, c.args);
    // Keys, frame limit and clock are not given again, as they have to come from the session. The
    // arguments are, because a session recorded with others is refused.
    auto b = run(c.program, dir, {{"VGAFX_REPLAY", dir + "/run.session"}, {"VGAFX_CAPTURE", dir + "/b"}}, c.args);
    // Compared with each other and not with 0, since a good run of twirlix may end with 1.
    EXPECT_EQ(a.status, b.status) << b.err;
    EXPECT_EQ(a.out, b.out);
    auto fa = testkit::frame_files(dir + "/a"), fb = testkit::frame_files(dir + "/b");
    // Equal lists let the loop below read each name in both folders, and the check for an empty
    // list keeps two runs without captures from passing.
    ASSERT_EQ(fa, fb);
    ASSERT_FALSE(fa.empty());
    for (const auto& f : fa) ASSERT_EQ(testkit::read_file(dir + "/a/" + f), testkit::read_file(dir + "/b/" + f)) << f;
  }
}

std::string read_text(const std::string& path) {
  auto bytes = testkit::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const std::string& text) {
  testkit::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(Session, AFileThatDoesNotFitIsRefusedBeforeAnythingOpens) {
  std::string dir = data_copy("lumaric");
  ASSERT_EQ(run("lumaric", dir, {{"VGAFX_FRAMES", "30"}, {"VGAFX_SESSION", dir + "/good.session"}}).status, 0);
  const std::string good = read_text(dir + "/good.session");
  // Changes the first match only. If the text is not found the session stays good, and its case
  // then fails on the exit status instead of passing unnoticed.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  // The good session with one line more after its start line (line 6).
  const std::string start = "\nstart 43200000000000\n";
  // The start line is the session's fifth, so an added line is its sixth, and the second of two
  // added lines its seventh. In the case with two frames, 604800000000 microseconds is exactly a
  // week and still accepted; the 1 after it goes over, so the seventh line is the one named.
  auto with_line = [&](const std::string& line) { return replace(start, start + line + "\n"); };
  struct Case {
    const char* what;
    std::string text;     // the session file's content; empty: no file
    const char* program;  // the program replaying it
    const char* reason;
  };
  const Case cases[] = {
      {"another program", good, "volblob", "a session of lumaric, not of volblob"},
      {"not a session", "GIF89a", "lumaric", "not a session file"},
      {"truncated", good.substr(0, good.rfind("end ")), "lumaric", "truncated"},
      {"cut inside a line", good.substr(0, good.size() / 2), "lumaric", ""},
      {"corrupt line", replace("\nk ", "\nk x "), "lumaric", "damaged at line"},
      {"counts differ", replace("\nend ", "\n14000\nend "), "lumaric", "damaged at line"},
      {"other arguments", replace("arguments ", "arguments RGB565"), "lumaric", "recorded with other arguments"},
      // Values out of range, refused on the line that holds them.
      {"start after midnight", replace(start, "\nstart 9223372036854775807\n"), "lumaric", "damaged at line 5"},
      {"a frame a fortnight on", with_line("1209600000000"), "lumaric", "damaged at line 6"},
      {"frames adding up past a week", with_line("604800000000\n1"), "lumaric", "damaged at line 7"},
      {"a frame before the one before", with_line("-1"), "lumaric", "damaged at line 6"},
      {"a frame past 64 bits", with_line("9223372036854775808"), "lumaric", "damaged at line 6"},
      {"a read repeated 10^8 times", with_line("t 0 100000000"), "lumaric", "damaged at line 6"},
      {"a clock past 32 bits", with_line("h 4294967295\nh 1"), "lumaric", "damaged at line 7"},
      {"a clock below zero", with_line("s -1"), "lumaric", "damaged at line 6"},
      {"a key for a poll not yet reached", with_line("k 9223372036854775807 32"), "lumaric", "damaged at line 6"},
      {"larger than a session can be", good + std::string(64 << 20, '\n'), "lumaric",
       "larger than a session can be (64 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir + "/bad.session";
    unlink(path.c_str());
    if (!c.text.empty()) write_text(path, c.text);
    // lumaric replays in the folder where the good session was recorded, so its data matches and
    // only the altered text can be the reason for a refusal.
    std::string run_dir = std::string(c.program) == "lumaric" ? dir : data_copy(c.program);
    auto r = run(c.program, run_dir, {{"VGAFX_REPLAY", path}, {"VGAFX_CAPTURE", run_dir + "/cap"}});
    EXPECT_EQ(r.status, 2);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with these words.
    EXPECT_EQ(r.err.rfind("vgafx: VGAFX_REPLAY=\"" + path + "\" is malformed: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_TRUE(testkit::frame_files(run_dir + "/cap").empty());
  }
  // A file that cannot be read is not malformed.
  std::string missing = dir + "/missing.session";
  auto gone = run("lumaric", dir, {{"VGAFX_REPLAY", missing}});
  EXPECT_EQ(gone.status, 2);
  EXPECT_EQ(gone.err, "vgafx: VGAFX_REPLAY=\"" + missing + "\": cannot read it (No such file or directory)\n");
  // The data folder changed since the session was recorded.
  std::string changed = data_copy("lumaric");
  // One data file gets other contents while the session stays as recorded, so the refusal has to
  // come from comparing the data.
  write_text(changed + "/texture.pal", "another palette");
  auto r = run("lumaric", changed, {{"VGAFX_REPLAY", dir + "/good.session"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("recorded with other data"), std::string::npos) << r.err;
}

TEST(Session, ReadsRepeatedManyTimesCostTheirLineNotTheirCount) {
  // 10^8 reads in a hundred lines (lumaric does not make them: the replay of
  // time ends where it stops following, its keys still end it at frame 30).
  std::string dir = data_copy("lumaric");
  ASSERT_EQ(run("lumaric", dir, {{"VGAFX_FRAMES", "30"}, {"VGAFX_SESSION", dir + "/s"}}).status, 0);
  std::string text = read_text(dir + "/s");
  // The closing line holds the numbers of frames, keys and reads in that order, and the four
  // characters skipped below are its leading word and space.
  size_t end = text.rfind("end ");
  std::istringstream counts(text.substr(end + 4));
  long long frames, keys, reads;
  counts >> frames >> keys >> reads;
  std::string many;
  for (int i = 0; i < 100; ++i) many += "t 0 1000000\n";
  // The added lines stand for 100 x 1000000 reads, so the closing count grows by the same
  // 100000000. Left as it was, it would not match the lines and the session would be refused as
  // damaged.
  text = text.substr(0, end) + many + "end " + std::to_string(frames) + " " + std::to_string(keys) + " " +
         std::to_string(reads + 100000000) + "\n";
  write_text(dir + "/s", text);
  auto r = run("lumaric", dir, {{"VGAFX_REPLAY", dir + "/s"}});
  EXPECT_EQ(r.status, 0) << r.err;
  if (testkit::memory_is_measurable) {
    // Expanding the reads would take 400 MB even at four bytes each, far over this limit, so
    // passing it means that a repeated line is kept as one entry.
    EXPECT_LT(r.peak_kb, 256L * 1024) << "kB at the peak of the replay";
  }
}

TEST(Session, WhereItEndsEarlyTheRunGoesOnAsTheKeyScriptsEndDoes) {
  // The first 40 frames of a session without its keys: the replay follows
  // them, then runs on in virtual time until lumaric's show ends by itself.
  std::string dir = data_copy("lumaric");
  ASSERT_EQ(run("lumaric", dir, {{"VGAFX_FRAMES", "300"}, {"VGAFX_SESSION", dir + "/s"}}).status, 0);
  std::istringstream in(read_text(dir + "/s"));
  std::string line, cut;
  long frames = 0, reads = 0;
  while (std::getline(in, line) && frames < 40) {
    // Key lines are dropped along with any closing line, which is written anew below to match what
    // is kept.
    if (line[0] == 'k' || line[0] == 'e' || line.rfind("end", 0) == 0) continue;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) ++frames;
    if ((line[0] == 't' || line[0] == 'h' || line[0] == 's') && line[1] == ' ') {
      std::istringstream f(line);
      char kind;
      long long delta, count;
      f >> kind >> delta;
      // A read line without a count stands for one read: "t 5" adds 1 and "t 0 3" adds 3. The sum
      // goes into the new closing line, which has to agree with the lines above it.
      reads += (f >> count) ? count : 1;
    }
    cut += line + "\n";
  }
  cut += "end " + std::to_string(frames) + " 0 " + std::to_string(reads) + "\n";
  write_text(dir + "/early", cut);
  auto all = run("lumaric", dir, {{"VGAFX_CAPTURE", dir + "/all"}});
  auto r = run("lumaric", dir, {{"VGAFX_REPLAY", dir + "/early"}, {"VGAFX_CAPTURE", dir + "/early-cap"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the names are compared, so this checks that both runs showed the same number of frames
  // and not that the pictures are equal.
  EXPECT_EQ(testkit::frame_files(dir + "/early-cap"), testkit::frame_files(dir + "/all"))
      << "the whole show, as a run without keys";
}

TEST(Session, TheKeyScriptPastTheSessionsEndStillApplies) {
  // flatblob waits for a key for ever: a session that ended on Ctrl+C (here:
  // without its Esc) is ended by VGAFX_FRAMES past its last frame, while
  // the script's items within the session are its own already.
  std::string dir = testkit::temp_dir("flatblob");
  ASSERT_EQ(
      run("flatblob", dir, {{"VGAFX_FRAMES", "100"}, {"VGAFX_SESSION", dir + "/s"}, {"VGAFX_CAPTURE", dir + "/a"}})
          .status,
      0);
  std::string text = read_text(dir + "/s");
  size_t key = text.find("\nk 100 27\ne 100 1\n");
  ASSERT_NE(key, std::string::npos) << text.substr(text.size() - 80);
  // The erased text begins with a line break and stops before its last one, so the lines on either
  // side stay apart.
  text.erase(key, std::strlen("\nk 100 27\ne 100 1"));
  // Two key lines are gone, so the closing line's key count drops from 2 to 0 to stay true.
  text.replace(text.rfind("end 100 2 "), std::strlen("end 100 2 "), "end 100 0 ");
  write_text(dir + "/s", text);
  auto r = run("flatblob", dir, {{"VGAFX_REPLAY", dir + "/s"}, {"VGAFX_FRAMES", "150"}, {"VGAFX_CAPTURE", dir + "/b"}});
  EXPECT_EQ(r.status, 0) << r.err;
  auto b = testkit::frame_files(dir + "/b");
  ASSERT_EQ(b.size(), 150u);
  // Walks the frames of the first run only, so the 100 from the session must be identical, while
  // the 50 after it are checked by their number alone.
  for (const auto& f : testkit::frame_files(dir + "/a"))
    ASSERT_EQ(testkit::read_file(dir + "/a/" + f), testkit::read_file(dir + "/b/" + f)) << f;
}

}  // namespace

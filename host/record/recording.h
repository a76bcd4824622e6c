// recording.h - the pieces behind every moving record of a run: the frame as
// the recorders take it, the file formats (GIF, H.264 MP4, lossless MKV, VP9
// WebM), the picture size, and the sinks that write one format.
//
//   RecordFrame f;  take_record_frame(f);             // the display as it stands
//   auto sink = open_sink(fd, format, size, f.width, f.height, &why);
//   sink->add(f, time_ns, &why); ...; sink->finish(end_ns, &why);
//
// A sink writes from whatever thread calls it; the recorder front
// (recorder.cpp) decides whether that is the program's thread (headless: the
// program waits for the encoder) or a thread of its own (window). Not for
// programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display.h"
#include "settings.h"

namespace host {

// One frame of the display: indices with an 8-bit palette (mode 13h with the
// DAC widened as the capture does, the 16-colour screen with its standard
// colours) or true-colour pixels.
struct RecordFrame {
  int width = 0, height = 0;
  bool true_colour = false;
  int colours = 256;  // palette entries that matter
  uint8_t palette[256][3] = {};
  uint8_t indices[640 * 480] = {};
  uint32_t pixels[320 * 200] = {};  // 0x00RRGGBB
};

// The display as it stands (or d); false in text mode.
bool take_record_frame(RecordFrame& frame, const Display& d = g_display);

// The picture size a recording of a w x h display gets.
void record_picture_size(RecordFormat format, RecordSize size, int w, int h, int* out_w, int* out_h);

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Adds a frame shown from time_ns on. False (with why) when a write failed.
  virtual bool add(const RecordFrame& frame, long long time_ns, std::string* why) = 0;
  // Ends the recording at end_ns; false (with why) when a write failed.
  virtual bool finish(long long end_ns, std::string* why) = 0;
};

// Sets up the encoder for w x h frames writing to fd, an open empty file
// that the sink takes over (and closes). nullptr with why on failure.
// loop_clip: the last frame lasts as long as the one before it (recorder_loop_clip).
std::unique_ptr<FrameSink> open_gif_sink(int fd, RecordSize size, int w, int h, std::string* why,
                                         bool loop_clip = false);
// The videos come from a library of their own (vgafx-video.so beside the
// program, video.cpp), loaded at the first video a run writes, so that a run
// without one never loads FFmpeg.
std::unique_ptr<FrameSink> open_video_sink(int fd, RecordFormat format, RecordSize size, int w, int h,
                                           std::string* why);
std::unique_ptr<FrameSink> open_sink(int fd, RecordFormat format, RecordSize size, int w, int h, std::string* why);

// Nearest-neighbour enlargement tables: output column x shows source column
// column[x], output row y source row row[y].
struct Enlargement {
  int out_w = 0, out_h = 0;
  int column[1440] = {};
  int row[1080] = {};
  void build(int w, int h, int ow, int oh) {
    out_w = ow;
    out_h = oh;
    for (int x = 0; x < ow; ++x) column[x] = x * w / ow;
    for (int y = 0; y < oh; ++y) row[y] = y * h / oh;
  }
};

// The video library's one entry: a sink writing an ow x oh video of w x h
// frames to fd (which it takes over); nullptr with why on failure.
extern "C" FrameSink* vgafx_video_sink(int fd, RecordFormat format, int w, int h, int ow, int oh, std::string* why);

// A recording's file while it is written. The name is followed through
// symbolic links to the file it stands for; the recording goes to a
// temporary beside that file (NAME.tmp-XXXXXX), so an existing file stays
// whole until the recording is, and whatever a crash leaves is never at the
// name. A device (/dev/full, /dev/null) is written in place; a FIFO, a
// socket or a folder is refused at once.
struct RecordTarget {
  std::string name;        // as the user gave it
  std::string final_path;  // the file it stands for
  std::string temp_path;   // empty: written in place
  bool replaces = false;   // a file is at final_path now
  bool fresh = false;      // the name must stay free: never replace a file
};

// Opens the file to write; -1 with why on failure. fresh: a name the host
// made up, which must not exist (nor exist when it is published).
int open_record_target(const std::string& name, bool fresh, RecordTarget* target, std::string* why);
// Puts the finished (flushed, synced, closed) recording at its name; false
// with why when that failed (the temporary is then removed).
bool publish_record_target(RecordTarget& target, std::string* why);
// Removes the temporary of a recording that is not kept; the file at the
// name, and a device written in place, are left as they are.
void discard_record_target(RecordTarget& target);
// "replaced the earlier NAME" (and the file a link led to), for the line
// that says a recording is done.
std::string replaced_words(const RecordTarget& target);

}  // namespace host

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

#include "settings.h"

namespace host {

// One frame of the display: indices with an 8-bit palette (mode 13h with the
// DAC widened as the capture does, the 16-colour screen with its standard
// colours) or true-colour pixels.
struct RecordFrame {
  int width = 0, height = 0;
  bool true_colour = false;
  int colours = 256;                 // palette entries that matter
  uint8_t palette[256][3] = {};
  uint8_t indices[640 * 480] = {};
  uint32_t pixels[320 * 200] = {};   // 0x00RRGGBB
};

// The display as it stands; false in text mode.
bool take_record_frame(RecordFrame& frame);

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
std::unique_ptr<FrameSink> open_gif_sink(int fd, RecordSize size, int w, int h, std::string* why);
std::unique_ptr<FrameSink> open_video_sink(int fd, RecordFormat format, RecordSize size, int w, int h,
                                           std::string* why);
std::unique_ptr<FrameSink> open_sink(int fd, RecordFormat format, RecordSize size, int w, int h,
                                     std::string* why);

// Nearest-neighbour enlargement tables: output column x shows source column
// column[x], output row y source row row[y].
struct Enlargement {
  int out_w = 0, out_h = 0;
  int column[1440] = {};
  int row[1080] = {};
  void build(int w, int h, int ow, int oh);
};

// Removes a recording that could not be finished, when it is a regular file
// (never a device such as /dev/full).
void remove_failed_recording(const std::string& path);

}  // namespace host

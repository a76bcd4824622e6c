// session.h - a session: everything a run received that was not fixed by
// its settings and data (the keys with the poll they entered at, the time of
// every frame and every clock value read), written as it happens and fed back
// later so that the run repeats frame for frame.
//
// Recording (VGAFX_SESSION):
//   SessionWriter w;  w.open("run.session", "lumaric", start_ns, &why);
//   w.key(poll, code);  w.esc(poll, true);  w.frame(t_ns);  w.read('t', value);
//   w.commit(&why);                     // trailer, flush, fsync, rename
//
// Replay (VGAFX_REPLAY): SessionReader::load checks the whole file (the
// program, the data folder's checksum, the arguments, the trailer) before
// anything opens; the host then takes its keys by poll and its times in
// order. The file format is described in the README ("Recording and replay").
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fileio.h"

namespace host {

// The checksum of the data folder a program runs in: every non-empty regular
// file of the current folder by name and content, except recordings,
// pictures, sessions and the files named in skip (the session being written,
// which is not a session yet).
std::string data_folder_checksum(const std::vector<std::string>& skip);

// The program's arguments as one line, each %-escaped, separated by spaces.
std::string program_arguments();

class SessionWriter {
 public:
  bool open(const std::string& path, const std::string& program, long long start_ns, std::string* why);
  bool active() const { return out_ != nullptr; }
  void key(long poll, int code);
  void esc(long poll, bool down);
  void frame(long long time_ns);
  void read(char clock, uint32_t value);  // 't' ticks, 'h' hundredths, 's' time-of-day seconds
  bool commit(std::string* why);

 private:
  void flush_reads();

  std::unique_ptr<fileio::SafeWriter> out_;
  char repeated_clock_ = 0;       // reads of one clock with one difference, not yet written
  long long repeated_delta_ = 0;
  long repeated_count_ = 0;
  long long start_ns_ = 0;
  long long last_frame_us_ = 0;
  uint32_t last_read_[3] = {};
  long frames_ = 0, keys_ = 0, reads_ = 0;
};

class SessionReader {
 public:
  struct KeyEvent {
    long poll;
    int code;  // a character code, or -1 / -2 for Esc pressed / released
  };
  struct TimeEvent {
    char kind;       // 'f' a frame, or the clock read ('t', 'h', 's')
    long long value; // the frame's time (ns of the day), or the value read
  };

  // Reads and checks the file; false with why (one line's worth) when it does
  // not fit this program, its data or its arguments, or is damaged.
  bool load(const std::string& path, const std::string& program, std::string* why);
  long long start_ns() const { return start_ns_; }
  // The last poll the session speaks of: its frames, or a later key's poll.
  long last_poll() const { return last_poll_; }

  // The next key event at or before poll, or any next one (poll < 0).
  const KeyEvent* next_key(long poll);
  bool keys_left() const { return next_key_ < keys_.size(); }
  // The next time event when it is of this kind; nullptr (and the replay of
  // time ends) otherwise.
  const TimeEvent* next_time(char kind);
  bool times_left() const { return next_time_ < times_.size(); }
  void stop() { next_key_ = keys_.size(); next_time_ = times_.size(); }

 private:
  long long start_ns_ = 0;
  long last_poll_ = 0;
  std::vector<KeyEvent> keys_;
  std::vector<TimeEvent> times_;
  size_t next_key_ = 0, next_time_ = 0;
};

}  // namespace host

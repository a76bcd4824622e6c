// session.h - a session: everything a run received that was not fixed by
// its settings and data (the keys with the poll they entered at, the time of
// every frame and every clock value read), written as it happens and fed back
// later so that the run repeats frame for frame.
//
// Recording (VGAFX_SESSION):
//   SessionWriter w;  w.open("run.session", "lumaric", start_ns, &why);
//   w.key(poll, code);  w.esc(poll, true);  w.frame(t_ns);  w.read('t', value);
//   w.commit(&why);                     // trailer, flush, fsync, rename
//   w.copy_so_far("cut.session", &why); // a whole session of the run up to now
//
// Kept in memory as well (the timeline): w.keep_in_memory(buffer, bytes)
// before open (path may then be empty); the text grows in the buffer and a
// file asked for is written from it at commit. session_cut(text, poll) is
// where the text stands at the end of frame boundary `poll`, and
// w.continue_from(cut) goes on recording from there.
//
// Replay (VGAFX_REPLAY): SessionReader::load checks the whole file (every
// line and the range of every value, the trailer, the program, the data
// folder's checksum, the arguments) before anything opens; the host then
// takes its keys by poll and its times in order, read from the file's text as
// they are needed, so that a replay holds nothing but the text. The file
// format is described in the README ("Recording and replay").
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
  // A buffer the text is kept in (it outlives the writer); before open.
  void keep_in_memory(char* buffer, size_t bytes);
  bool open(const std::string& path, const std::string& program, long long start_ns, std::string* why);
  bool active() const { return open_; }
  // The text so far (kept in memory only; empty otherwise).
  const char* text() const { return memory_; }
  size_t text_bytes() const { return memory_used_; }
  bool memory_full() const { return memory_full_; }
  // Events written: the keys, and the times (frames and clock reads).
  long keys_written() const { return keys_; }
  long times_written() const { return frames_ + reads_; }
  // Writes nothing until continue_from (a replay of the text in its own buffer).
  void suspend() { open_ = false; }
  // The text kept in memory, cut to its first `cut` bytes (session_cut),
  // recorded on from there.
  void continue_from(size_t cut);
  void key(long poll, int code);
  void esc(long poll, bool down);
  void frame(long long time_ns);
  void read(char clock, uint32_t value);  // 't' ticks, 'h' hundredths, 's' time-of-day seconds
  bool commit(std::string* why);
  // Writes what the session holds so far, with its trailer, as a complete
  // session file at path (written whole); the recording goes on.
  bool copy_so_far(const std::string& path, std::string* why);

 private:
  void flush_reads();
  bool session_text_so_far(std::string* text, std::string* why);
  // Writes a line, noting the reason of the first write that fails.
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::unique_ptr<fileio::SafeWriter> out_;
  bool open_ = false;
  char* memory_ = nullptr;
  size_t memory_bytes_ = 0, memory_used_ = 0;
  bool memory_full_ = false;
  int write_error_ = 0;      // errno of the first failed write; 0: none
  char repeated_clock_ = 0;  // reads of one clock with one difference, not yet written
  long long repeated_delta_ = 0;
  long repeated_count_ = 0;
  long long start_ns_ = 0;
  long long last_frame_us_ = 0;
  uint32_t last_read_[3] = {};
  long frames_ = 0, keys_ = 0, reads_ = 0;
};

// The length of the part of a session's text that a run had written at the
// end of frame boundary `poll`: its frames up to that one and the keys that
// poll saw (the text's whole length when it has fewer frames).
size_t session_cut(const char* text, size_t bytes, long poll);

class SessionReader {
 public:
  struct KeyEvent {
    long poll;
    int code;  // a character code, or -1 / -2 for Esc pressed / released
  };

  // A session holds at most this much; the reader keeps the text and nothing
  // more, so a replay's memory is bounded by it.
  static constexpr long kMostBytes = 64L << 20;

  // Reads and checks the file; false with why (one line's worth) when it does
  // not fit this program, its data or its arguments, or is damaged.
  bool load(const std::string& path, const std::string& program, std::string* why);
  // After a failed load: the file could not be read at all (missing, not a
  // regular file, unreadable), rather than read and refused.
  bool unreadable() const { return unreadable_; }
  // Checks a session's text and makes it the one replayed; the program, data
  // and arguments it names are not compared with anything (load does that).
  // unfinished: a text still being written (no end line yet).
  bool read(std::string text, std::string* why, bool unfinished = false);
  // Passes over the first `keys` key events and `times` time events, as a
  // run that has had them.
  void skip(long long keys, long long times);
  const std::string& program() const { return program_; }
  const std::string& arguments() const { return arguments_; }
  const std::string& checksum() const { return checksum_; }
  long long start_ns() const { return start_ns_; }
  // The last poll the session speaks of: its frames, or a later key's poll.
  long last_poll() const { return last_poll_; }

  // The next key event at or before poll, or any next one (poll < 0).
  const KeyEvent* next_key(long poll);
  bool keys_left() const { return keys_taken_ < keys_; }
  // The next time when the next time event is of this kind (a frame 'f', or
  // the clock read 't', 'h', 's'): the frame's time (ns of the day) or the
  // value read. False (and the replay of time ends) otherwise.
  bool next_time(char kind, long long* value);
  bool times_left() const { return times_taken_ < times_; }
  void stop() {
    keys_taken_ = keys_;
    times_taken_ = times_;
  }

 private:
  // Where a pass through the body stands: the next line's offset.
  struct Cursor {
    size_t at = 0;
  };
  bool next_line(Cursor& cursor, std::string& line) const;
  bool load_time();  // the next line of times, when the last one is used up

  std::string text_;
  bool unreadable_ = false;
  size_t body_ = 0;  // offset of the first line after the header
  std::string program_, arguments_, checksum_;
  long long start_ns_ = 0;
  long last_poll_ = 0;
  long long keys_ = 0, times_ = 0;  // events in the session
  // Keys: the next one, read ahead when a poll asked too early.
  Cursor key_cursor_;
  long long keys_taken_ = 0;
  KeyEvent key_{};
  bool key_ready_ = false;
  // Times: a line of repeated reads is taken one read at a time.
  Cursor time_cursor_;
  long long times_taken_ = 0;
  char time_kind_ = 0;
  long long time_value_ = 0, time_delta_ = 0, time_repeats_ = 0;
  long long frame_us_ = 0;
  long long last_read_[3] = {};
};

// The run's own session (VGAFX_SESSION), copied for the viewer that rebuilds
// the program (VGAFX_SESSION_COPY): written at the frame boundary the program
// stands at, else at its next one (host.cpp; the engine backend asks).
void copy_session_for_viewer();

}  // namespace host

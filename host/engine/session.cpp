// session.cpp - see session.h. The file is text, one item a line:
//
//   vgafx-session 1
//   program NAME
//   arguments ARGS          the program's arguments, %-escaped, space-separated
//   data HEX                the data folder's checksum
//   start NS                the time of day at the start, ns after midnight
//   D                       a frame, shown D microseconds after the frame before
//                           (the first: after the start)
//   k POLL CODE             a key code entered the queue; poll POLL saw it first
//   e POLL 1 | e POLL 0     Esc was pressed / released before poll POLL
//   t D [N] | h D [N] | s D [N]
//                           N reads (1 when not given) of the tick count / the
//                           hundredths of the clock / the seconds of the day,
//                           each returning the value of the previous read of
//                           that clock plus D
//   end FRAMES KEYS READS   the counts of the three kinds above
#include "session.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

namespace {

constexpr const char* kMagic = "vgafx-session 1";

int clock_slot(char clock) { return clock == 't' ? 0 : clock == 'h' ? 1 : clock == 's' ? 2 : -1; }

bool ends_with(const std::string& s, const char* ending) {
  size_t n = std::strlen(ending);
  return s.size() >= n && s.compare(s.size() - n, n, ending) == 0;
}

// Files a run or its user leaves beside the data that say nothing about it.
bool is_output(const std::string& name) {
  for (const char* ending : {".png", ".gif", ".mp4", ".mkv", ".webm"})
    if (ends_with(name, ending)) return true;
  return name.find(".tmp-") != std::string::npos;
}

void fnv(uint64_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
}

bool parse_long(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || (!std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-')) return false;
  *out = v;
  return true;
}

}  // namespace

std::string data_folder_checksum(const std::vector<std::string>& skip) {
  std::vector<std::pair<dev_t, ino_t>> skipped;
  for (const std::string& path : skip) {
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) skipped.emplace_back(st.st_dev, st.st_ino);
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir(".")) {
    while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  uint64_t h = 14695981039346656037ULL;
  std::vector<char> buffer(1 << 16);
  for (const std::string& name : names) {
    struct stat st;
    if (is_output(name) || lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
    if (std::find(skipped.begin(), skipped.end(), std::make_pair(st.st_dev, st.st_ino)) != skipped.end()) continue;
    std::FILE* f = fileio::open_data_file(name.c_str());
    if (!f) continue;
    // Sessions kept beside the data are not data.
    char head[sizeof "vgafx-session"] = {};
    size_t got = std::fread(head, 1, sizeof head - 1, f);
    if (got == sizeof head - 1 && std::strcmp(head, "vgafx-session") == 0) {
      std::fclose(f);
      continue;
    }
    std::rewind(f);
    fnv(h, name.c_str(), name.size() + 1);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    fnv(h, &size, sizeof size);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) fnv(h, buffer.data(), n);
    std::fclose(f);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, h);
  return hex;
}

std::string program_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t at = 0, end; at < all.size(); at = end + 1) {
    end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
  }
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) {  // after the program's own name
    if (i > 1) line += ' ';
    for (unsigned char c : args[i]) {
      if (c <= ' ' || c == '%' || c >= 127) {
        char esc[4];
        std::snprintf(esc, sizeof esc, "%%%02X", c);
        line += esc;
      } else {
        line += static_cast<char>(c);
      }
    }
  }
  return line;
}

// --- recording --------------------------------------------------------------------

void SessionWriter::keep_in_memory(char* buffer, size_t bytes) {
  memory_ = buffer;
  memory_bytes_ = bytes;
  memory_used_ = 0;
}

bool SessionWriter::open(const std::string& path, const std::string& program, long long start_ns, std::string* why) {
  if (!path.empty()) {
    // The file is renamed into place at the end: never over a device (such
    // as /dev/null), a folder or anything else that is not a plain file.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      if (why) *why = "not a regular file";
      return false;
    }
    out_ = std::make_unique<fileio::SafeWriter>(path);
    if (!out_->ok()) {
      if (why) *why = out_->error();
      out_.reset();
      return false;
    }
  }
  std::string checksum = data_folder_checksum({path});
  open_ = true;
  start_ns_ = start_ns;
  put("%s\nprogram %s\narguments %s\ndata %s\nstart %lld\n", kMagic, program.c_str(), program_arguments().c_str(),
      checksum.c_str(), start_ns);
  return true;
}

void SessionWriter::flush_reads() {
  if (!repeated_count_) return;
  if (repeated_count_ == 1) put("%c %lld\n", repeated_clock_, repeated_delta_);
  else put("%c %lld %ld\n", repeated_clock_, repeated_delta_, repeated_count_);
  repeated_count_ = 0;
}

void SessionWriter::key(long poll, int code) {
  if (!open_) return;
  flush_reads();
  put("k %ld %d\n", poll, code);
  ++keys_;
}

void SessionWriter::esc(long poll, bool down) {
  if (!open_) return;
  flush_reads();
  put("e %ld %d\n", poll, down ? 1 : 0);
  ++keys_;
}

void SessionWriter::frame(long long time_ns) {
  if (!open_) return;
  long long us = (time_ns - start_ns_) / 1000;
  if (us < last_frame_us_) us = last_frame_us_;
  flush_reads();
  put("%lld\n", us - last_frame_us_);
  last_frame_us_ = us;
  ++frames_;
}

void SessionWriter::read(char clock, uint32_t value) {
  if (!open_) return;
  int slot = clock_slot(clock);
  long long delta = static_cast<long long>(value) - last_read_[slot];
  last_read_[slot] = value;
  if (repeated_count_ && (clock != repeated_clock_ || delta != repeated_delta_)) flush_reads();
  repeated_clock_ = clock;
  repeated_delta_ = delta;
  ++repeated_count_;
  ++reads_;
}

bool SessionWriter::commit(std::string* why) {
  if (!open_) return true;
  flush_reads();
  put("end %ld %ld %ld\n", frames_, keys_, reads_);
  open_ = false;
  if (!out_) return true;
  // Kept in memory, the file gets the whole text now.
  if (memory_ && memory_full_ && write_error_ == 0) write_error_ = EFBIG;
  if (memory_ && write_error_ == 0 && std::fwrite(memory_, 1, memory_used_, out_->file()) != memory_used_)
    write_error_ = errno ? errno : EIO;
  // A write that failed during the run (a disk that filled up) says why;
  // the file is not put in place.
  bool ok = write_error_ == 0 ? out_->commit(why) : false;
  if (write_error_ && why) *why = std::strerror(write_error_);
  out_.reset();
  return ok;
}

// The text written so far: kept in memory (the timeline's), else read back
// from the file being written.
bool SessionWriter::session_text_so_far(std::string* text, std::string* why) {
  if (!memory_ && !out_) {
    *why = "no session is being written";
    return false;
  }
  flush_reads();
  if (memory_) {
    if (memory_full_) {
      *why = "the session outgrew the memory kept for it";
      return false;
    }
    text->assign(memory_, memory_used_);
    return true;
  }
  if (std::fflush(out_->file()) != 0 || write_error_) {
    *why = std::strerror(write_error_ ? write_error_ : errno);
    return false;
  }
  const int fd = fileno(out_->file());
  char buffer[1 << 14];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read the session back: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return true;
}

bool SessionWriter::copy_so_far(const std::string& path, std::string* why) {
  std::string text;
  if (!session_text_so_far(&text, why)) return false;
  char trailer[80];
  std::snprintf(trailer, sizeof trailer, "end %ld %ld %ld\n", frames_, keys_, reads_);
  text += trailer;
  fileio::SafeWriter copy(path, false);  // a working file: no sync to the disk
  if (!copy.ok()) {
    *why = copy.error();
    return false;
  }
  if (std::fwrite(text.data(), 1, text.size(), copy.file()) != text.size()) {
    *why = std::strerror(errno);
    copy.abandon();
    return false;
  }
  return copy.commit(why);
}

void SessionWriter::put(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  if (memory_) {
    // A line that does not fit ends the text where it is: whole lines only.
    size_t room = memory_bytes_ - memory_used_;
    int n = memory_full_ ? -1 : std::vsnprintf(memory_ + memory_used_, room, format, args);
    if (n < 0 || static_cast<size_t>(n) >= room) memory_full_ = true;
    else memory_used_ += static_cast<size_t>(n);
  } else if (std::vfprintf(out_->file(), format, args) < 0 && write_error_ == 0) {
    write_error_ = errno ? errno : EIO;
  }
  va_end(args);
}

// --- replay -----------------------------------------------------------------------

namespace {

constexpr long long kNsPerDay = 86400LL * 1000000000LL;
// A session covers at most a week of program time, so that every frame's
// time of day stays well within a 64-bit count of nanoseconds.
constexpr long long kLongestUs = 7 * 86400LL * 1000000LL;
// One line repeats a read at most this often: a program spinning on one
// clock reads it about a thousand times in a second of virtual time, and a
// frame boundary or another clock breaks the run.
constexpr long long kMostRepeats = 1000000;
constexpr long long kLargestRead = 0xffffffffLL;

// One line of a session's body.
struct Item {
  enum Kind { Bad, Frame, Key, Esc, Read, End } kind = Bad;
  char clock = 0;                 // Read: 't', 'h' or 's'
  long long a = 0, b = 0, c = 0;  // Frame: D; Key/Esc: POLL, CODE; Read: D, N; End: the counts
};

Item parse_item(const std::string& line) {
  std::istringstream fields(line);
  std::string kind, a, b, c, extra;
  fields >> kind >> a >> b >> c >> extra;
  Item item;
  if (parse_long(kind, &item.a) && a.empty()) {
    item.kind = Item::Frame;
  } else if ((kind == "k" || kind == "e") && parse_long(a, &item.a) && parse_long(b, &item.b) && c.empty()) {
    item.kind = kind == "k" ? Item::Key : Item::Esc;
  } else if (kind.size() == 1 && clock_slot(kind[0]) >= 0 && parse_long(a, &item.a) &&
             (b.empty() || (parse_long(b, &item.b) && c.empty()))) {
    item.kind = Item::Read;
    item.clock = kind[0];
    if (b.empty()) item.b = 1;
  } else if (kind == "end" && parse_long(a, &item.a) && parse_long(b, &item.b) && parse_long(c, &item.c) &&
             extra.empty()) {
    item.kind = Item::End;
  }
  return item;
}

}  // namespace

// Lines of a text from an offset: the next one and where the one after starts.
static bool line_at(const char* text, size_t bytes, size_t* at, std::string& line) {
  if (*at >= bytes) return false;
  const char* end = static_cast<const char*>(std::memchr(text + *at, '\n', bytes - *at));
  size_t stop = end ? static_cast<size_t>(end - text) : bytes;
  line.assign(text + *at, stop - *at);
  *at = stop + 1 > bytes ? bytes : stop + 1;
  return true;
}

static constexpr int kHeaderLines = 5;

size_t session_cut(const char* text, size_t bytes, long poll) {
  size_t at = 0;
  std::string line;
  for (int i = 0; i < kHeaderLines && line_at(text, bytes, &at, line);) ++i;
  long frames = 0;
  while (frames < poll) {
    if (!line_at(text, bytes, &at, line)) return bytes;
    if (parse_item(line).kind == Item::Frame) ++frames;
  }
  // The keys that poll saw come right after its frame.
  for (size_t next = at; line_at(text, bytes, &next, line); at = next) {
    Item item = parse_item(line);
    if ((item.kind != Item::Key && item.kind != Item::Esc) || item.a > poll) break;
  }
  return at;
}

void SessionWriter::continue_from(size_t cut) {
  if (!memory_) return;
  memory_used_ = std::min(cut, memory_bytes_);  // the text up to the cut may be longer than this copy wrote itself
  memory_full_ = false;
  frames_ = keys_ = reads_ = 0;
  last_frame_us_ = 0;
  long long last_read[3] = {};
  repeated_count_ = 0;
  size_t at = 0;
  std::string line;
  for (int i = 0; i < kHeaderLines && line_at(memory_, memory_used_, &at, line);) ++i;
  while (line_at(memory_, memory_used_, &at, line)) {
    Item item = parse_item(line);
    if (item.kind == Item::Frame) {
      last_frame_us_ += item.a;
      ++frames_;
    } else if (item.kind == Item::Key || item.kind == Item::Esc) {
      ++keys_;
    } else if (item.kind == Item::Read) {
      last_read[clock_slot(item.clock)] += item.a * item.b;
      reads_ += item.b;
    }
  }
  for (int i = 0; i < 3; ++i) last_read_[i] = static_cast<uint32_t>(last_read[i]);
  open_ = true;
}

bool SessionReader::next_line(Cursor& cursor, std::string& line) const {
  if (cursor.at >= text_.size()) return false;
  size_t end = text_.find('\n', cursor.at);
  if (end == std::string::npos) end = text_.size();
  line.assign(text_, cursor.at, end - cursor.at);
  cursor.at = end + 1;
  return true;
}

bool SessionReader::load(const std::string& path, const std::string& program, std::string* why) {
  std::string reason;
  std::FILE* f = fileio::open_data_file(path.c_str(), &reason);
  if (!f) {
    *why = "cannot read it (" + reason + ")";
    unreadable_ = true;
    return false;
  }
  std::string text;
  char buffer[1 << 14];
  size_t n;
  while (text.size() <= static_cast<size_t>(kMostBytes) && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    *why = std::string("cannot read it (") + std::strerror(errno) + ")";
    unreadable_ = true;
    return false;
  }
  if (text.size() > static_cast<size_t>(kMostBytes)) {
    *why = "larger than a session can be (" + std::to_string(kMostBytes >> 20) + " MiB)";
    return false;
  }
  if (!read(std::move(text), why)) return false;
  if (program_ != program) {
    *why = "a session of " + program_ + ", not of " + program;
    return false;
  }
  if (checksum_ != data_folder_checksum({path})) {
    *why = "recorded with other data (the data folder's checksum differs)";
    return false;
  }
  if (arguments_ != program_arguments()) {
    *why = "recorded with other arguments (" + arguments_ + ")";
    return false;
  }
  return true;
}

bool SessionReader::read(std::string text, std::string* why, bool unfinished) {
  *this = SessionReader();
  text_ = std::move(text);
  Cursor cursor;
  std::string line;
  long number = 0;
  auto header = [&](const char* key, std::string* value) {
    ++number;
    if (!next_line(cursor, line)) return false;
    size_t k = std::strlen(key);
    if (line.compare(0, k, key) != 0 || (line.size() > k && line[k] != ' ')) return false;
    *value = line.size() > k ? line.substr(k + 1) : "";
    return true;
  };
  std::string magic, start;
  ++number;
  if (!next_line(cursor, magic) || magic != kMagic) {
    *why = "not a session file";
    return false;
  }
  if (!header("program", &program_) || !header("arguments", &arguments_) || !header("data", &checksum_) ||
      !header("start", &start) || !parse_long(start, &start_ns_) || start_ns_ < 0 || start_ns_ >= kNsPerDay) {
    *why = "damaged at line " + std::to_string(number);
    return false;
  }
  body_ = cursor.at;

  // The whole body is checked here, so that a replay never meets a bad line.
  long long frame_us = 0, last_read[3] = {};
  long long frames = 0, keys = 0, reads = 0;
  long last_key_poll = 0;
  bool ended = false, in_order = true;
  while (next_line(cursor, line)) {
    ++number;
    Item item = parse_item(line);
    const long long x = item.a, y = item.b;
    bool ok = false;
    switch (ended ? Item::Bad : item.kind) {
      case Item::Frame:
        ok = x >= 0 && x <= kLongestUs - frame_us;
        frame_us += ok ? x : 0;
        ++frames;
        break;
      case Item::Key:
      case Item::Esc:
        // A key is first seen by the poll under way or the next one.
        ok = x >= 1 && x <= frames + 1 && (item.kind == Item::Key ? y >= 0 && y <= 255 : y == 0 || y == 1);
        in_order &= x >= last_key_poll;
        last_key_poll = static_cast<long>(x);
        ++keys;
        break;
      case Item::Read: {
        // Reads of one clock form a straight line: its two ends in range
        // keep every read in range.
        long long& last = last_read[clock_slot(item.clock)];
        ok = y >= 1 && y <= kMostRepeats && x >= -kLargestRead && x <= kLargestRead && last + x >= 0 &&
             last + x <= kLargestRead && last + x * y >= 0 && last + x * y <= kLargestRead;
        if (ok) last += x * y;
        reads += y;
        break;
      }
      case Item::End:
        ok = x == frames && y == keys && item.c == reads;
        ended = true;
        break;
      case Item::Bad: ok = false; break;
    }
    if (!ok) {
      *why = "damaged at line " + std::to_string(number);
      return false;
    }
  }
  if (!ended && !unfinished) {
    *why = "truncated (no end line)";
    return false;
  }
  if (ended && unfinished) {
    *why = "finished";
    return false;
  }
  // Keys are fed by poll; they were written in the order they came.
  if (!in_order) {
    *why = "damaged (keys out of order)";
    return false;
  }
  keys_ = keys;
  times_ = frames + reads;
  last_poll_ = static_cast<long>(std::max<long long>(frames, last_key_poll));
  key_cursor_.at = time_cursor_.at = body_;
  return true;
}

const SessionReader::KeyEvent* SessionReader::next_key(long poll) {
  if (!keys_left()) return nullptr;
  std::string line;
  while (!key_ready_ && next_line(key_cursor_, line)) {
    Item item = parse_item(line);
    if (item.kind != Item::Key && item.kind != Item::Esc) continue;
    key_ = {static_cast<long>(item.a), item.kind == Item::Key ? static_cast<int>(item.b) : item.b ? -1 : -2};
    key_ready_ = true;
  }
  if (!key_ready_ || (poll >= 0 && key_.poll > poll)) return nullptr;
  key_ready_ = false;
  ++keys_taken_;
  return &key_;
}

bool SessionReader::load_time() {
  std::string line;
  while (time_repeats_ == 0 && next_line(time_cursor_, line)) {
    Item item = parse_item(line);
    if (item.kind == Item::Frame) {
      frame_us_ += item.a;
      time_kind_ = 'f';
      time_value_ = start_ns_ + frame_us_ * 1000;
      time_delta_ = 0;
      time_repeats_ = 1;
    } else if (item.kind == Item::Read) {
      time_kind_ = item.clock;
      time_value_ = last_read_[clock_slot(item.clock)];
      time_delta_ = item.a;
      time_repeats_ = item.b;
    }
  }
  return time_repeats_ > 0;
}

void SessionReader::skip(long long keys, long long times) {
  while (keys-- > 0 && next_key(-1)) {
  }
  while (times > 0 && times_left() && load_time()) {
    long long n = std::min(times, time_repeats_);
    if (time_kind_ != 'f') {
      time_value_ += time_delta_ * n;
      last_read_[clock_slot(time_kind_)] = time_value_;
    }
    time_repeats_ -= n;
    times_taken_ += n;
    times -= n;
  }
}

bool SessionReader::next_time(char kind, long long* value) {
  if (!times_left()) return false;
  load_time();
  if (time_repeats_ == 0 || time_kind_ != kind) {
    times_taken_ = times_;
    return false;
  }
  if (time_kind_ != 'f') {
    time_value_ += time_delta_;
    last_read_[clock_slot(time_kind_)] = time_value_;
  }
  *value = time_value_;
  --time_repeats_;
  ++times_taken_;
  return true;
}

}  // namespace host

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

#include <algorithm>
#include <cerrno>
#include <cinttypes>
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

bool SessionWriter::open(const std::string& path, const std::string& program, long long start_ns,
                         std::string* why) {
  // The file is renamed into place at the end: never over a device (such
  // as /dev/null), a folder or anything else that is not a plain file.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    if (why) *why = "not a regular file";
    return false;
  }
  std::string checksum = data_folder_checksum({path});
  out_ = std::make_unique<fileio::SafeWriter>(path);
  if (!out_->ok()) {
    if (why) *why = out_->error();
    out_.reset();
    return false;
  }
  start_ns_ = start_ns;
  std::fprintf(out_->file(), "%s\nprogram %s\narguments %s\ndata %s\nstart %lld\n", kMagic, program.c_str(),
               program_arguments().c_str(), checksum.c_str(), start_ns);
  return true;
}

void SessionWriter::flush_reads() {
  if (!repeated_count_) return;
  if (repeated_count_ == 1)
    std::fprintf(out_->file(), "%c %lld\n", repeated_clock_, repeated_delta_);
  else
    std::fprintf(out_->file(), "%c %lld %ld\n", repeated_clock_, repeated_delta_, repeated_count_);
  repeated_count_ = 0;
}

void SessionWriter::key(long poll, int code) {
  if (!out_) return;
  flush_reads();
  std::fprintf(out_->file(), "k %ld %d\n", poll, code);
  ++keys_;
}

void SessionWriter::esc(long poll, bool down) {
  if (!out_) return;
  flush_reads();
  std::fprintf(out_->file(), "e %ld %d\n", poll, down ? 1 : 0);
  ++keys_;
}

void SessionWriter::frame(long long time_ns) {
  if (!out_) return;
  long long us = (time_ns - start_ns_) / 1000;
  if (us < last_frame_us_) us = last_frame_us_;
  flush_reads();
  std::fprintf(out_->file(), "%lld\n", us - last_frame_us_);
  last_frame_us_ = us;
  ++frames_;
}

void SessionWriter::read(char clock, uint32_t value) {
  if (!out_) return;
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
  if (!out_) return true;
  flush_reads();
  std::fprintf(out_->file(), "end %ld %ld %ld\n", frames_, keys_, reads_);
  bool ok = out_->commit(why);
  out_.reset();
  return ok;
}

// --- replay -----------------------------------------------------------------------

bool SessionReader::load(const std::string& path, const std::string& program, std::string* why) {
  std::string reason;
  std::FILE* f = fileio::open_data_file(path.c_str(), &reason);
  if (!f) {
    *why = "cannot read it (" + reason + ")";
    return false;
  }
  std::string text;
  char buffer[1 << 14];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);

  std::istringstream in(text);
  std::string line;
  long number = 0;
  auto header = [&](const char* key, std::string* value) {
    ++number;
    if (!std::getline(in, line)) return false;
    size_t k = std::strlen(key);
    if (line.compare(0, k, key) != 0 || (line.size() > k && line[k] != ' ')) return false;
    *value = line.size() > k ? line.substr(k + 1) : "";
    return true;
  };
  std::string magic, name, arguments, checksum, start;
  ++number;
  if (!std::getline(in, magic) || magic != kMagic) {
    *why = "not a session file";
    return false;
  }
  if (!header("program", &name) || !header("arguments", &arguments) || !header("data", &checksum) ||
      !header("start", &start) || !parse_long(start, &start_ns_) || start_ns_ < 0) {
    *why = "damaged at line " + std::to_string(number);
    return false;
  }
  if (name != program) {
    *why = "a session of " + name + ", not of " + program;
    return false;
  }
  if (checksum != data_folder_checksum({path})) {
    *why = "recorded with other data (the data folder's checksum differs)";
    return false;
  }
  if (arguments != program_arguments()) {
    *why = "recorded with other arguments (" + arguments + ")";
    return false;
  }

  long long frame_us = 0;
  long long last_read[3] = {};
  long frames = 0, keys = 0, reads = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream fields(line);
    std::string kind, a, b, c, extra;
    fields >> kind >> a >> b >> c >> extra;
    long long x = 0, y = 0, z = 0;
    bool ok = !ended;
    if (ok && parse_long(kind, &x) && a.empty()) {
      ok = x >= 0;
      frame_us += x;
      times_.push_back({'f', start_ns_ + frame_us * 1000});
      ++frames;
    } else if (ok && (kind == "k" || kind == "e") && parse_long(a, &x) && parse_long(b, &y) && c.empty()) {
      ok = x >= 1 && (kind == "k" ? y >= 0 && y <= 255 : y == 0 || y == 1);
      keys_.push_back({static_cast<long>(x), kind == "k" ? static_cast<int>(y) : y ? -1 : -2});
      ++keys;
    } else if (ok && kind.size() == 1 && clock_slot(kind[0]) >= 0 && parse_long(a, &x) &&
               (b.empty() || (parse_long(b, &y) && c.empty()))) {
      long long count = b.empty() ? 1 : y;
      long long& last = last_read[clock_slot(kind[0])];
      ok = count >= 1 && count <= 100000000 && x >= -0xffffffffLL && x <= 0xffffffffLL;
      for (long long i = 0; ok && i < count; ++i) {
        last += x;
        ok = last >= 0 && last <= 0xffffffffLL;
        times_.push_back({kind[0], last});
        ++reads;
      }
    } else if (ok && kind == "end" && parse_long(a, &x) && parse_long(b, &y) && parse_long(c, &z) &&
               extra.empty()) {
      ok = x == frames && y == keys && z == reads;
      ended = true;
    } else {
      ok = false;
    }
    if (!ok) {
      *why = "damaged at line " + std::to_string(number);
      return false;
    }
  }
  if (!ended) {
    *why = "truncated (no end line)";
    return false;
  }
  // Keys are fed by poll; they were written in the order they came.
  for (size_t i = 1; i < keys_.size(); ++i)
    if (keys_[i].poll < keys_[i - 1].poll) {
      *why = "damaged (keys out of order)";
      return false;
    }
  last_poll_ = std::max(frames, keys_.empty() ? 0L : keys_.back().poll);
  return true;
}

const SessionReader::KeyEvent* SessionReader::next_key(long poll) {
  if (next_key_ >= keys_.size()) return nullptr;
  if (poll >= 0 && keys_[next_key_].poll > poll) return nullptr;
  return &keys_[next_key_++];
}

const SessionReader::TimeEvent* SessionReader::next_time(char kind) {
  if (next_time_ >= times_.size()) return nullptr;
  if (times_[next_time_].kind != kind) {
    next_time_ = times_.size();
    return nullptr;
  }
  return &times_[next_time_++];
}

}  // namespace host

// fileio.cpp - see fileio.h.
#include "fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace fileio {

namespace {
// Callers may pass a null why when they don't want the reason, so every report goes through this
// check.
void set(std::string* why, const char* text) {
  if (why) *why = text;
}
}  // namespace

// Gives the caller an open stream to close, or null with the reason in why. A folder, device or
// FIFO is refused after opening, with errno set to match.
std::FILE* open_data_file(const char* path, std::string* why) {
  // O_NONBLOCK: opening a FIFO with no writer must not wait.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set(why, std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  // The check looks at the open descriptor, not the path, so the file examined is the one that
  // will be read.
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    set(why, "not a regular file");
    // Set last, since the close before it may change errno.
    errno = known && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // Non-blocking mode was wanted only for the open; reads through the stream get the ordinary
  // blocking mode back.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    set(why, std::strerror(errno));
    ::close(fd);
  }
  return f;
}

// Returns a descriptor the caller must close, or -1. O_TRUNC is absent from the open because the
// contents may go only once the target is known to be a regular file.
int create_data_file(const char* path, std::string* why) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    set(why, errno == ELOOP ? "is a symbolic link" : std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    set(why, "not a regular file");
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (ftruncate(fd, 0) != 0) {
    set(why, std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

SafeWriter::SafeWriter(std::string target, bool synced) : target_(std::move(target)), synced_(synced) {
  // The rename would put a plain file in place of a device (/dev/null), a
  // FIFO or a socket that others use: such a target, and a folder, is
  // refused outright. (A symbolic link in its place is replaced by the file.)
  struct stat st;
  if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    error_ = "not a regular file";
    return;
  }
  // The temporary sits in the target's own folder, which keeps the later rename within one file
  // system. mkstemp writes the final name over the X's in pattern.
  std::string pattern = target_ + ".tmp-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  // mkstemp creates the file readable by its owner alone; the published file should be readable by
  // others too.
  fchmod(fd, 0644);
  temp_ = pattern;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    error_ = std::strerror(errno);
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

SafeWriter::~SafeWriter() { abandon(); }

// Can run at any stage and more than once: after finish only the temporary is left to remove,
// after publish nothing is.
void SafeWriter::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool SafeWriter::finish(std::string* why) {
  if (!file_) {
    set(why, error_.empty() ? "not open" : error_.c_str());
    return false;
  }
  bool good = !std::ferror(file_);
  // ferror tells only that some earlier write failed, not why, so a general I/O error is reported.
  int saved = good ? 0 : EIO;
  if (good && std::fflush(file_) != 0) good = false, saved = errno;
  // The flush must come first, as fsync covers only what has reached the kernel. EINVAL means the
  // descriptor can't be synced and is let pass.
  if (good && synced_ && fsync(fileno(file_)) != 0 && errno != EINVAL) good = false, saved = errno;
  // Closed even after a failure, but only the first error is kept.
  if (std::fclose(file_) != 0 && good) good = false, saved = errno;
  file_ = nullptr;
  if (!good) {
    set(why, std::strerror(saved));
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  finished_ = true;
  return true;
}

bool SafeWriter::publish(std::string* why) {
  if (!finished_ || temp_.empty()) {
    set(why, "not written");
    return false;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    set(why, std::strerror(errno));
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

namespace {
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}
}  // namespace

HeldSignals::HeldSignals() {
  sigset_t stops = stop_signals(), before;
  sigprocmask(SIG_BLOCK, &stops, &before);
  // SIGINT stands for all three. If it was already blocked, an outer holder exists and the
  // destructor leaves the release to it.
  were_held_ = sigismember(&before, SIGINT) == 1;
}

HeldSignals::~HeldSignals() {
  if (!were_held_) release_stop_signals();
}

void release_stop_signals() {
  sigset_t stops = stop_signals();
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

// Works in two passes: every temporary is written and finished before the first rename, so a
// failed write leaves all targets untouched.
bool write_files(const std::vector<FileBytes>& files, std::string* why) {
  HeldSignals held;  // the temporaries are gone before a stop ends the program
  std::vector<std::unique_ptr<SafeWriter>> writers;
  for (const FileBytes& f : files) {
    writers.push_back(std::make_unique<SafeWriter>(f.path));
    SafeWriter& w = *writers.back();
    std::string reason;
    bool good = w.ok() && std::fwrite(f.bytes.data(), 1, f.bytes.size(), w.file()) == f.bytes.size();
    if (!good) reason = w.ok() ? std::strerror(errno) : w.error();
    if (good && !w.finish(&reason)) good = false;
    if (!good) {
      if (why) *why = f.path + ": " + reason;
      return false;  // every writer is abandoned: its temporary removed
    }
  }
  for (auto& w : writers) {
    std::string reason;
    if (!w->publish(&reason)) {
      if (why) *why = w->target() + ": " + reason;
      return false;
    }
  }
  return true;
}

namespace {
// The folder part and the last component of a path ("." for a bare name).
std::pair<std::string, std::string> split_path(const std::string& path) {
  // "a/b" gives "a" and "b", "/b" gives "/" and "b".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

// Existing files are compared by device and inode, so links to one file match. If neither exists,
// equal names in the same folder match, as "out" and "./out" do.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  bool has_a = ::stat(a.c_str(), &sa) == 0, has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (has_a != has_b) return false;
  auto [folder_a, name_a] = split_path(a);
  auto [folder_b, name_b] = split_path(b);
  if (name_a != name_b) return false;
  if (::stat(folder_a.c_str(), &sa) != 0 || ::stat(folder_b.c_str(), &sb) != 0) return folder_a == folder_b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace fileio

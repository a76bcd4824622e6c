// fileio.cpp - see fileio.h.
#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fileio {

namespace {
void set(std::string* why, const char* text) {
  if (why) *why = text;
}
}  // namespace

std::FILE* open_data_file(const char* path, std::string* why) {
  // O_NONBLOCK: opening a FIFO with no writer must not wait.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    set(why, std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  // The check runs on the open descriptor, not the path, so the file examined is the one that gets
  // read.
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    set(why, "not a regular file");
    // Set last, since close() may change errno. A failed fstat() counts as EINVAL.
    errno = known && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  // Only the open needed O_NONBLOCK; clearing it gives the stream ordinary blocking reads.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    set(why, std::strerror(errno));
    ::close(fd);
  }
  return f;
}

int create_data_file(const char* path, std::string* why) {
  // O_TRUNC is left out on purpose: nothing is cut until fstat() has shown a regular file.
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
  // mkstemp() replaces the six X's in place, so pattern then holds the real name. Sharing the
  // target's folder lets rename() replace it in one step.
  std::string pattern = target_ + ".tmp-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  // mkstemp() creates the file with mode 0600, which would otherwise carry over to the target.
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

// Safe to repeat, and does nothing after commit(), which leaves file_ null and temp_ empty.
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

bool SafeWriter::commit(std::string* why) {
  if (!file_) {
    set(why, error_.empty() ? "not open" : error_.c_str());
    return false;
  }
  bool good = !std::ferror(file_);
  // ferror() tells that an earlier write failed but not why, so EIO stands in.
  int saved = good ? 0 : EIO;
  if (good && std::fflush(file_) != 0) good = false, saved = errno;
  // EINVAL means the descriptor cannot be synced, which is not counted as a failure.
  if (good && synced_ && fsync(fileno(file_)) != 0 && errno != EINVAL) good = false, saved = errno;
  // Closes even after a failure; testing good last keeps the first error in saved.
  if (std::fclose(file_) != 0 && good) good = false, saved = errno;
  file_ = nullptr;
  if (good && std::rename(temp_.c_str(), target_.c_str()) != 0) good = false, saved = errno;
  if (!good) {
    set(why, std::strerror(saved));
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

}  // namespace fileio

// engine_process.cpp - starting a program as an engine and talking to it
// (engine_process.h).
#include "engine_process.h"
#include "notice_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace viewer {

namespace {

// The monotonic clock is not moved when the system time is set, so differences from last_heard_
// stay true.
long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A write may take only part of the text, so it is repeated from where it stopped until all is out
// or it fails.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a closed terminal: the text is still shown in the window
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The view that came with a frame, its pixels only while one is shown; a
// size past the largest view is held to it, and its words end.
void copy_view(const host::ShownView& from, host::ShownView* to) {
  // Layout and serial are passed on even when no view is shown; the other fields and the pixels
  // then keep their old contents.
  to->layout = from.layout;
  to->serial = from.serial;
  if (from.layout == host::ViewLayout::Picture) return;
  // Copies all that lies before rgb in the struct, so a field placed after rgb would be missed
  // here. The sizes and the count are then overwritten with clamped values, because the source can
  // be memory the engine's process writes.
  std::memcpy(to, &from, offsetof(host::ShownView, rgb));
  to->width = std::clamp(from.width, 1, host::kLargestViewWidth);
  to->height = std::clamp(from.height, 1, host::kLargestViewHeight);
  to->reading_count = std::clamp(from.reading_count, 0, 3);
  to->name[sizeof to->name - 1] = to->reads[sizeof to->reads - 1] = 0;
  // The length comes from the clamped size in the destination, not from the source, so a wrong
  // size cannot stretch the copy.
  std::memcpy(to->rgb, from.rgb, static_cast<size_t>(to->width) * to->height * 3);
}

// Copies the part of the display its kind uses (from the shared block, or
// from the frame waiting to be shown).
template <class From>
void copy_display(const From& from, host::Display* to) {
  // The source may be the shared block or a Display, whose kinds may differ in type, hence the
  // cast. For Text only the kind changes and the old pixels stay in place.
  to->kind = static_cast<host::DisplayKind>(from.kind);
  switch (to->kind) {
    case host::DisplayKind::Mode13h:
      std::memcpy(to->visible, from.visible, sizeof to->visible);
      std::memcpy(to->dac, from.dac, sizeof to->dac);
      break;
    case host::DisplayKind::LineGraphics: std::memcpy(to->line_screen, from.line_screen, sizeof to->line_screen); break;
    case host::DisplayKind::TrueColour: std::memcpy(to->true_pixels, from.true_pixels, sizeof to->true_pixels); break;
    case host::DisplayKind::Text: break;
  }
}

// The program clears the text screen for the viewer; on standard output
// the clear goes to a terminal only, as a program alone writes it.
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";

void pass_printed_on(const char* p, size_t n) {
  static const bool terminal = isatty(STDOUT_FILENO);
  if (terminal) return write_all(STDOUT_FILENO, p, n);
  const size_t clear = sizeof kClearScreen - 1;
  size_t from = 0;
  // Writes the stretches between clears. With "ab", the 7-byte clear and "c", the match at 2
  // writes "ab" and sets from to 9; i becomes 8 so that the loop's increment resumes at 9, and the
  // last write gives "c".
  for (size_t i = 0; i + clear <= n; ++i)
    if (std::memcmp(p + i, kClearScreen, clear) == 0) {
      write_all(STDOUT_FILENO, p + from, i - from);
      from = i + clear;
      i = from - 1;
    }
  write_all(STDOUT_FILENO, p + from, n - from);
}

}  // namespace

EngineProcess::~EngineProcess() {
  // A program still running is killed and then waited for, so that it leaves no zombie; a signal
  // interrupting the wait only repeats it.
  if (running()) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  close_all();
}

void EngineProcess::close_all() {
  // The shutdown makes a blocked recv return, which ends read_messages. Both threads are joined
  // before the descriptors are closed and the block unmapped, since they use these until they
  // return.
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  if (message_thread_.joinable()) message_thread_.join();
  if (output_thread_.joinable()) output_thread_.join();
  for (int* fd : {&socket_, &shm_, &out_pipe_, &err_pipe_})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  if (shared_) munmap(shared_, sizeof *shared_);
  shared_ = nullptr;
}

bool EngineProcess::start(const Launch& launch, std::string* why) {
  const std::string& program = launch.program;
  int sockets[2], out[2], err[2];
  // Every descriptor here is made close-on-exec, so that other programs the viewer starts do not
  // inherit it; the child lifts this for the two it hands on.
  shm_ = memfd_create("vgafx-display", MFD_CLOEXEC);
  if (shm_ < 0 || ftruncate(shm_, sizeof(host::EngineFrame)) != 0) {
    *why = failed("cannot make the shared display");
    return false;
  }
  void* p = mmap(nullptr, sizeof(host::EngineFrame), PROT_READ | PROT_WRITE, MAP_SHARED, shm_, 0);
  if (p == MAP_FAILED) {
    *why = failed("cannot map the shared display");
    return false;
  }
  shared_ = static_cast<host::EngineFrame*>(p);
  // A SOCK_SEQPACKET socket keeps message boundaries, so one recv gives one whole message and the
  // other side's closing is seen as an end.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    *why = failed("cannot make the engine's socket");
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    *why = failed("cannot make the engine's pipes");
    return false;
  }
  // The pointers borrow the strings in launch, which stay alive until execv has copied them; the
  // null pointer ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Tells the engine its two descriptors by number, the display first: 5 and 8 give "5,8".
  std::string link = std::to_string(shm_) + "," + std::to_string(sockets[1]);
  pid_ = fork();
  if (pid_ < 0) {
    *why = failed("cannot start a process");
    return false;
  }
  if (pid_ == 0) {
    setpgid(0, 0);
    // The copies dup2 makes stay open across exec, while the pipe's original descriptors close
    // there. The display and the engine's socket end keep their numbers, so their close-on-exec
    // flag is cleared instead.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    fcntl(shm_, F_SETFD, 0);
    fcntl(sockets[1], F_SETFD, 0);
    setenv(host::kEngineVariable, link.c_str(), 1);
    // An entry without "=" removes that variable. putenv keeps the pointer itself, which is fine
    // here because the string lasts until exec.
    for (const std::string& v : launch.env) {
      if (v.find('=') == std::string::npos) unsetenv(v.c_str());
      else putenv(const_cast<char*>(v.c_str()));
    }
    // The folder is entered before execv, so a relative program path is looked up from there.
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) {
      std::fprintf(stderr, "vgafx: cannot enter %s: %s\n", launch.folder.c_str(), std::strerror(errno));
      // _exit leaves without running the viewer's exit handlers or flushing its buffers a second
      // time. The message has gone into the error pipe, so it can become the reason ending_line
      // gives.
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "vgafx: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    _exit(127);
  }
  setpgid(pid_, pid_);  // as the child does, whichever comes first
  // The parent must drop its copies of the child's ends. While it held them, neither the pipes nor
  // the socket would report an end, and ended() would never return true.
  close(sockets[1]);
  close(out[1]);
  close(err[1]);
  socket_ = sockets[0];
  out_pipe_ = out[0];
  err_pipe_ = err[0];
  // Silence is counted from the launch until the first message arrives. The descriptors and this
  // time are set before the threads that use them start.
  last_heard_ = monotonic_ns();
  quiet_ = launch.quiet;
  message_thread_ = std::thread([this] { read_messages(); });
  output_thread_ = std::thread([this] { read_output(); });
  return true;
}

// The engine's messages: a frame is copied out of the shared block at once
// and answered, so the engine waits no longer than a copy.
void EngineProcess::read_messages() {
  for (;;) {
    host::EngineMessageBody m;
    ssize_t got = recv(socket_, &m, sizeof m, 0);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the engine has closed its end; that, an error or a message of another size ends
    // the loop.
    if (got != static_cast<ssize_t>(sizeof m)) break;
    last_heard_ = monotonic_ns();
    if (m.type == host::EngineMessage::kSessionCopied || m.type == host::EngineMessage::kCutReached) {
      {
        // An answer not yet taken is replaced by a newer one; the flag makes each be reported
        // once.
        std::lock_guard<std::mutex> hold(lock_);
        bool copied = m.type == host::EngineMessage::kSessionCopied;
        (copied ? copied_poll_ : cut_poll_) = m.value;
        (copied ? copied_new_ : cut_new_) = true;
      }
      wake_();
      continue;
    }
    FrameListener* listener = listener_.load();
    if (m.type == host::EngineMessage::kRecordingNoted || m.type == host::EngineMessage::kEnding) {
      if (!listener) continue;
      if (m.type == host::EngineMessage::kEnding) listener->ending(m.time_ns);
      else listener->recording_noted(m.value, m.time_ns);
      continue;
    }
    if (m.type != host::EngineMessage::kFrame) continue;
    // Gathered before the frame is answered, because the engine may refill the block after that.
    FrameFacts facts{static_cast<long>(shared_->frame), shared_->boundary != 0, shared_->boundary_ns,
                     shared_->held != 0};
    // An unchanged picture is not copied again, unless its kind differs from the last one copied.
    // The copy out of the shared block is made without the lock, so take_frame waits only for the
    // second copy, into pending_.
    const bool changed = !shared_->picture_same || newest_->kind != static_cast<host::DisplayKind>(shared_->kind);
    if (changed) copy_display(*shared_, newest_.get());
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (changed) copy_display(*newest_, &pending_);
      // A picture at a frame boundary; the black screen a mode switch hands over before the first is none.
      if (pending_.kind != host::DisplayKind::Text && shared_->frame >= 1) pictured_ = true;
      figures_.time.frame = static_cast<long>(shared_->frame);
      figures_.time.program_ns = shared_->program_ns;
      figures_.time.speed_exponent = shared_->speed_exponent;
      figures_.time.paused = shared_->paused != 0;
      figures_.time.speed_reached = shared_->speed_reached;
      figures_.time.fps = shared_->fps;
      figures_.time.oldest = static_cast<long>(shared_->timeline_oldest);
      figures_.time.live = static_cast<long>(shared_->timeline_live);
      figures_.recording_on = shared_->recording_on != 0;
      figures_.encoder_behind = shared_->encoder_behind != 0;
      copy_view(shared_->view, pending_view_.get());
      frame_new_ = true;
    }
    // Sent only after the last read of the shared block. The listener therefore gets the private
    // copy and the facts, and may take its time without holding up the engine.
    send(host::EngineMessage::kFrameTaken);
    wake_();
    if (listener) listener->frame(*newest_, facts);
  }
  // Set before waking, so that a call to ended() made on this wake can see it.
  socket_gone_ = true;
  wake_();
}

// Standard output and error, passed on as they come.
void EngineProcess::read_output() {
  pollfd fds[2] = {{out_pipe_, POLLIN, 0}, {err_pipe_, POLLIN, 0}};
  int open_pipes = 2;
  char buffer[4096];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also leads to a read, which first returns what is left in the pipe and then 0.
      // The descriptor is then set to -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Taken before the read, so printed_so_far cannot run between the bytes leaving the pipe and
      // their being counted. It is released before the text is passed on, because that write can
      // block on a slow terminal.
      std::unique_lock<std::mutex> counting(reading_);
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      if (i == 0) count_printed(buffer, static_cast<size_t>(n));
      counting.unlock();
      // Quiet output has been counted already, but it is neither passed on, nor kept for
      // take_output, nor considered for the last line.
      if (quiet_) continue;
      if (i == 0) pass_printed_on(buffer, static_cast<size_t>(n));
      else write_all(STDERR_FILENO, buffer, static_cast<size_t>(n));
      std::lock_guard<std::mutex> hold(lock_);
      if (i == 0) printed_.append(buffer, static_cast<size_t>(n));
      LastLine& last = i == 0 ? last_printed_ : last_error_;
      for (ssize_t k = 0; k < n; ++k) last.add(buffer[k]);
    }
    wake_();
  }
  output_gone_ = true;
  wake_();
}

void EngineProcess::LastLine::add(char c) {
  // Dropping the carriage return makes a line ending in CR LF the same as one ending in LF. An
  // empty line does not replace the last complete one, and a line keeps only its first 400
  // characters.
  if (c == '\r') return;
  if (c != '\n') {
    if (partial.size() < 400) partial += c;
  } else if (!partial.empty()) {
    if (!skip_notices || !host::is_notice_line(partial)) complete = partial;
    partial.clear();
  }
}

std::string EngineProcess::LastLine::line() const {
  // Text without a final newline counts as the last line, since a program may end right after it.
  // A partial notice is passed over in favour of the last complete line.
  const bool partial_counts = !partial.empty() && !(skip_notices && host::is_notice_line(partial));
  std::string l = partial_counts ? partial : complete;
  // The clear of the text screen is no part of a line.
  while (!l.empty() && l[0] == 27) {
    size_t end = l.find_first_of("HJ");
    l = end == std::string::npos ? std::string() : l.substr(end + 1);
  }
  return l;
}

void EngineProcess::count_printed(const char* p, size_t n) {
  std::lock_guard<std::mutex> hold(lock_);
  printed_count_.bytes += static_cast<long long>(n);
  for (size_t i = 0; i < n; ++i) {
    // The checksum carries on from one read to the next, so it depends on the bytes and their
    // order but not on how the pipe split them. The product wraps at 64 bits.
    printed_count_.checksum ^= static_cast<unsigned char>(p[i]);
    printed_count_.checksum *= 1099511628211ULL;
  }
}

EngineProcess::Printed EngineProcess::printed_so_far() {
  // Waits for a read in progress to be counted. The order, reading_ before lock_, is the one
  // read_output uses through count_printed; reversing it could deadlock.
  std::lock_guard<std::mutex> reads_done(reading_);
  std::lock_guard<std::mutex> hold(lock_);
  return printed_count_;
}

bool EngineProcess::take_session_copied(long* poll) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!copied_new_) return false;
  copied_new_ = false;
  *poll = copied_poll_;
  return true;
}

bool EngineProcess::take_cut(long* poll) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!cut_new_) return false;
  cut_new_ = false;
  *poll = cut_poll_;
  return true;
}

bool EngineProcess::take_frame(host::Display* into, Figures* figures, host::ShownView* view) {
  std::lock_guard<std::mutex> hold(lock_);
  // Frames arriving between two calls replace each other, so only the newest is handed out. On
  // false the caller's objects are left untouched.
  if (!frame_new_) return false;
  frame_new_ = false;
  copy_display(pending_, into);
  *figures = figures_;
  if (view) copy_view(*pending_view_, view);
  return true;
}

std::string EngineProcess::take_output() {
  std::lock_guard<std::mutex> hold(lock_);
  std::string out;
  // The swap empties the store under the lock, so each piece of text is returned once.
  out.swap(printed_);
  return out;
}

void EngineProcess::send(host::EngineMessage type, int value) {
  if (socket_ < 0 || socket_gone_) return;
  host::EngineMessageBody m{type, value};
  // MSG_NOSIGNAL turns a write to an ended engine into an error instead of a SIGPIPE, which would
  // by default end the viewer. Other errors are dropped, as read_messages notices the closed
  // socket.
  while (::send(socket_, &m, sizeof m, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

void EngineProcess::kill_hung() {
  if (!running()) return;
  // Set before the kill, so that ended() reports a hang and not merely a signal.
  hung_ = true;
  // Its whole process group: a child it started would keep its output open,
  // and the end would never be seen.
  if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
}

void EngineProcess::signal(int sig) {
  // Goes to the program alone, not its group. Once it has been reaped its number may belong to
  // another process, hence the check.
  if (running()) kill(pid_, sig);
}

bool EngineProcess::ended(Ending* end) {
  if (pid_ <= 0) return false;
  if (!reaped_) {
    int status = 0;
    // WNOHANG returns 0 while the program still runs. The status can be collected only once, so it
    // is stored for later calls, which may still be waiting for the two reader threads.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r != pid_) return false;
    reaped_ = true;
    end_status_ = status;
  }
  // Everything it printed is passed on before its end is told.
  if (!output_gone_ || !socket_gone_) return false;
  end->signalled = WIFSIGNALED(end_status_);
  end->code = end->signalled ? WTERMSIG(end_status_) : WEXITSTATUS(end_status_);
  end->hung = hung_;
  std::lock_guard<std::mutex> hold(lock_);
  end->last_error = last_error_.line();
  // Once a picture has been shown, the last line on standard output is ordinary text and not taken
  // as a reason.
  if (end->last_error.empty() && !pictured_) end->last_error = last_printed_.line();
  return true;
}

std::string ending_line(const std::string& name, const Ending& end, bool signal_passed_on) {
  // Tested first, because a hung program was ended by SIGKILL and would otherwise be reported as
  // ended by a signal.
  if (end.hung) return name + " stopped answering (no frame for 5 s) and was ended";
  if (end.signalled) {
    if (signal_passed_on) return "";
    return name + " ended with signal " + std::to_string(end.code);
  }
  // By the shell's custom, 128 plus a signal's number reports an end by that signal: 130 is an
  // interrupt (2). Any other status above 128, such as 143 for SIGTERM (15), is silent only when
  // the viewer passed a signal on.
  if (end.code == 0 || end.code == 130 || (signal_passed_on && end.code > 128)) return "";
  if (!end.last_error.empty()) return end.last_error;
  return name + " ended with status " + std::to_string(end.code);
}

}  // namespace viewer

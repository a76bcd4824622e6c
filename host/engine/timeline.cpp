// timeline.cpp - snapshots of the program's process, the workers that
// replay from them, the supervisor that outlives them all (timeline.h).
//
// Every process of a run is a child of the supervisor (snapshots and workers
// are made by a double fork, so that they are adopted at once) and dies with
// it (parent-death signal). Memory that every copy must see as the live one
// writes it is shared: the session's text, the frame times, the table of
// snapshots and the frame a worker hands over; pipes carry the orders.
#include "timeline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "instant_replay.h"
#include "session.h"
#include "run.h"
#include "time_control.h"
#include "window_backend.h"
#include "window_input.h"

namespace host {

namespace {

constexpr long long kNsPerSecond = 1000000000LL;
constexpr int kMostSnapshots = 128;
constexpr long kMostFrames = 1L << 22;  // the frame times' index: 16 hours at 70 Hz
constexpr long long kSnapshotEveryNs = kNsPerSecond / 2;
constexpr long long kAnswerWithinNs = 5 * kNsPerSecond;  // a worker that takes longer is given up

struct Snapshot {
  pid_t pid;
  long poll;
  long long program_ns;
  int order_fd;      // its order pipe's writing end (the same number in every later copy)
  long keys, times;  // where its session stood
};

// Seen alike by every process of the run.
struct Shared {
  Display shown;  // the frame a worker hands over
  int count;
  Snapshot snapshots[kMostSnapshots];  // by poll
};

enum class Order : int32_t { kGoTo = 1, kAdvance, kResume };
struct OrderBody {
  Order order;
  int32_t serial;
  long target;
  size_t text_bytes;  // how much of the session's text holds
  pid_t old_live;
};

enum class Answer : int32_t { kShown = 1, kLive };
struct AnswerBody {
  Answer answer;
  int32_t serial;
  pid_t pid;
  long frame;
};

bool g_on = false;
bool g_ready = false;  // the shared memory is there; the timeline begins when asked (VGAFX_TIMELINE=later)
bool g_begin_wanted = false;
bool g_worker = false;  // this process replays towards g_target
long g_fast_until = 0;  // a saved session replayed at once, to this frame, before anything is shown
long g_replay_end = 0;  // the last frame of that session: resumed before it, the session plays on
pid_t g_supervisor = 0;
Shared* g_shared = nullptr;
char* g_text = nullptr;
long long* g_frame_ns = nullptr;
int g_answers[2] = {-1, -1};   // workers -> live
int g_orders[2] = {-1, -1};    // live -> the worker
int g_live_pid[2] = {-1, -1};  // a worker that became live -> supervisor
int g_born[2] = {-1, -1};      // a new snapshot's pid -> live

// The live program's view of the timeline.
long g_live_poll = 0;
bool g_viewing = false;  // an earlier frame is shown
long g_target = 0;       // the frame asked for
long g_shown = 0;        // the frame in g_shared->shown
long long g_shown_ns = 0;
pid_t g_worker_pid = 0;  // the worker standing at g_worker_frame
long g_worker_frame = 0;
bool g_busy = false;
long long g_busy_since = 0;
int32_t g_serial = 0;

// This process's own orders as a worker.
int32_t g_my_serial = 0;
int g_saved_out = -1, g_saved_err = -1;

void* shared_block(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void write_whole(int fd, const void* p, size_t n) {
  while (write(fd, p, n) < 0 && errno == EINTR) {
  }
}

bool read_whole(int fd, void* p, size_t n) {
  for (;;) {
    ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    return got == static_cast<ssize_t>(n);
  }
}

// Waits until fd can be read, at most timeout_ms; true when it can.
bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A copy made by a double fork is adopted by the supervisor; from then on it
// dies with it.
void die_with_supervisor() {
  for (int i = 0; getppid() != g_supervisor; ++i) {
    if (i > 20000) _exit(0);
    usleep(50);
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_supervisor) _exit(0);
}

// --- the supervisor ------------------------------------------------------------

std::atomic<pid_t> g_live{0};

void pass_signal_on(int sig) {
  pid_t live = g_live.load();
  if (live > 0) kill(live, sig);
}

// Takes the live pid reports that came (a worker that became live).
void take_live_reports() {
  pid_t pid;
  while (readable(g_live_pid[0], 0) && read_whole(g_live_pid[0], &pid, sizeof pid)) g_live = pid;
}

[[noreturn]] void supervise(pid_t first) {
  g_live = first;
  close(settings().engine_socket_fd);
  close(settings().engine_shm_fd);
  struct sigaction sa {};
  sa.sa_handler = pass_signal_on;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaction(sig, &sa, nullptr);
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    take_live_reports();
    if (ended != g_live.load()) continue;  // a snapshot or a worker
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // Ended by a signal: the same end, without a core of the supervisor's own.
    int sig = WTERMSIG(status);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    signal(sig, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    kill(getpid(), sig);
    _exit(128 + sig);
  }
}

// --- snapshots -------------------------------------------------------------------

void drop_snapshot(int i) {
  Snapshot& s = g_shared->snapshots[i];
  kill(s.pid, SIGKILL);
  close(s.order_fd);
  std::memmove(&g_shared->snapshots[i], &g_shared->snapshots[i + 1],
               sizeof(Snapshot) * static_cast<size_t>(g_shared->count - i - 1));
  --g_shared->count;
}

void thin(long long now) {
  long long times[kMostSnapshots];
  for (;;) {
    int n = g_shared->count;
    for (int i = 0; i < n; ++i) times[i] = g_shared->snapshots[i].program_ns;
    int drop = snapshot_to_drop(times, n, now, kMostSnapshots - 1);
    if (drop < 0) return;
    drop_snapshot(drop);
  }
}

void become_worker(const OrderBody& order, const Snapshot& from);

// The snapshot's life: it waits for orders, each one a worker to make.
void wait_as_snapshot(int orders, const Snapshot& me) {
  for (;;) {
    OrderBody o;
    if (!read_whole(orders, &o, sizeof o)) _exit(0);
    if (o.order != Order::kGoTo) continue;
    pid_t between = fork();
    if (between < 0) continue;
    if (between == 0) {
      if (fork() != 0) _exit(0);
      die_with_supervisor();
      become_worker(o, me);
      return;  // back into the program, as the worker
    }
    while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void take_snapshot(long poll, long long program_ns) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return;
  const SessionWriter& w = host_session();
  Snapshot s{0, poll, program_ns, p[1], w.keys_written(), w.times_written()};
  pid_t between = fork();
  if (between < 0) {
    close(p[0]);
    close(p[1]);
    return;
  }
  if (between == 0) {
    if (fork() != 0) _exit(0);
    die_with_supervisor();
    pid_t me = getpid();
    write_whole(g_born[1], &me, sizeof me);
    s.pid = me;
    wait_as_snapshot(p[0], s);
    return;  // a worker now
  }
  close(p[0]);
  while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!read_whole(g_born[0], &s.pid, sizeof s.pid)) {
    close(p[1]);
    return;
  }
  g_shared->snapshots[g_shared->count++] = s;
  thin(program_ns);
}

// --- workers ---------------------------------------------------------------------

void hand_over_frame(long frame) {
  std::memcpy(&g_shared->shown, &g_display, sizeof g_display);
  AnswerBody a{Answer::kShown, g_my_serial, getpid(), frame};
  write_whole(g_answers[1], &a, sizeof a);
}

void go_live(const OrderBody& o, long poll);

// At its frame: hands it over and waits to be sent on, or to resume.
void worker_at_target(long poll) {
  hand_over_frame(poll);
  for (;;) {
    OrderBody o;
    if (!read_whole(g_orders[0], &o, sizeof o)) _exit(0);
    g_my_serial = o.serial;
    if (o.order == Order::kAdvance && o.target > poll) {
      g_target = o.target;
      return;
    }
    if (o.order == Order::kAdvance) {
      hand_over_frame(poll);
      continue;
    }
    if (o.order == Order::kResume) return go_live(o, poll);
  }
}

void become_worker(const OrderBody& order, const Snapshot& from) {
  g_worker = true;
  g_fast_until = 0;
  g_my_serial = order.serial;
  g_target = order.target;
  // What the program prints on its way is not printed again.
  std::fflush(stdout);
  g_saved_out = dup(STDOUT_FILENO);
  g_saved_err = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  host_replay_text(g_text, order.text_bytes, from.keys, from.times);
  if (from.poll >= g_target) worker_at_target(from.poll);
}

void go_live(const OrderBody& o, long poll) {
  pid_t me = getpid();
  write_whole(g_live_pid[1], &me, sizeof me);
  dup2(g_saved_out, STDOUT_FILENO);
  dup2(g_saved_err, STDERR_FILENO);
  close(g_saved_out);
  close(g_saved_err);
  host_go_live(session_cut(g_text, o.text_bytes, poll), poll < g_replay_end);
  instant_replay_reset();
  AnswerBody a{Answer::kLive, o.serial, me, poll};
  write_whole(g_answers[1], &a, sizeof a);
  // The old live one stops using the socket before this one starts.
  int old = static_cast<int>(syscall(SYS_pidfd_open, o.old_live, 0));
  if (old >= 0) {
    readable(old, 5000);
    close(old);
  }
  while (g_shared->count > 0 && g_shared->snapshots[g_shared->count - 1].poll > poll)
    drop_snapshot(g_shared->count - 1);
  g_worker = false;
  g_viewing = g_busy = false;
  g_worker_pid = 0;
  g_live_poll = poll;
}

// --- the live program's view -------------------------------------------------------

long long now_real() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * kNsPerSecond + t.tv_nsec;
}

long long frame_time(long poll) { return poll > 0 && poll < kMostFrames ? g_frame_ns[poll] : 0; }

long oldest() { return g_shared->count ? g_shared->snapshots[0].poll : g_live_poll; }

void dismiss_worker() {
  if (g_worker_pid > 0) kill(g_worker_pid, SIGKILL);
  g_worker_pid = 0;
}

void send_order(int fd, Order order, long target) {
  OrderBody o{order, ++g_serial, target, host_session().text_bytes(), getpid()};
  write_whole(fd, &o, sizeof o);
  g_busy = true;
  g_busy_since = now_real();
}

void take_answers() {
  AnswerBody a;
  while (readable(g_answers[0], 0) && read_whole(g_answers[0], &a, sizeof a)) {
    if (a.answer != Answer::kShown || a.serial != g_serial) continue;
    g_busy = false;
    g_worker_pid = a.pid;
    g_worker_frame = g_shown = a.frame;
    g_shown_ns = frame_time(a.frame);
    if (g_viewing) engine_window_show_frame();
  }
}

// The frame `poll` is asked for (within the kept range).
void look_at(long poll) {
  if (poll < oldest()) poll = oldest();
  if (poll >= g_live_poll) {
    dismiss_worker();
    g_viewing = false;
    engine_window_show_frame();
    return;
  }
  g_viewing = true;
  g_target = poll;
  timeline_service();
}

// The frame one second of program time before or after `from`.
long second_away(long from, int direction) {
  long long t = frame_time(from) + direction * kNsPerSecond;
  long p = from;
  if (direction < 0) {
    while (p > oldest() && frame_time(p) > t) --p;
  } else {
    while (p < g_live_poll && frame_time(p) < t) ++p;
  }
  return p;
}

bool can_travel() { return time_status().paused && !recording_on() && !replay_being_saved(); }

// Pause on an earlier frame: the worker standing there becomes the program.
void resume_here() {
  long long until = now_real() + kAnswerWithinNs;
  while ((g_busy || g_shown != g_target) && now_real() < until) {
    timeline_service();
    readable(g_answers[0], 5);
  }
  if (g_busy || g_worker_pid <= 0) return;
  send_order(g_orders[1], Order::kResume, g_shown);
  AnswerBody a{};
  while (now_real() < until) {
    if (!readable(g_answers[0], 50)) continue;
    if (read_whole(g_answers[0], &a, sizeof a) && a.answer == Answer::kLive && a.serial == g_serial) _exit(0);
  }
  std::fprintf(stderr, "vgafx: the run could not resume from frame %ld\n", g_shown);
  g_busy = false;
}


}  // namespace

int snapshot_to_drop(const long long* times, int count, long long now, int most) {
  int closest = -1;
  long long closest_gap = 0;
  for (int i = 1; i + 1 < count; ++i) {
    long long age = now - times[i], gap = times[i + 1] - times[i - 1];
    long long spacing = age < 10 * kNsPerSecond    ? kNsPerSecond / 2
                        : age < 60 * kNsPerSecond  ? 5 * kNsPerSecond / 2
                        : age < 600 * kNsPerSecond ? 15 * kNsPerSecond
                                                   : 60 * kNsPerSecond;
    if (gap <= spacing) return i;
    if (closest < 0 || gap < closest_gap) {
      closest = i;
      closest_gap = gap;
    }
  }
  return count > most ? closest : -1;
}

namespace {

// The run's process becomes the supervisor, and a copy of it goes on as the
// live program.
void begin() {
  g_supervisor = getpid();
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
  std::fflush(stdout);
  pid_t live = fork();
  if (live < 0) return;
  if (live > 0) supervise(live);
  die_with_supervisor();
  g_on = true;
}

}  // namespace

void timeline_start() {
  const Settings& s = settings();
  // A run that continues another after an edit (VGAFX_CONTINUE) replays its
  // way to the cut on its own path and keeps no timeline.
  if (s.engine_socket_fd < 0 || s.headless || !s.timeline || !s.record_file.empty() || s.continue_live) return;
  g_shared = static_cast<Shared*>(shared_block(sizeof(Shared)));
  g_text = static_cast<char*>(shared_block(SessionReader::kMostBytes));
  g_frame_ns = static_cast<long long*>(shared_block(sizeof(long long) * kMostFrames));
  if (!g_shared || !g_text || !g_frame_ns) return;
  for (int* p : {g_answers, g_orders, g_live_pid, g_born})
    if (pipe2(p, O_CLOEXEC) != 0) return;
  // Ready: the session is kept in the shared memory from the start, so that
  // a timeline begun later can replay from any snapshot it takes.
  g_ready = true;
  if (!s.timeline_later) begin();
}

bool timeline_on() { return g_on; }

void timeline_replay_at_once(long last_poll) { g_fast_until = g_replay_end = last_poll; }

char* timeline_session_buffer(size_t* bytes) {
  if (!g_ready) return nullptr;
  *bytes = SessionReader::kMostBytes;
  return g_text;
}

void timeline_frame_boundary(long poll, long long program_ns) {
  if (g_ready && !g_on) {
    if (poll < kMostFrames) g_frame_ns[poll] = program_ns;
    if (!g_begin_wanted) return;
    g_begin_wanted = false;
    begin();  // the first snapshot is taken below, at this frame
  }
  if (!g_on) return;
  if (g_worker) {
    if (poll >= g_target) worker_at_target(poll);
    return;
  }
  if (g_fast_until) {
    // A saved session is being put on the timeline: the window hears from
    // the run now and then; at its last frame but one, the run is shown,
    // paused, so that its last frame waits on the screen.
    if (poll % 64 == 0) engine_window_pump_events();
    if (poll + 1 >= g_fast_until) {
      g_fast_until = 0;
      host_end_fast_replay();
    }
  }
  if (g_viewing) {
    // The live program moves on (time runs again, the window was closed):
    // the view is its own again.
    dismiss_worker();
    g_viewing = false;
  }
  g_live_poll = poll;
  if (poll < kMostFrames) g_frame_ns[poll] = program_ns;
  if (recording_on() || replay_being_saved() || host_session().memory_full()) return;
  int n = g_shared->count;
  if (n == 0 || program_ns - g_shared->snapshots[n - 1].program_ns >= kSnapshotEveryNs) take_snapshot(poll, program_ns);
}

bool timeline_busy() { return g_on && g_busy; }

void timeline_service() {
  if (!g_on || g_worker) return;
  take_answers();
  if (g_busy) {
    if (now_real() - g_busy_since < kAnswerWithinNs) return;
    dismiss_worker();
    g_busy = false;
  }
  if (!g_viewing || (g_worker_pid > 0 && g_shown == g_target)) return;
  // The worker at hand goes on when no snapshot lies between it and the frame.
  int s = g_shared->count - 1;
  while (s > 0 && g_shared->snapshots[s].poll > g_target) --s;
  if (s < 0) return;
  const Snapshot& from = g_shared->snapshots[s];
  if (g_worker_pid > 0 && g_worker_frame < g_target && g_worker_frame >= from.poll) {
    send_order(g_orders[1], Order::kAdvance, g_target);
    return;
  }
  dismiss_worker();
  send_order(from.order_fd, Order::kGoTo, g_target);
}

bool timeline_message(const EngineMessageBody& m) {
  if (m.type == EngineMessage::kTimelineBegin) {
    g_begin_wanted = g_ready && !g_on;
    return true;
  }
  if (!g_on || g_worker) return false;
  long from = g_viewing ? g_target : g_live_poll;
  switch (m.type) {
    case EngineMessage::kTimelineStep:
      if (can_travel()) look_at(from + m.value);
      return true;
    case EngineMessage::kTimelineSecond:
      if (can_travel()) look_at(second_away(from, m.value < 0 ? -1 : 1));
      return true;
    case EngineMessage::kTimelineOldest:
      if (can_travel()) look_at(oldest());
      return true;
    case EngineMessage::kTimelineNewest:
      if (can_travel()) look_at(g_live_poll);
      return true;
    case EngineMessage::kPause:
      if (!g_viewing) return false;
      resume_here();
      return true;
    case EngineMessage::kStep:
      if (!g_viewing) return false;
      if (m.value) look_at(from + 1);
      return true;
    default: return false;
  }
}

const Display* timeline_shown(long* frame, long long* program_ns) {
  if (!g_on || !g_viewing || g_shown <= 0) return nullptr;
  *frame = g_shown;
  *program_ns = g_shown_ns;
  return &g_shared->shown;
}

void timeline_range(long* first, long* live) {
  *first = g_on ? oldest() : 0;
  *live = g_on ? g_live_poll : 0;
}

}  // namespace host

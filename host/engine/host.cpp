// host.cpp - clocks, keyboard, frame boundaries and exit paths.
//
// Two kinds of time run here: the virtual clock, which moves only when the
// program waits (headless, where keys come from the VGAFX_KEYS script), and
// real time while a backend shows the frames live (the window, the viewer:
// keys from it and, in text mode, from the terminal). The browser's page can
// ask for the virtual clock behind its canvas (platform_virtual_clock): time
// then follows the headless rules here, and the browser platform only yields
// to the page. The faces (mode13h.cpp, linegfx.cpp, console.cpp) call in
// here; the settings come from settings.cpp, the display goes to the backend
// (window_backend.h), the terminal and signals come from the platform file.
#include "host.h"
#include "display.h"
#include "run.h"
#include "frame.h"
#include "window_input.h"
#include "capture.h"
#include "recorder.h"
#include "instant_replay.h"
#include "window_backend.h"
#include "platform.h"
#include "terminal.h"
#include "settings.h"
#include "view_window.h"
#include "session.h"
#include "time_control.h"
#include "timeline.h"
#include "engine_link.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fileio.h"

namespace host {

Display g_display;

namespace {

constexpr long long kNsPerMs = 1000000LL;
constexpr long long kNsPerSecond = 1000000000LL;
constexpr long long kNsPerDay = 86400LL * kNsPerSecond;
constexpr long long kRefreshHz = 70;
constexpr long long kTickNumerator = 1193182;  // PIT clock
constexpr long long kTickDenominator = 65536;  // ticks at PIT / 65536

Settings g_settings;
bool g_initialised = false;

// --- clocks -----------------------------------------------------------------
// Time is counted in nanoseconds from midnight of the day the program
// started; it runs past one day when the run crosses midnight. In a window it
// is the time of day at the start plus program time, which the user's time
// controls scale and hold.
long long g_virtual_ns = 0;  // headless
// Time is virtual headless, and in the browser when its page asks for the
// frames of a headless run (the page then only yields to the browser).
bool g_virtual_time = false;
long long g_window_origin_ns = 0;  // window: time of day at start
bool g_waited_since_poll = false;
uint32_t g_last_ticks = 0, g_last_hundredths = 0, g_last_tod = 0;
bool g_have_ticks = false, g_have_hundredths = false, g_have_tod = false;

// --- sessions -----------------------------------------------------------------
// Recording (VGAFX_SESSION) notes every key the program is given and the time
// of every frame and clock read; a replay (VGAFX_REPLAY) takes them from the
// session instead, on the virtual clock, until the session is used up.
SessionWriter g_session;
SessionReader g_replay;
bool g_replaying_time = false;  // frame times and clock values come from the session
bool g_replaying_keys = false;  // keys come from the session; the user's are not taken
bool g_in_poll = false;         // inside a frame boundary: keys now are seen by this poll
bool g_replay_stopped = false;  // the run stopped following its session before the session ended
// Edit and continue: the viewer asks for copies of the session so far, and a
// run that continues another (VGAFX_CONTINUE) replays its copy unseen and
// unpaced up to the copy's last frame, the cut, while its backend catches up
// (window_backend.h); time is virtual until then, and the window's from the
// program time reached.
bool g_boundary_settled = false;  // at a frame boundary with its keys applied: a session copy ends here
bool g_copy_wanted = false;       // the viewer asked for a copy of the session

// Headless (and in the browser's headless page), in a replay and while a
// continued run catches up, time is the virtual clock.
bool virtual_time() { return g_virtual_time || g_replaying_time || window_catching_up(); }

long long now_ns() {
  if (virtual_time()) return g_virtual_ns;
  return g_window_origin_ns + program_time_ns();
}

void check_pending_exit();

// Window: sleeps until program time reaches the target. Paused, the host
// waits for window events instead, so that the window keeps answering. A
// close or a signal is acted on during the wait, however long it is; a wait
// for a replayed frame's time ends with the replay (closing the window ends
// it, and the run is live from then on).
void sleep_until(long long target_ns, bool session_time = false) {
  long long target = target_ns - g_window_origin_ns;
  program_waits_for(target);
  for (;;) {
    if (session_time && g_replay_stopped) {
      program_waited(program_time_ns());
      return;
    }
    long long left = real_ns_until(target);
    if (left == 0) break;
    if (left < 0) {
      window_wait_events(hold_wait_ms());
      check_pending_exit();
      continue;
    }
    // Sleep in short slices so that window events keep flowing.
    platform_sleep_ns(left < 8 * kNsPerMs ? left : 8 * kNsPerMs);
    window_pump_events();
    check_pending_exit();
  }
  program_waited(target);
}

// The start of retrace k is at k / 70 s, rounded up to a whole nanosecond.
long long next_retrace_after(long long t) {
  long long k = (t * kRefreshHz) / kNsPerSecond + 1;
  long long at = (k * kNsPerSecond + kRefreshHz - 1) / kRefreshHz;
  if (at <= t) at = ((k + 1) * kNsPerSecond + kRefreshHz - 1) / kRefreshHz;
  return at;
}

uint32_t ticks_at(long long t) {
  long long in_day = t % kNsPerDay;
  __int128 ticks = static_cast<__int128>(in_day) * kTickNumerator / (kTickDenominator * kNsPerSecond);
  return static_cast<uint32_t>(ticks);
}

// The time at which the tick count next changes after t.
long long next_tick_after(long long t) {
  long long day = t / kNsPerDay * kNsPerDay;
  long long ticks = ticks_at(t) + 1;
  __int128 at = (static_cast<__int128>(ticks) * kTickDenominator * kNsPerSecond + kTickNumerator - 1) / kTickNumerator;
  long long next = day + static_cast<long long>(at);
  if (next >= day + kNsPerDay) next = day + kNsPerDay;
  return next <= t ? t + 1 : next;
}

// A read that returns what the previous read of the same clock returned:
// headless the clock moves on by 1 ms, in a window the host sleeps until the
// value can change, so a program spinning on a clock neither hangs nor burns
// a core.
void after_clock_read(uint32_t value, uint32_t& last, bool& have) {
  if (have && value == last) {
    if (virtual_time()) {
      g_virtual_ns += kNsPerMs;
    } else {
      sleep_until(next_tick_after(now_ns()));
    }
    g_waited_since_poll = true;
    platform_yield();
  }
  last = value;
  have = true;
}

// --- keyboard ---------------------------------------------------------------
constexpr int kQueueSize = 256;
int g_queue[kQueueSize];
int g_queue_head = 0, g_queue_count = 0;
bool g_esc_down = false;
bool g_esc_latched = false;  // pressed since the last escape_down poll

size_t g_script_next = 0;  // the next item of g_settings.script
long g_poll_number = 0;

// The poll that first sees a key entering now.
long key_poll() { return g_in_poll ? g_poll_number : g_poll_number + 1; }

// A key code into the queue, from whatever source.
bool enter_key(int code) {
  if (g_queue_count == kQueueSize) return false;  // a full buffer drops the key, as the BIOS does
  g_queue[(g_queue_head + g_queue_count) % kQueueSize] = code;
  ++g_queue_count;
  return true;
}

void enter_esc(bool down) {
  g_esc_down = down;
  if (down) g_esc_latched = true;
}

// A key from the user (window or terminal), noted in a session.
void user_key(int code) {
  if (enter_key(code)) g_session.key(key_poll(), code);
}
void user_esc(bool down) {
  enter_esc(down);
  g_session.esc(key_poll(), down);
}

void end_replay(const char* why) {
  if (why && window_catching_up()) {
    // A continued run that leaves its session's way is no continuation.
    std::fflush(stdout);
    std::fprintf(stderr, "vgafx: the program no longer follows the run it continues, at frame %ld\n", g_poll_number);
    std::exit(1);
  }
  if (why) std::fprintf(stderr, "vgafx: %s at frame %ld; the run goes on without the session\n", why, g_poll_number);
  g_replay.stop();
  g_replaying_time = g_replaying_keys = false;
  g_replay_stopped = true;
}

// Applies the session's key events for this poll, or (poll < 0) up to its
// next key code at once. A continued run's own session holds them too, so
// that it can be continued in turn.
void apply_session_keys(long poll) {
  // The timeline's session is the whole run's: the replayed keys too; so is
  // a continued run's.
  const bool note = timeline_on() || g_settings.continue_live;
  while (const SessionReader::KeyEvent* e = g_replay.next_key(poll)) {
    if (e->code >= 0) {
      if (enter_key(e->code) && note) g_session.key(e->poll, e->code);
      if (poll < 0) break;
    } else {
      enter_esc(e->code == -1);
      if (note) g_session.esc(e->poll, e->code == -1);
    }
  }
  if (!g_replay.keys_left()) g_replaying_keys = false;
}

// The session's time for this frame or clock read; false when there is none
// (the session's time has ended, or the run no longer follows it).
bool replayed_time(char kind, long long* value) {
  if (!g_replaying_time) return false;
  if (g_replay.next_time(kind, value)) {
    if (!g_replay.times_left()) g_replaying_time = false;
    return true;
  }
  end_replay("the run no longer follows the session");
  return false;
}

// --- recording and the window -----------------------------------------------
Recorder* g_recorder = nullptr;
Recorder* g_window_recorder = nullptr;
int g_viewer_records = 0;  // what the viewer showing the run records of it (engine_link.h's bits)
long long g_close_deadline_ns = 0;  // real (monotonic) time
bool g_screenshot_wanted = false;  // F12 was pressed: the next frame is saved
bool g_display_lost = false;
long g_alloc_count = 0;
bool g_no_display_said = false;

[[noreturn]] void refuse_setting(const SettingsError& error) {
  std::fputs(settings_error_line(error).c_str(), stderr);
  std::exit(2);
}

// One line naming the setting as the user gave it (the entry point's option
// or the variable), then what is wrong with it.
[[noreturn]] void refuse_value(const char* variable, const std::string& value, const std::string& what, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "vgafx: %s%s\n", setting_as_given(g_settings, variable, value).c_str(), what.c_str());
  std::exit(status);
}

// A setting that is well formed but cannot be used (a folder that cannot be
// made, a file that cannot be written): one line with the reason, status 1.
[[noreturn]] void refuse_unusable(const char* variable, const std::string& value, const std::string& reason) {
  refuse_value(variable, value, ": " + reason, 1);
}

// Creates the folder and the ones above it; false with why on failure.
bool make_folders(const std::string& path, std::string* why) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = std::string("cannot create the folder: ") + std::strerror(errno);
        return false;
      }
    }
    if (i < path.size()) partial += path[i];
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = std::string("cannot create the folder: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "not a folder";
    return false;
  }
  return true;
}

int g_capture_folder = -1;  // the capture folder, locked while the run captures

// One run captures into a folder at a time: a lock on the folder itself,
// held until exit (the descriptor stays open), so nothing is left in it.
bool lock_capture_folder(const std::string& path, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("cannot open the folder: ") + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *why = errno == EWOULDBLOCK ? "another run is capturing into this folder"
                                : std::string("cannot lock the folder: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  g_capture_folder = fd;
  return true;
}

// Frames are not forced to the disk one by one: the capture is, once, as the run ends.
void sync_capture() {
#ifndef __EMSCRIPTEN__  // the page keeps no capture
  if (g_capture_folder >= 0) syncfs(g_capture_folder);
#endif
}

void capture_frame(long poll) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06ld.png", poll);
  std::string path = g_settings.capture_dir + name, why;
  if (!write_display_png(path, &why)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
    std::exit(1);
  }
}

std::string g_window_recording_path;

// Finishes the recordings, the replay being saved and the session; each
// failure is one line naming the file and the reason. False when any failed.
bool finish_recordings(long long end) {
  bool ok = true;
  instant_replay_finish(signal_pending() != 0 || g_display_lost);
  sync_capture();
  if (g_recorder) ok &= recorder_finish(g_recorder, g_settings.record_file, end);
  if (g_window_recorder) ok &= recorder_finish(g_window_recorder, g_window_recording_path, end);
  std::string why;
  if (!g_session.commit(&why)) {
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(g_settings.session_file).c_str(), why.c_str());
    ok = false;
  }
  return ok;
}

void write_keys_left() {
  if (g_settings.keys_left_file.empty()) return;
  FILE* f = std::fopen(g_settings.keys_left_file.c_str(), "w");
  if (!f) return;
  for (int i = 0; i < g_queue_count; ++i)
    std::fprintf(f, "%s%d", i ? " " : "", g_queue[(g_queue_head + i) % kQueueSize]);
  std::fprintf(f, "\n");
  std::fclose(f);
}

void shutdown_host() {
  signals_finishing();
  // A viewer's recording of the run ends where the run's own do.
  const long long end = now_ns();
  window_ending(end);
  bool ok = finish_recordings(end);
  window_shutdown();
  terminal_restore();
  write_keys_left();
  std::fflush(stdout);
  end_open_line();
  if (!ok) {
    // A recording that could not be finished fails the run, whatever status
    // the program ended with.
    std::fflush(stdout);
    _exit(1);
  }
}

// A frame that could not be written ends the recording, and a recording the
// user asked for at the start ends the run.
void add_recording_frame(Recorder*& recorder, const std::string& path, bool ends_run) {
  std::string why;
  if (recorder_add_frame(recorder, now_ns(), &why)) return;
  recorder_close(recorder, now_ns(), nullptr);
  recorder = nullptr;
  std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
  if (ends_run) {
    std::fflush(stdout);
    std::exit(1);
  }
}

// Every host call checks for a pending signal or an overdue window close
// and ends the program through exit(), so atexit finishes the recording.
void check_pending_exit() {
  if (esc_request_take()) window_close_requested();
  if (int sig = signal_pending()) {
    std::fflush(stdout);
    std::exit(128 + sig);
  }
  if (g_close_deadline_ns && platform_monotonic_ns() >= g_close_deadline_ns) {
    std::fflush(stdout);
    std::exit(0);
  }
}

// In text mode keys come from the terminal when standard input is one.
void drain_terminal() {
  if (g_display.kind != DisplayKind::Text) return;
  unsigned char buffer[64];
  TerminalKey keys[64];
  int n = terminal_keys(buffer, terminal_read_keys(buffer, sizeof buffer), keys);
  for (int i = 0; i < n; ++i) {
    if (keys[i].two_codes) {
      queue_key_pair(keys[i].code);
      continue;
    }
    queue_key(keys[i].code);
    if (keys[i].code == 27) set_esc_pressed();
  }
}

void service_events() {
  window_pump_events();
  // Keys typed while a continued run catches up are not its session's.
  if (!window_catching_up()) drain_terminal();
  check_pending_exit();
}

// The key script's items are keys the program received: a session notes them.
void apply_script_item(const ScriptItem& item) {
  for (int i = 0; i < item.count; ++i)
    if (enter_key(item.codes[i])) g_session.key(key_poll(), item.codes[i]);
  if (item.esc) {
    g_esc_down = true;
    g_session.esc(key_poll(), true);
  }
}

// Sessions: the replay is checked whole before anything opens; a session
// starts at the time of day the run starts.
void start_sessions() {
  std::string why;
  if (!g_settings.replay_file.empty()) {
    if (!g_replay.load(g_settings.replay_file, program_name(), &why))
      refuse_value("VGAFX_REPLAY", g_settings.replay_file, (g_replay.unreadable() ? ": " : " is malformed: ") + why, 2);
    g_virtual_ns = g_window_origin_ns = g_replay.start_ns();
    g_replaying_time = g_replay.times_left();
    g_replaying_keys = g_replay.keys_left();
    // In the viewer's window the whole session goes on the timeline first.
    if (timeline_on() && g_replay.last_poll() > 1) {
      timeline_replay_at_once(g_replay.last_poll());
      window_unshown(true);
    }
    // Its keys are the session's (the key script was part of it); the
    // script's items past the session's last poll still apply, so that
    // VGAFX_FRAMES can end a replay that runs on.
    while (g_script_next < g_settings.script.size() && g_settings.script[g_script_next].poll <= g_replay.last_poll())
      ++g_script_next;
  }
  // The timeline keeps the run's session in memory, whether a file is asked for or not.
  size_t kept_bytes = 0;
  if (char* kept = timeline_session_buffer(&kept_bytes)) g_session.keep_in_memory(kept, kept_bytes);
  if ((!g_settings.session_file.empty() || kept_bytes) &&
      !g_session.open(g_settings.session_file, program_name(), now_ns(), &why))
    refuse_unusable("VGAFX_SESSION", g_settings.session_file, "cannot write the file: " + why);
}

}  // namespace

const Settings& settings() {
  ensure_init();
  return g_settings;
}

const char* program_name() { return program_invocation_short_name; }

void ensure_init() {
  if (g_initialised) return;
  g_initialised = true;

  ParsedSettings parsed = parse_settings(std::getenv);
  if (!parsed.ok) refuse_setting(parsed.error);
  g_settings = std::move(parsed.settings);
  std::string why;
  if (!g_settings.capture_dir.empty() &&
      !(make_folders(g_settings.capture_dir, &why) && lock_capture_folder(g_settings.capture_dir, &why)))
    refuse_unusable("VGAFX_CAPTURE", g_settings.capture_dir, why);
  // A view captured into the capture's own folder shares its lock.
  const std::string& view_dir = g_settings.capture_view_dir;
  if (!g_settings.capture_view.empty() &&
      !(make_folders(view_dir, &why) && (view_dir == g_settings.capture_dir || lock_capture_folder(view_dir, &why))))
    refuse_unusable("VGAFX_CAPTURE_VIEW", g_settings.capture_view + ":" + view_dir, why);

  // Under a viewer the run may keep a timeline: from here the process is its
  // supervisor's child.
  timeline_start();

  // Clocks.
  g_virtual_time = !window_live() || platform_virtual_clock();
  g_virtual_ns = g_settings.start_time_ns;
  g_window_origin_ns = platform_time_of_day_ns();
  time_control_start();
  start_sessions();

  if (!g_settings.record_file.empty()) {
    std::string why;
    g_recorder = recorder_open(g_settings.record_file, g_settings.record_size, window_live(), false, &why);
    if (!g_recorder) refuse_unusable("VGAFX_RECORD", g_settings.record_file, "cannot write the file: " + why);
    if (g_settings.record_loop) recorder_loop_clip(g_recorder);
  }

  // The terminal: no echo, no line buffering, while the program runs in a
  // window backend with a terminal on standard input; Ctrl+C still signals.
  window_start();
  // A continued run is shown from its cut on (headless it is a replay like any other).
  if (g_settings.continue_live) window_catch_up(true);
  // Shown by a viewer, the text goes through it to the window and the
  // terminal as it is printed.
  if (g_settings.engine_socket_fd >= 0) std::setvbuf(stdout, nullptr, _IONBF, 0);
  signals_install();
  std::atexit(shutdown_host);
}

// --- display switching --------------------------------------------------------

// Under the entry point every program without a display first says the
// same thing, in the entry point's terms; each then takes its own way out.
static void say_no_display() {
  if (!g_settings.launcher || g_no_display_said) return;
  g_no_display_said = true;
  std::fflush(stdout);
  std::fputs("vgafx: no display could be opened; use --headless to run without one\n", stderr);
}

bool enter_graphics(DisplayKind kind) {
  ensure_init();
  check_pending_exit();
  if (!window_is_open() || g_display.kind != kind) {
    if (!window_open(kind)) {
      say_no_display();
      return false;
    }
  }
  g_display.kind = kind;
  return true;
}

void enter_text_mode() {
  ensure_init();
  g_display.kind = DisplayKind::Text;
  window_close();
  check_pending_exit();
}

void display_changed() {
  if (window_is_open()) window_show();
}


// --- frame boundaries -----------------------------------------------------------

// The session so far, for the viewer that rebuilds the program; it ends with
// this frame boundary, its keys included.
void copy_session_now() {
  g_copy_wanted = false;
  std::string why = "no file to copy it to";
  const std::string& path = g_settings.session_copy_file;
  bool ok = !path.empty() && g_session.copy_so_far(path, &why);
  if (!ok) std::fprintf(stderr, "vgafx: cannot copy the session to %s: %s\n", escaped(path).c_str(), why.c_str());
  window_session_copied(ok ? g_poll_number : -1);
}

// A continued run at its cut: from here on it is seen and paced, on the
// window's clock from the program time the replay reached (held there when
// the viewer says the run it continues was paused).
void reach_cut() {
  window_catch_up(false);
  bool hold = window_reached_cut(g_poll_number);
  time_control_continue_from(g_virtual_ns - g_window_origin_ns);
  if (hold) toggle_pause();
}

void frame_boundary() {
  ensure_init();
  ++g_poll_number;
  g_in_poll = true;
  g_boundary_settled = false;

  // An unpaced program is held to one frame per refresh: headless the
  // virtual clock moves to the next retrace, in a window the host sleeps.
  // A replayed frame comes at the time it came in the session; in a window
  // the host waits for that time.
  bool waited = g_waited_since_poll;
  long long replayed = 0;
  if (replayed_time('f', &replayed)) {
    g_virtual_ns = std::max(g_virtual_ns, replayed);
    if (window_live()) sleep_until(g_virtual_ns, true);
  } else if (!g_waited_since_poll) {
    if (g_virtual_time || window_catching_up()) {
      g_virtual_ns = next_retrace_after(g_virtual_ns);
      platform_yield();
    } else if (g_settings.pace) {
      sleep_until(next_retrace_after(now_ns()));
    } else {
      platform_yield();  // a poll with no wait since the last one lets the browser run
    }
  }
  g_waited_since_poll = false;
  const long long frame_ns = now_ns();
  g_session.frame(frame_ns);
  if (window_catching_up() && !g_replaying_time) reach_cut();
  if (window_live()) frame_passed(g_poll_number, waited || g_settings.pace);

  bool graphics = g_display.kind != DisplayKind::Text;
  bool in_range = g_poll_number >= g_settings.first_frame && g_poll_number <= g_settings.last_frame;
  if (graphics && in_range && !g_settings.capture_dir.empty()) capture_frame(g_poll_number);
  if (graphics && in_range && !g_settings.capture_view.empty())
    capture_view_frame(g_poll_number, g_settings.capture_view, g_settings.capture_view_dir);
  if (graphics && g_screenshot_wanted) take_screenshot();
  if (graphics && in_range && g_recorder) add_recording_frame(g_recorder, g_settings.record_file, true);
  if (graphics && g_window_recorder) add_recording_frame(g_window_recorder, g_window_recording_path, false);
  // A viewer keeps the replay and the F9 recording of what it is shown.
  if (graphics && window_live()) {
    if (g_settings.engine_socket_fd >= 0) window_boundary(now_ns());
    else instant_replay_add_frame(now_ns());
  }

  while (g_script_next < g_settings.script.size() && g_settings.script[g_script_next].poll <= g_poll_number)
    apply_script_item(g_settings.script[g_script_next++]);
  if (g_replaying_keys) apply_session_keys(g_poll_number);
  g_boundary_settled = true;
  if (g_copy_wanted) copy_session_now();

  if (window_is_open()) {
    view_draw_now();  // nothing unless the window asks for a view
    window_show();
  }
  if (graphics) window_frame_shown(g_poll_number);
  service_events();
  // A continued run on its way to the cut is not held either; its poll ends
  // here, as a live one's does.
  if (window_catching_up()) {
    g_in_poll = g_boundary_settled = false;
    return;
  }
  // Nothing holds a run that is not shown live, and its poll is left open:
  // a key the script hands out between two polls counts as this poll's (the
  // sessions written headless note it so).
  if (!window_live()) {
    timeline_frame_boundary(g_poll_number, frame_ns - g_window_origin_ns);
    return;
  }
  // Paused, the program stays here, its frame on the screen, while the window
  // keeps answering (and the timeline shows earlier frames).
  while (holds_at_frame_boundary(g_poll_number)) {
    window_wait_events(timeline_busy() ? 5 : hold_wait_ms());
    timeline_service();
    drain_terminal();
    check_pending_exit();
  }
  g_in_poll = g_boundary_settled = false;
  timeline_frame_boundary(g_poll_number, frame_ns - g_window_origin_ns);
}

// --- the timeline's replays -------------------------------------------------------

const SessionWriter& host_session() { return g_session; }

void host_replay_text(const char* text, size_t bytes, long long keys, long long times) {
  std::string why;
  g_virtual_ns = now_ns();
  g_session.suspend();
  if (!g_replay.read(std::string(text, bytes), &why, true)) _exit(1);
  g_replay.skip(keys, times);
  g_replaying_time = g_replay.times_left();
  g_replaying_keys = g_replay.keys_left();
  g_replay_stopped = false;
  window_unshown(true);  // nothing shown, no waiting
}

void host_go_live(size_t cut, bool replaying) {
  if (!replaying) {
    g_replay.stop();
    g_replaying_time = g_replaying_keys = false;
  }
  window_unshown(false);
  g_in_poll = false;
  g_session.continue_from(cut);
  time_control_resume_at(g_virtual_ns - g_window_origin_ns, g_poll_number);
}

void host_end_fast_replay() {
  window_unshown(false);
  time_control_resume_at(g_virtual_ns - g_window_origin_ns, g_poll_number);
  toggle_pause();
  terminal_take();
}

bool at_frame_boundary() { return g_in_poll; }

// --- keys -----------------------------------------------------------------------

int terminal_keys(const unsigned char* bytes, int n, TerminalKey* keys) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // Arrow keys arrive as ESC [ A..D; everything else as its byte, with
    // Enter's newline and the Backspace key's DEL as the PC's codes.
    if (bytes[i] == 27 && i + 2 < n && bytes[i + 1] == '[') {
      int scan = 0;
      switch (bytes[i + 2]) {
        case 'A': scan = 0x48; break;
        case 'B': scan = 0x50; break;
        case 'C': scan = 0x4D; break;
        case 'D': scan = 0x4B; break;
      }
      if (scan) {
        keys[count++] = {scan, true};
        i += 2;
        continue;
      }
    }
    keys[count++] = {bytes[i] == '\n' ? 13 : bytes[i] == 127 ? 8 : bytes[i], false};
  }
  return count;
}

// The user's keys; a replay takes its keys from the session instead.
void queue_key(int code) {
  if (!g_replaying_keys) user_key(code);
}

void queue_key_pair(int scan_code) {
  if (g_replaying_keys || g_queue_count > kQueueSize - 2) return;
  user_key(0);
  user_key(scan_code);
}

void set_esc_pressed() {
  if (!g_replaying_keys) user_esc(true);
}
void set_esc_released() {
  if (!g_replaying_keys) user_esc(false);
}

bool key_queued() {
  ensure_init();
  return g_queue_count > 0;
}

bool esc_held() {
  ensure_init();
  bool down = g_esc_down || g_esc_latched;
  g_esc_latched = false;
  return down;
}

int pop_key() {
  ensure_init();
  while (g_queue_count == 0) {
    if (g_replaying_keys) {
      apply_session_keys(-1);
      continue;
    }
    if (g_virtual_time) {
      if (g_script_next < g_settings.script.size()) {
        apply_script_item(g_settings.script[g_script_next++]);
        continue;
      }
      return 27;
    }
    if (!window_is_open() && !terminal_is_raw()) {
      // No window and no terminal: keys come from standard input as bytes;
      // at its end the program gets Esc rather than waiting for ever.
      unsigned char c;
      ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n != 1) return 27;
      return c == '\n' ? 13 : c;
    }
    platform_sleep_ns(5 * kNsPerMs);
    service_events();
  }
  int code = g_queue[g_queue_head];
  g_queue_head = (g_queue_head + 1) % kQueueSize;
  --g_queue_count;
  return code;
}

// --- waits and clocks ------------------------------------------------------------

void wait_ms(unsigned milliseconds) {
  ensure_init();
  if (virtual_time()) {
    g_virtual_ns += milliseconds * kNsPerMs;
    platform_yield();
  } else {
    display_changed();
    sleep_until(now_ns() + milliseconds * kNsPerMs);
  }
  g_waited_since_poll = true;
  service_events();
}

void wait_next_retrace() {
  ensure_init();
  if (virtual_time()) {
    g_virtual_ns = next_retrace_after(g_virtual_ns);
    platform_yield();
  } else {
    sleep_until(next_retrace_after(now_ns()));
    display_changed();
  }
  g_waited_since_poll = true;
  service_events();
}

// A clock read: the value from the session in a replay, else from the time
// (with the rule for repeated values); a session notes it.
uint32_t read_clock(char kind, uint32_t (*value_at)(long long), uint32_t& last, bool& have) {
  long long replayed = 0;
  uint32_t v;
  if (replayed_time(kind, &replayed)) {
    v = static_cast<uint32_t>(replayed);
    last = v;
    have = true;
  } else {
    v = value_at(now_ns());
    after_clock_read(v, last, have);
  }
  g_session.read(kind, v);
  return v;
}

uint32_t hundredths_at(long long t) {
  long long days = t / kNsPerDay;
  uint32_t ticks = ticks_at(t);
  return static_cast<uint32_t>(static_cast<long long>(ticks) * 6553600LL / kTickNumerator + days * 8640000LL);
}

uint32_t tod_seconds_at(long long t) { return static_cast<uint32_t>((t % kNsPerDay) / kNsPerSecond); }

uint32_t clock_ticks() {
  ensure_init();
  service_events();
  return read_clock('t', ticks_at, g_last_ticks, g_have_ticks);
}

uint32_t clock_hundredths() {
  ensure_init();
  service_events();
  return read_clock('h', hundredths_at, g_last_hundredths, g_have_hundredths);
}

uint32_t clock_tod_seconds() {
  ensure_init();
  return read_clock('s', tod_seconds_at, g_last_tod, g_have_tod);
}

// --- window callbacks ---------------------------------------------------------

void window_close_requested() {
  if (g_close_deadline_ns) {
    // Closed again while the program is still winding down: end it now, as
    // an interrupt would (the show stops on this).
    std::fflush(stdout);
    std::exit(130);
  }
  // The user's close ends a replay: from here on the run is live.
  if (g_replaying_keys || g_replaying_time) end_replay(nullptr);
  user_key(27);
  user_esc(true);
  // A paused program could not see the Esc: time runs again.
  if (time_status().paused) toggle_pause();
  g_close_deadline_ns = platform_monotonic_ns() + 2 * kNsPerSecond;
}

void window_clicked() {}

// The screenshot is a frame: taken at the next frame boundary, as the
// capture takes it, or at once while the program stands at one (paused).
void save_screenshot() {
  if (g_display.kind == DisplayKind::Text) return;
  g_screenshot_wanted = true;
  if (g_in_poll) take_screenshot();
}

void take_screenshot() {
  g_screenshot_wanted = false;
  std::string path = new_save_path(".png"), why;
  bool as_seen = g_settings.screenshot == ScreenshotKind::Window;
  bool written = as_seen ? write_window_png(path, &why)
                         : write_display_png(path, &why, g_settings.screenshot == ScreenshotKind::FourThree);
  report_screenshot(path, written, why, g_poll_number);
}

// A program's own window keeps no timeline; under a viewer the keys come as
// the viewer's messages (timeline.cpp).
void timeline_frames(int) {}
void timeline_seconds(int) {}
void timeline_edge(bool) {}

void copy_session_for_viewer() {
  g_copy_wanted = true;
  if (g_boundary_settled) copy_session_now();
}

void save_instant_replay() {
  std::string path = new_save_path("-replay" + g_settings.replay_ending), why;
  if (instant_replay_save(path, g_settings.record_size, &why))
    std::fprintf(stderr, "vgafx: saving the last 30 seconds as %s\n", escaped(path).c_str());
  else std::fprintf(stderr, "vgafx: cannot save the replay %s: %s\n", escaped(path).c_str(), why.c_str());
}

bool recording_on() { return g_recorder || g_window_recorder || (g_viewer_records & kViewerRecords); }

bool replay_being_saved() { return instant_replay_saving() || (g_viewer_records & kViewerSavesReplay); }

long long viewer_records(int bits) {
  g_viewer_records = bits;
  return now_ns();
}

void toggle_window_recording() {
  if (g_window_recorder) {
    if (recorder_finish(g_window_recorder, g_window_recording_path, now_ns()))
      std::fprintf(stderr, "vgafx: recording stopped\n");
    return;
  }
  std::string path = new_save_path(g_settings.f9_ending), why;
  g_window_recorder = recorder_open(path, g_settings.record_size, true, true, &why);
  g_window_recording_path = path;
  if (g_window_recorder) std::fprintf(stderr, "vgafx: recording %s\n", escaped(path).c_str());
  else std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
}

void show_control(const char* word) {
  write_text_file(g_settings.show_control_file, std::string(word) + "\n");
  window_close_requested();
}

void display_lost() {
  g_display_lost = true;
  terminal_restore();
  std::fflush(stdout);
  std::fputs("vgafx: the display was lost\n", stderr);
  signals_finishing();
  finish_recordings(now_ns());
  write_keys_left();
  _exit(kDisplayLostStatus);
}

bool encoder_behind() { return recorder_behind(g_recorder) || recorder_behind(g_window_recorder); }

}  // namespace host

// --- the public host services ---------------------------------------------------

void host_init() { host::ensure_init(); }

bool host_headless() { return host::settings().headless; }

void host_clear_text_screen() {
  host::ensure_init();
  std::fflush(stdout);
  if (isatty(STDOUT_FILENO) || host::settings().engine_socket_fd >= 0) {
    std::fputs("\x1b[2J\x1b[H", stdout);
    std::fflush(stdout);
  }
}

uint32_t host_time_of_day_seconds() { return host::clock_tod_seconds(); }

void* host_allocate(std::size_t bytes) {
  const host::Settings& s = host::settings();
  ++host::g_alloc_count;
  if (s.fail_alloc && host::g_alloc_count == s.fail_alloc) return nullptr;
  return std::calloc(1, bytes ? bytes : 1);
}

void host_release(void* block) { std::free(block); }

void runtime_error_exit(int code, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d: %s\n", code, what);
  std::exit(code);
}

// host.cpp - settings, clocks, keyboard, frame boundaries and exit paths.
//
// Two backends share this file: headless (a virtual clock that moves only when
// the program waits, keys from the VGAFX_KEYS script) and the window (real
// time, keys from SDL and, in text mode, from the terminal). The faces
// (mode13h.cpp, linegfx.cpp, console.cpp) call in here.
#include "host.h"
#include "host_internal.h"
#include "time_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

Display g_display;

const uint8_t kStandard16Colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

constexpr long long kNsPerMs = 1000000LL;
constexpr long long kNsPerSecond = 1000000000LL;
constexpr long long kNsPerDay = 86400LL * kNsPerSecond;
constexpr long long kRefreshHz = 70;
constexpr long long kTickNumerator = 1193182;   // PIT clock
constexpr long long kTickDenominator = 65536;   // ticks at PIT / 65536

Settings g_settings;
bool g_initialised = false;

// --- clocks -----------------------------------------------------------------
// Time is counted in nanoseconds from midnight of the day the program
// started; it runs past one day when the run crosses midnight. In a window it
// is the time of day at the start plus program time, which the user's time
// controls scale and hold.
long long g_virtual_ns = 0;       // headless
long long g_window_origin_ns = 0; // window: time of day at start
bool g_waited_since_poll = false;
uint32_t g_last_ticks = 0, g_last_hundredths = 0, g_last_tod = 0;
bool g_have_ticks = false, g_have_hundredths = false, g_have_tod = false;

long long now_ns() {
  if (g_settings.headless) return g_virtual_ns;
  return g_window_origin_ns + program_time_ns();
}

void check_pending_exit();

// Window: sleeps until program time reaches the target. Paused, the host
// waits for window events instead, so that the window keeps answering.
void sleep_until(long long target_ns) {
  long long target = target_ns - g_window_origin_ns;
  program_waits_for(target);
  for (;;) {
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
  __int128 at = (static_cast<__int128>(ticks) * kTickDenominator * kNsPerSecond + kTickNumerator - 1) /
                kTickNumerator;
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
    if (g_settings.headless) {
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

struct ScriptItem {
  long poll;
  int codes[2];
  int count;
  bool esc;
};
std::vector<ScriptItem> g_script;  // built at start, sorted by poll (stable)
size_t g_script_next = 0;
long g_poll_number = 0;

// --- terminal ---------------------------------------------------------------
bool g_terminal_raw = false;
termios g_saved_termios;
bool g_stdin_is_tty = false;

// --- recording and the window -----------------------------------------------
Recorder* g_recorder = nullptr;
Recorder* g_window_recorder = nullptr;
long long g_close_deadline_ns = 0;  // real (monotonic) time
volatile sig_atomic_t g_signal = 0;
int g_screenshot_serial = 0;
long g_alloc_count = 0;

[[noreturn]] void settings_error(const char* variable, const char* value, const char* why) {
  std::fprintf(stderr, "vgafx: %s=\"%s\" is malformed: %s\n", variable, value, why);
  std::exit(2);
}

bool parse_whole(const char* text, long lo, long hi, long* out) {
  if (!*text) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > hi) return false;
  }
  if (v < lo) return false;
  *out = v;
  return true;
}

bool parse_flag(const char* variable, const char* text) {
  if (std::strcmp(text, "1") == 0) return true;
  if (std::strcmp(text, "0") == 0 || !*text) return false;
  settings_error(variable, text, "expected 0 or 1");
}

struct KeyName {
  const char* name;
  int code;      // character code, or -1 for a two-code key
  int scan;      // scan code of a two-code key
};
const KeyName kKeyNames[] = {
    {"esc", 27, 0},   {"space", 32, 0}, {"enter", 13, 0}, {"tab", 9, 0},
    {"backspace", 8, 0}, {"comma", 44, 0},
    {"f1", -1, 0x3B}, {"f2", -1, 0x3C}, {"f3", -1, 0x3D}, {"f4", -1, 0x3E},
    {"f5", -1, 0x3F}, {"f6", -1, 0x40}, {"f7", -1, 0x41}, {"f8", -1, 0x42},
    {"f9", -1, 0x43}, {"f10", -1, 0x44}, {"f11", -1, 0x85}, {"f12", -1, 0x86},
    {"up", -1, 0x48}, {"down", -1, 0x50}, {"left", -1, 0x4B}, {"right", -1, 0x4D},
};

bool parse_key(const std::string& key, ScriptItem* item) {
  for (const KeyName& k : kKeyNames) {
    if (key == k.name) {
      if (k.code >= 0) {
        item->codes[0] = k.code;
        item->count = 1;
      } else {
        item->codes[0] = 0;
        item->codes[1] = k.scan;
        item->count = 2;
      }
      item->esc = k.code == 27;
      return true;
    }
  }
  if (key.size() == 1 && key[0] >= 32 && key[0] < 127) {
    item->codes[0] = static_cast<unsigned char>(key[0]);
    item->count = 1;
    item->esc = false;
    return true;
  }
  return false;
}

void parse_key_script(const char* text) {
  std::string all(text);
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    std::string item_text = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t colon = item_text.find(':');
    if (colon == std::string::npos) settings_error("VGAFX_KEYS", text, "items are N:KEY");
    ScriptItem item{};
    if (!parse_whole(item_text.substr(0, colon).c_str(), 1, 2000000000L, &item.poll))
      settings_error("VGAFX_KEYS", text, "N must be a whole number from 1");
    if (!parse_key(item_text.substr(colon + 1), &item))
      settings_error("VGAFX_KEYS", text, "unknown key (esc, space, enter, tab, backspace, comma, f1-f12, up, down, left, right or one printable character)");
    g_script.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

bool parse_time_of_day(const char* text, long long* ns) {
  int h, m, s;
  char extra;
  if (std::strlen(text) != 8 || text[2] != ':' || text[5] != ':') return false;
  if (std::sscanf(text, "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (text[i] < '0' || text[i] > '9') return false;
  if (h > 23 || m > 59 || s > 59) return false;
  *ns = ((h * 60LL + m) * 60 + s) * kNsPerSecond;
  return true;
}

bool make_folders(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) partial += path[i];
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void restore_terminal() {
  if (g_terminal_raw) {
    // Even from the background (after Ctrl+Z and bg) the settings go back:
    // with SIGTTOU blocked the change is made instead of stopping us.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    g_terminal_raw = false;
  }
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
  long long end = now_ns();
  if (g_recorder) {
    recorder_close(g_recorder, end);
    g_recorder = nullptr;
  }
  if (g_window_recorder) {
    recorder_close(g_window_recorder, end);
    g_window_recorder = nullptr;
  }
  window_shutdown();
  restore_terminal();
  write_keys_left();
}

void on_signal(int sig) {
  if (g_signal) {
    // A second signal while the first is still being handled: leave at once.
    if (g_terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    _exit(128 + sig);
  }
  g_signal = sig;
  alarm(2);  // the program reaches a host call well within this
}

// SIGUSR1 presses Esc, as closing the window does: the launcher of the show
// ends each program this way once its time is up.
volatile sig_atomic_t g_esc_request = 0;
void on_usr1(int) { g_esc_request = 1; }

void on_alarm(int) {
  if (g_terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  _exit(128 + (g_signal ? g_signal : SIGALRM));
}

// Every host call checks for a pending signal or an overdue window close
// and ends the program through exit(), so atexit finishes the recording.
void check_pending_exit() {
  if (g_esc_request) {
    g_esc_request = 0;
    window_close_requested();
  }
  if (g_signal) {
    int sig = g_signal;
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
  // A program in the background leaves the terminal's keys to the shell.
  if (!g_terminal_raw || g_display.kind != DisplayKind::Text || !in_foreground()) return;
  unsigned char buffer[64];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  for (ssize_t i = 0; i < n; ++i) {
    // Arrow keys arrive as ESC [ A..D; everything else as its byte.
    if (buffer[i] == 27 && i + 2 < n && buffer[i + 1] == '[') {
      int scan = 0;
      switch (buffer[i + 2]) {
        case 'A': scan = 0x48; break;
        case 'B': scan = 0x50; break;
        case 'C': scan = 0x4D; break;
        case 'D': scan = 0x4B; break;
      }
      if (scan) {
        queue_key_pair(scan);
        i += 2;
        continue;
      }
    }
    int code = buffer[i] == '\n' ? 13 : buffer[i] == 127 ? 8 : buffer[i];
    queue_key(code);
    if (code == 27) set_esc_pressed();
  }
}

void service_events() {
  if (!g_settings.headless) {
    window_pump_events();
    drain_terminal();
  }
  check_pending_exit();
}

void apply_script_item(const ScriptItem& item) {
  for (int i = 0; i < item.count; ++i) queue_key(item.codes[i]);
  if (item.esc) g_esc_down = true;
}

}  // namespace

const Settings& settings() {
  ensure_init();
  return g_settings;
}

const char* program_name() {
  return program_invocation_short_name;
}

void ensure_init() {
  if (g_initialised) return;
  g_initialised = true;

  const char* v;
  if ((v = std::getenv("VGAFX_HEADLESS"))) g_settings.headless = parse_flag("VGAFX_HEADLESS", v);
  if ((v = std::getenv("VGAFX_PACE"))) g_settings.pace = !*v || parse_flag("VGAFX_PACE", v);
  if ((v = std::getenv("VGAFX_FULLSCREEN"))) g_settings.fullscreen = parse_flag("VGAFX_FULLSCREEN", v);
  if ((v = std::getenv("VGAFX_SCALE")) && *v) {
    long s;
    if (!parse_whole(v, 1, 16, &s)) settings_error("VGAFX_SCALE", v, "expected a whole number from 1 to 16");
    g_settings.scale = static_cast<int>(s);
  }
  if ((v = std::getenv("VGAFX_LOOK")) && *v) {
    if (!std::strcmp(v, "sharp")) g_settings.look = Look::Sharp;
    else if (!std::strcmp(v, "crt")) g_settings.look = Look::Crt;
    else if (!std::strcmp(v, "square")) g_settings.look = Look::Square;
    else settings_error("VGAFX_LOOK", v, "expected sharp, crt or square");
  }
  if ((v = std::getenv("VGAFX_TIME")) && *v) {
    if (!parse_time_of_day(v, &g_settings.start_time_ns))
      settings_error("VGAFX_TIME", v, "expected HH:MM:SS");
  }
  if ((v = std::getenv("VGAFX_KEYS")) && *v) parse_key_script(v);
  if ((v = std::getenv("VGAFX_FRAMES")) && *v) {
    long n;
    if (!parse_whole(v, 1, 2000000000L, &n)) settings_error("VGAFX_FRAMES", v, "expected a whole number from 1");
    ScriptItem esc{};
    esc.poll = n;
    esc.codes[0] = 27;
    esc.count = 1;
    esc.esc = true;
    g_script.push_back(esc);
  }
  std::stable_sort(g_script.begin(), g_script.end(),
                   [](const ScriptItem& a, const ScriptItem& b) { return a.poll < b.poll; });
  if ((v = std::getenv("VGAFX_FAIL_ALLOC")) && *v) {
    if (!parse_whole(v, 1, 1000000, &g_settings.fail_alloc))
      settings_error("VGAFX_FAIL_ALLOC", v, "expected a whole number from 1");
  }
  if ((v = std::getenv("VGAFX_FRAME_RANGE")) && *v) {
    const char* dash = std::strchr(v, '-');
    std::string first = dash ? std::string(v, dash) : std::string(v);
    if (!dash || !parse_whole(first.c_str(), 1, 2000000000L, &g_settings.first_frame) ||
        !parse_whole(dash + 1, 1, 2000000000L, &g_settings.last_frame) ||
        g_settings.last_frame < g_settings.first_frame)
      settings_error("VGAFX_FRAME_RANGE", v, "expected FIRST-LAST, whole numbers from 1");
  }
  if ((v = std::getenv("VGAFX_KEYS_LEFT"))) {
    if (!*v) settings_error("VGAFX_KEYS_LEFT", v, "expected a file name");
    g_settings.keys_left_file = v;
  }
  if ((v = std::getenv("VGAFX_CAPTURE"))) {
    if (!*v) settings_error("VGAFX_CAPTURE", v, "expected a folder");
    if (!make_folders(v)) settings_error("VGAFX_CAPTURE", v, "the folder cannot be created");
    g_settings.capture_dir = v;
  }
  if ((v = std::getenv("VGAFX_RECORD"))) {
    size_t n = std::strlen(v);
    if (n < 5 || std::strcmp(v + n - 4, ".gif") != 0) settings_error("VGAFX_RECORD", v, "expected FILE.gif");
    g_settings.record_file = v;
  }

  // Clocks.
  g_virtual_ns = g_settings.start_time_ns;
  g_window_origin_ns = platform_time_of_day_ns();
  time_control_start();

  if (!g_settings.record_file.empty()) {
    g_recorder = recorder_open(g_settings.record_file);
    if (!g_recorder) settings_error("VGAFX_RECORD", g_settings.record_file.c_str(), "the file cannot be written");
  }

  // The terminal: no echo, no line buffering, while the program runs in a
  // window backend with a terminal on standard input; Ctrl+C still signals.
  g_stdin_is_tty = isatty(STDIN_FILENO);
  if (!g_settings.headless && g_stdin_is_tty && in_foreground() &&
      tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
    termios raw = g_saved_termios;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_terminal_raw = true;
  }

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction usr {};
  usr.sa_handler = on_usr1;
  sigemptyset(&usr.sa_mask);
  sigaction(SIGUSR1, &usr, nullptr);
  struct sigaction al {};
  al.sa_handler = on_alarm;
  sigemptyset(&al.sa_mask);
  sigaction(SIGALRM, &al, nullptr);
  std::atexit(shutdown_host);
}

// --- display switching --------------------------------------------------------

bool enter_graphics(DisplayKind kind) {
  ensure_init();
  check_pending_exit();
  if (!g_settings.headless) {
    if (!window_is_open() || g_display.kind != kind) {
      if (!window_open(kind)) return false;
    }
  }
  g_display.kind = kind;
  return true;
}

void enter_text_mode() {
  ensure_init();
  g_display.kind = DisplayKind::Text;
  if (!g_settings.headless) window_close();
  check_pending_exit();
}

void display_changed() {
  if (!g_settings.headless && window_is_open()) window_show();
}

int display_width() {
  return g_display.kind == DisplayKind::LineGraphics ? 640 : 320;
}
int display_height() {
  return g_display.kind == DisplayKind::LineGraphics ? 480 : 200;
}

// --- frame boundaries -----------------------------------------------------------

void frame_boundary() {
  ensure_init();
  ++g_poll_number;

  // An unpaced program is held to one frame per refresh: headless the
  // virtual clock moves to the next retrace, in a window the host sleeps.
  bool waited = g_waited_since_poll;
  if (!g_waited_since_poll) {
    if (g_settings.headless) {
      g_virtual_ns = next_retrace_after(g_virtual_ns);
    } else if (g_settings.pace) {
      sleep_until(next_retrace_after(now_ns()));
    } else {
      platform_yield();  // a poll with no wait since the last one lets the browser run
    }
  }
  g_waited_since_poll = false;
  if (!g_settings.headless) frame_passed(g_poll_number, waited || g_settings.pace);

  bool graphics = g_display.kind != DisplayKind::Text;
  bool in_range = g_poll_number >= g_settings.first_frame && g_poll_number <= g_settings.last_frame;
  if (graphics && in_range && !g_settings.capture_dir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06ld.png", g_poll_number);
    if (!write_display_png(g_settings.capture_dir + name)) {
      std::fprintf(stderr, "vgafx: cannot write %s%s\n", g_settings.capture_dir.c_str(), name);
      std::exit(1);
    }
  }
  if (graphics && in_range && g_recorder) recorder_add_frame(g_recorder, now_ns());
  if (graphics && g_window_recorder) recorder_add_frame(g_window_recorder, now_ns());

  while (g_script_next < g_script.size() && g_script[g_script_next].poll <= g_poll_number)
    apply_script_item(g_script[g_script_next++]);

  if (!g_settings.headless && window_is_open()) window_show();
#ifdef __EMSCRIPTEN__
  if (graphics && !g_settings.headless) window_frame_shown(g_poll_number);
#endif
  service_events();
  if (g_settings.headless) return;
  // Paused, the program stays here, its frame on the screen, while the window
  // keeps answering.
  while (holds_at_frame_boundary(g_poll_number)) {
    window_wait_events(hold_wait_ms());
    drain_terminal();
    check_pending_exit();
  }
}

// --- keys -----------------------------------------------------------------------

void queue_key(int code) {
  if (g_queue_count == kQueueSize) return;  // a full buffer drops the key, as the BIOS does
  g_queue[(g_queue_head + g_queue_count) % kQueueSize] = code;
  ++g_queue_count;
}

void queue_key_pair(int scan_code) {
  if (g_queue_count > kQueueSize - 2) return;
  queue_key(0);
  queue_key(scan_code);
}

void set_esc_pressed() {
  g_esc_down = true;
  g_esc_latched = true;
}
void set_esc_released() { g_esc_down = false; }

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
    if (g_settings.headless) {
      if (g_script_next < g_script.size()) {
        apply_script_item(g_script[g_script_next++]);
        continue;
      }
      return 27;
    }
    if (!window_is_open() && !g_terminal_raw) {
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
  if (g_settings.headless) {
    g_virtual_ns += milliseconds * kNsPerMs;
  } else {
    display_changed();
    sleep_until(now_ns() + milliseconds * kNsPerMs);
  }
  g_waited_since_poll = true;
  service_events();
}

void wait_next_retrace() {
  ensure_init();
  if (g_settings.headless) {
    g_virtual_ns = next_retrace_after(g_virtual_ns);
  } else {
    sleep_until(next_retrace_after(now_ns()));
    display_changed();
  }
  g_waited_since_poll = true;
  service_events();
}

uint32_t clock_ticks() {
  ensure_init();
  service_events();
  uint32_t v = ticks_at(now_ns());
  after_clock_read(v, g_last_ticks, g_have_ticks);
  return v;
}

uint32_t clock_hundredths() {
  ensure_init();
  service_events();
  long long t = now_ns();
  long long days = t / kNsPerDay;
  uint32_t ticks = ticks_at(t);
  uint32_t v = static_cast<uint32_t>(static_cast<long long>(ticks) * 6553600LL / kTickNumerator +
                                     days * 8640000LL);
  after_clock_read(v, g_last_hundredths, g_have_hundredths);
  return v;
}

uint32_t clock_tod_seconds() {
  ensure_init();
  uint32_t v = static_cast<uint32_t>((now_ns() % kNsPerDay) / kNsPerSecond);
  after_clock_read(v, g_last_tod, g_have_tod);
  return v;
}

// --- window callbacks ---------------------------------------------------------

void window_close_requested() {
  if (g_close_deadline_ns) {
    // Closed again while the program is still winding down: end it now, as
    // an interrupt would (the show stops on this).
    std::fflush(stdout);
    std::exit(130);
  }
  queue_key(27);
  set_esc_pressed();
  // A paused program could not see the Esc: time runs again.
  if (time_status().paused) toggle_pause();
  g_close_deadline_ns = platform_monotonic_ns() + 2 * kNsPerSecond;
}

// A file name in the current folder: the program's name, the local date and
// time, then the given ending ("-3.png", ".gif").
static void timestamped_name(char* name, size_t size, const char* ending) {
  time_t t = time(nullptr);
  tm local;
  localtime_r(&t, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::snprintf(name, size, "%s-%s%s", program_name(), stamp, ending);
}

void save_screenshot() {
  if (g_display.kind == DisplayKind::Text) return;
  char ending[32], name[160];
  std::snprintf(ending, sizeof ending, "-%d.png", ++g_screenshot_serial);
  timestamped_name(name, sizeof name, ending);
  if (write_display_png(name))
    std::fprintf(stderr, "vgafx: saved %s\n", name);
  else
    std::fprintf(stderr, "vgafx: cannot write %s\n", name);
}

bool recording_on() { return g_recorder || g_window_recorder; }

void toggle_window_recording() {
  if (g_window_recorder) {
    recorder_close(g_window_recorder, now_ns());
    g_window_recorder = nullptr;
    std::fprintf(stderr, "vgafx: recording stopped\n");
    return;
  }
  char name[160];
  timestamped_name(name, sizeof name, ".gif");
  g_window_recorder = recorder_open(name);
  if (g_window_recorder)
    std::fprintf(stderr, "vgafx: recording %s\n", name);
  else
    std::fprintf(stderr, "vgafx: cannot write %s\n", name);
}

}  // namespace host

// --- the public host services ---------------------------------------------------

void host_init() { host::ensure_init(); }

bool host_headless() { return host::settings().headless; }

void host_clear_text_screen() {
  host::ensure_init();
  std::fflush(stdout);
  if (isatty(STDOUT_FILENO)) {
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

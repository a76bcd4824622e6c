// viewer_main.cpp - vgafx-viewer: the window of the collection. It runs a
// program as its engine (a process of its own with no window), shows the
// display the program hands it, and owns the keyboard, the mouse, the looks
// and the on-screen display; time control, screenshots and recordings are
// asked of the program's host, which keeps the frames they are made of.
//
//   vgafx-viewer PROGRAM [ARGS]   (./vgafx run NAME starts it, in the data folder)
//
// In text mode the program's 80 x 25 screen is drawn in the window in the
// console font; what it prints still goes to standard output too. A program
// that crashes, stops answering (no frame for 5 s unless paused) or fails
// leaves the window open with one line saying what happened, until Esc, a
// click or a close. Exit status: the program's (128 + N after signal N), 2 on
// a malformed setting; with no display the program runs as if started alone.
#include <SDL.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_process.h"
#include "host_internal.h"
#include "text_screen.h"
#include "viewer_host.h"

namespace {

constexpr long long kHangNs = 5000000000LL;

std::atomic<int> g_signal{0};
Uint32 g_wake_event = 0;

void on_signal(int sig) { g_signal = sig; }

long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void wake() {
  SDL_Event e{};
  e.type = g_wake_event;
  SDL_PushEvent(&e);
}

void install_signals() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// A terminal on standard input is left as it was found, whatever became of
// the program that had it.
struct TerminalKeeper {
  termios saved{};
  bool have = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  void restore() const {
    if (have) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
};

// The window's text screen: the program's, with the viewer's line over the
// last row when there is one.
struct TextView {
  viewer::TextScreen screen;
  viewer::ConsoleFont font;
  std::string line;  // what happened to the program; empty: none
  uint32_t picture[viewer::kTextPictureW * viewer::kTextPictureH];

  void show() {
    screen.draw(font, picture);
    if (!line.empty()) draw_line();
    host::sdl_window_show_text(picture, viewer::kTextPictureW, viewer::kTextPictureH);
  }

  // The line in the last row, dark on light grey, as a PC's status line.
  void draw_line() {
    const int top = (viewer::kTextRows - 1) * viewer::kGlyphH;
    for (int col = 0; col < viewer::kTextColumns; ++col) {
      unsigned char c = col < static_cast<int>(line.size()) ? static_cast<unsigned char>(line[col]) : ' ';
      const uint8_t* rows = font.loaded() ? font.glyph(c) : nullptr;
      for (int y = 0; y < viewer::kGlyphH; ++y) {
        uint32_t* out = picture + static_cast<long>(top + y) * viewer::kTextPictureW + col * viewer::kGlyphW;
        uint8_t bits = rows ? rows[y] : 0;
        for (int x = 0; x < viewer::kGlyphW; ++x) out[x] = (bits & (0x80 >> x)) ? 0xFF000000u : 0xFFAAAAAAu;
      }
    }
  }
};

// What the line says of a program's end; empty when it ended as a program
// ends (status 0, or by the user's interrupt or a signal passed on).
std::string ending_line(const viewer::Ending& end, bool signal_passed_on) {
  const std::string& name = viewer::g_program;
  if (end.hung) return name + " stopped answering (no frame for 5 s) and was ended";
  if (end.signalled) {
    if (signal_passed_on) return "";
    return name + " ended with signal " + std::to_string(end.code);
  }
  if (end.code == 0 || end.code == 130 || (signal_passed_on && end.code > 128)) return "";
  if (!end.last_error.empty()) return end.last_error;
  return name + " ended with status " + std::to_string(end.code);
}

int exit_status(const viewer::Ending& end) { return end.signalled ? 128 + end.code : end.code; }

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shows the program until it ends; returns how it ended.
viewer::Ending run_program(viewer::EngineProcess& engine, TextView& text) {
  host::DisplayKind shown = host::DisplayKind::Text;  // the black text screen is up
  bool signal_sent = false;
  viewer::Ending end;
  for (;;) {
    host::sdl_window_wait_events(100);
    if (int sig = g_signal.exchange(0)) {
      engine.signal(sig);
      signal_sent = true;
    }
    std::string out = engine.take_output();
    if (!out.empty()) text.screen.feed(out.data(), out.size());
    if (engine.take_frame(&host::g_display, &viewer::g_figures)) {
      host::DisplayKind kind = host::g_display.kind;
      if (kind != host::DisplayKind::Text) {
        if (kind != shown) host::sdl_window_open(kind);
        host::sdl_window_show();
      }
      shown = kind;
    }
    if (shown == host::DisplayKind::Text && text.screen.take_changed()) text.show();
    if (engine.running() && !viewer::g_figures.time.paused && monotonic_ns() - engine.last_heard_ns() > kHangNs)
      engine.kill_hung();
    if (engine.ended(&end)) break;
  }
  (void)signal_sent;
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vgafx-viewer PROGRAM [ARGS] (./vgafx run NAME starts it)\n");
    return 2;
  }
  const std::string program = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  host::settings();  // a malformed setting is refused here, as the program would
  viewer::g_program = base_name(program);
  install_signals();
  TerminalKeeper terminal;

  if (!host::sdl_window_open(host::DisplayKind::Mode13h)) {
    // No display: the program alone takes its own way out.
    execv(program.c_str(), argv + 1);
    std::fprintf(stderr, "vgafx: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
  }
  g_wake_event = SDL_RegisterEvents(1);
  TextView text;
  std::string why;
  if (!text.font.load(viewer::kConsoleFontPath, &why)) std::fprintf(stderr, "vgafx: %s; text is not shown\n", why.c_str());
  text.show();  // a black screen until the program hands its first

  viewer::EngineProcess engine(wake);
  if (!engine.start(program, args, &why)) {
    std::fprintf(stderr, "vgafx: %s\n", why.c_str());
    host::sdl_window_shutdown();
    return 1;
  }
  viewer::g_engine = &engine;
  int passed_on = 0;
  viewer::Ending end = run_program(engine, text);
  terminal.restore();
  passed_on = g_signal.load();
  std::string line = ending_line(end, passed_on != 0);
  if (!line.empty() && !viewer::close_wanted()) {
    std::fprintf(stderr, "vgafx: %s\n", line.c_str());
    text.line = line + "  (Esc or a click: back)";
    text.show();
    while (!viewer::take_dismissed() && !viewer::close_wanted() && !g_signal.load())
      host::sdl_window_wait_events(250);
  }
  host::sdl_window_shutdown();
  return exit_status(end);
}

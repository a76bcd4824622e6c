// viewer_main.cpp - vgafx-viewer: the window of the collection. It runs the
// programs as its engines (processes of their own with no window), shows the
// display each hands it, and owns the keyboard, the mouse, the looks and the
// on-screen display; time control, screenshots and recordings are asked of
// the program's host, which keeps the frames they are made of.
//
//   vgafx-viewer run PROGRAM [ARGS]       one program (./vgafx run NAME, in its data folder)
//   vgafx-viewer run --watch BUILD PROGRAM [ARGS]
//                                         the same, rebuilt in BUILD and continued at the
//                                         frame shown when its sources change (watch.h)
//   vgafx-viewer show --bin DIR --data DIR [--seconds S] [--loop] NAME...
//                                         the show (./vgafx show): each program S seconds
//   vgafx-viewer menu ROOT                the menu (./vgafx menu): a pick runs in the window
//
// In text mode a program's 80 x 25 screen is drawn in the window in the
// console font; what it prints still goes to standard output too. A program
// that crashes, stops answering (no frame for 5 s unless paused) or fails
// leaves the window open with one line saying what happened, until Esc, a
// click or a close (in the show: for two seconds, then the show goes on).
// The show gives each program its seconds, then presses Esc and waits up to
// 10 s for the program's own end (a fade, its credits) before ending it;
// PageDown and PageUp go to the next and the previous program. One window
// stays open throughout, titled by the program it shows.
// Exit status: the program's (128 + N after signal N; in the show the last
// one's, 130 when an interrupt ended it), 2 on a malformed setting or
// argument, 3 when the menu or the show finds no display; with no display a
// program runs as if started alone.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "data_folder.h"
#include "engine_process.h"
#include "display.h"
#include "run.h"
#include "window_backend.h"
#include "window_sdl.h"
#include "capture.h"
#include "settings.h"
#include "menu_view.h"
#include "overlay.h"
#include "recording.h"
#include "show_sequence.h"
#include "text_screen.h"
#include "tile_wall.h"
#include "viewer_host.h"
#include "watch.h"

namespace {

constexpr long long kHangNs = 5000000000LL;
constexpr int kNoWindowStatus = 3;  // the menu or the show found no display (./vgafx then prints its usage)

std::atomic<int> g_signal{0};
int g_signal_passed_on = 0;  // a signal the viewer got and passed on to a program: the viewer ends after it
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
  struct sigaction sa {};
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

// VGAFX_VIEWER_TIMES=FILE: the viewer notes when the window changed hands,
// one line each: "NS first NAME" at the first picture of a program (or of
// the menu), "NS last NAME" at a program's last picture or when the menu's
// pick was made (its picture stays until the next), "NS hidden" whenever the window
// is hidden or minimised (NS: the monotonic clock). How long a switch leaves
// the window without a new picture is read from it.
class SwitchTimes {
 public:
  void open() {
    const char* path = std::getenv("VGAFX_VIEWER_TIMES");
    if (path && *path) file_ = std::fopen(path, "a");
    if (file_) SDL_AddEventWatch(watch_hidden, this);
  }
  // A picture of NAME is on the window now.
  void shown(const std::string& name) {
    if (!file_) return;
    last_ns_ = monotonic_ns();
    if (name != showing_) note(last_ns_, "first", name);
    showing_ = name;
  }
  // The turn of what was shown is over; now: the moment it was left, else its last picture's.
  void over(bool now = false) {
    if (file_ && !showing_.empty()) note(now ? monotonic_ns() : last_ns_, "last", showing_);
    showing_.clear();
  }

 private:
  void note(long long ns, const char* what, const std::string& name) {
    std::fprintf(file_, "%lld %s %s\n", ns, what, name.c_str());
    std::fflush(file_);
  }
  static int watch_hidden(void* self, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_HIDDEN || e->window.event == SDL_WINDOWEVENT_MINIMIZED))
      static_cast<SwitchTimes*>(self)->note(monotonic_ns(), "hidden", "window");
    return 0;
  }

  std::FILE* file_ = nullptr;
  std::string showing_;
  long long last_ns_ = 0;
};
SwitchTimes g_switch_times;

// The window's text screen: the program's, with the viewer's line over the
// last row when there is one.
struct TextView {
  viewer::TextScreen screen;
  viewer::ConsoleFont font;
  std::string line;  // what happened to the program; empty: none
  uint32_t picture[viewer::kTextPictureW * viewer::kTextPictureH];

  void show() {
    host::g_display.kind = host::DisplayKind::Text;  // the window shows the viewer's picture
    screen.draw(font, picture);
    if (!line.empty()) draw_line();
    host::sdl_window_show_picture(picture, viewer::kTextPictureW, viewer::kTextPictureH);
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

int exit_status(const viewer::Ending& end) { return end.signalled ? 128 + end.code : end.code; }

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// F12 under VGAFX_SCREENSHOT=window: the picture as seen, once this window
// has drawn the frame it was asked at.
void save_window_shot() {
  std::string path, why;
  long frame = 0;
  if (!viewer::g_recording.take_window_shot(viewer::g_figures.time.frame, &path, &frame)) return;
  bool written = host::write_window_png(path, &why);
  host::report_screenshot(path, written, why, frame);
}

struct Shown {
  viewer::Ending end;
  int signal_passed_on = 0;  // the signal the viewer got and passed on, 0: none
  std::string line;          // what the window says of the end; empty: nothing
};

constexpr long long kShowGraceNs = 10000000000LL;  // after the show's Esc

// Runs one program as the engine and shows it until it ends. seconds > 0:
// the show's time for it, after which it is asked to end.
// running: the program already started (a menu tile's preview, enlarged).
// watch: its sources are watched, and a new build takes its place.
Shown show_program(const viewer::EngineProcess::Launch& launch, TextView& text, long seconds,
                   std::unique_ptr<viewer::EngineProcess> running = nullptr, viewer::EditAndContinue* watch = nullptr) {
  Shown result;
  viewer::g_program = base_name(launch.program);
  host::sdl_window_retitle();
  text.screen.clear();
  text.line.clear();
  std::unique_ptr<viewer::EngineProcess> started_here;
  if (!running) {
    running = std::make_unique<viewer::EngineProcess>(wake);
    std::string why;
    if (!running->start(watch ? watch->launch() : launch, &why)) {
      result.end.code = 1;
      result.line = "vgafx: " + why;
      return result;
    }
  }
  viewer::EngineProcess* engine = running.get();
  engine->speak();
  viewer::g_engine = engine;
  engine->listen(&viewer::g_recording);
  viewer::g_recording.program_starts(engine);
  viewer::g_figures = {};
  viewer::g_view.layout = host::ViewLayout::Picture;
  host::DisplayKind shown = host::g_display.kind;
  if (shown == host::DisplayKind::Text) text.show();
  const long long started = monotonic_ns();
  long long asked_to_end = 0;
  for (;;) {
    host::sdl_window_wait_events(100);
    if (int sig = g_signal.exchange(0)) {
      engine->signal(sig);
      result.signal_passed_on = sig;
      g_signal_passed_on = sig;
    }
    if (watch) {
      if (auto next = watch->update(*engine, viewer::g_figures.time.paused)) {
        // A new build records afresh: what the old one recorded ends with it.
        engine->listen(nullptr);
        viewer::g_recording.program_ended();
        watch->retire(std::move(running));
        running = std::move(next);
        engine = running.get();
        viewer::g_engine = engine;
        engine->listen(&viewer::g_recording);
        viewer::g_recording.program_starts(engine);
        if (watch->take_started_over()) text.screen.clear();
      }
      if (watch->take_notice_changed()) {
        host::overlay_set_notice(watch->notice());
        shown == host::DisplayKind::Text ? text.show() : host::sdl_window_show();
      }
    }
    std::string out = engine->take_output();
    if (!out.empty()) text.screen.feed(out.data(), out.size());
    if (engine->take_frame(&host::g_display, &viewer::g_figures, &viewer::g_view)) {
      host::DisplayKind kind = host::g_display.kind;
      if (kind != host::DisplayKind::Text) {
        if (kind != shown) host::sdl_window_open(kind);
        host::sdl_window_show();
      } else if (shown != host::DisplayKind::Text) {
        text.screen.take_changed();
        text.show();
      }
      shown = kind;
      g_switch_times.shown(viewer::g_program);
    }
    if (shown != host::DisplayKind::Text) save_window_shot();
    viewer::g_recording.tick();
    if (shown == host::DisplayKind::Text && text.screen.take_changed()) {
      text.show();
      g_switch_times.shown(viewer::g_program);
    }
    const long long now = monotonic_ns();
    if (engine->running() && !viewer::g_figures.time.paused && now - engine->last_heard_ns() > kHangNs)
      engine->kill_hung();
    if (seconds > 0 && !asked_to_end && now - started >= seconds * 1000000000LL) {
      engine->send(host::EngineMessage::kShowEsc);
      asked_to_end = now;
    }
    if (asked_to_end && engine->running() && now - asked_to_end > kShowGraceNs) {
      std::fprintf(stderr, "vgafx: show: %s did not end within 10 s of its Esc; ended it\n", viewer::g_program.c_str());
      engine->signal(SIGTERM);
      asked_to_end = now + 365LL * 86400 * 1000000000LL;  // once
    }
    if (engine->ended(&result.end)) break;
  }
  g_switch_times.over();
  viewer::g_recording.program_ended();
  engine->listen(nullptr);
  viewer::g_engine = nullptr;
  host::overlay_set_notice("");
  result.line = viewer::ending_line(viewer::g_program, result.end, result.signal_passed_on != 0);
  return result;
}

// The line in the window, on stderr too; waits for Esc, a click or a close,
// or (seconds > 0) that long at most.
void tell_end(TextView& text, const std::string& line, long seconds) {
  std::fprintf(stderr, "vgafx: %s\n", line.c_str());
  text.line = line + (seconds > 0 ? "" : "  (Esc or a click: back)");
  text.show();
  host::g_display.kind = host::DisplayKind::Text;
  const long long until = monotonic_ns() + seconds * 1000000000LL;
  while (!viewer::take_dismissed() && !viewer::close_wanted() && !g_signal.load() &&
         (seconds == 0 || monotonic_ns() < until))
    host::sdl_window_wait_events(100);
}

// build_dir: not empty, the program's sources are watched and it is rebuilt
// there (vgafx-viewer run --watch BUILD).
int run_one(const std::string& program, const std::vector<std::string>& args, const std::string& build_dir,
            TextView& text) {
  const viewer::EngineProcess::Launch launch{program, args, "", {}};
  std::unique_ptr<viewer::EditAndContinue> watch;
  if (!build_dir.empty()) {
    watch = std::make_unique<viewer::EditAndContinue>(launch, build_dir, wake);
    std::string why;
    if (!watch->start(&why)) {
      std::fprintf(stderr, "vgafx: --watch: %s\n", why.c_str());
      return 2;
    }
  }
  Shown shown = show_program(launch, text, 0, nullptr, watch.get());
  if (!shown.line.empty()) tell_end(text, shown.line, 0);
  return exit_status(shown.end);
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The programs one after another in the one window.
int run_show(const show::Plan& plan, TextView& text) {
  viewer::g_in_show = true;
  host::Settings& settings = viewer::viewer_settings();
  settings.show_control_file = "(the viewer's show)";  // PageDown and PageUp are the show's
  settings.show_seconds = plan.seconds;
  auto has_data = [&](int i) {
    const std::string folder = plan.data + "/" + plan.programs[i];
    if (is_folder(folder)) return true;
    std::fprintf(stderr, "vgafx: show: %s has no data folder %s; skipped\n", plan.programs[i].c_str(), folder.c_str());
    return false;
  };
  auto play = [&](const show::Turn& turn) {
    const std::string& name = plan.programs[turn.index];
    settings.show_status = turn.status;
    Shown shown = show_program({plan.bin + "/" + name, {}, plan.data + "/" + name, {}}, text, plan.seconds);
    show::Played played{exit_status(shown.end), shown.signal_passed_on != 0, ""};
    // The user's interrupt or a signal ends the show at once; a second close after the line.
    if (played.status == 130 || played.ends_show) return played;
    if (!shown.line.empty()) tell_end(text, shown.line, 2);
    played.ends_show = viewer::close_wanted();
    played.step = viewer::take_show_step();
    return played;
  };
  return show::play_all(plan, has_data, play);
}

// --- the menu ------------------------------------------------------------------

viewer::MenuView* g_menu_up = nullptr;  // the menu takes the keys and the mouse
viewer::MenuView::Ask g_menu_ask = viewer::MenuView::Ask::Nothing;
bool g_menu_redraw = false;

bool g_window_focused = true, g_window_visible = true;  // a tile plays only in a menu seen and used

// Sees each event first while the menu is up; the window keeps full screen
// (F11, Alt+Enter), the close and its own events.
bool menu_event_hook(const void* event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(event);
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_FOCUS_GAINED: g_window_focused = true; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: g_window_focused = false; break;
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_EXPOSED: g_window_visible = true; break;
      case SDL_WINDOWEVENT_HIDDEN:
      case SDL_WINDOWEVENT_MINIMIZED: g_window_visible = false; break;
      default: break;
    }
  }
  if (!g_menu_up) return false;
  if (e.type == SDL_KEYDOWN) {
    const SDL_Keycode k = e.key.keysym.sym;
    const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
    if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) return false;
  }
  auto ask = g_menu_up->handle(e, host::sdl_window_picture());
  if (ask == viewer::MenuView::Ask::Redraw) g_menu_redraw = true;
  else if (ask != viewer::MenuView::Ask::Nothing) g_menu_ask = ask;
  return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_MOUSEBUTTONUP ||
         e.type == SDL_MOUSEBUTTONDOWN;
}

// Runs ROOT/vgafx with WORDS as a process of its own (the gallery, data),
// the window answering meanwhile; its exit status (128 + N after signal N).
int run_beside(const std::string& exe, const std::vector<std::string>& words, const std::string& line, TextView& text,
               bool quiet = false);

int run_entry_point(const std::string& root, const std::vector<std::string>& words, TextView& text) {
  std::string command = "./vgafx";
  for (const std::string& w : words) command += " " + w;
  return run_beside(root + "/vgafx", words, command + " is running; what it says is on the terminal", text);
}

// Runs EXE with WORDS as a process of its own, the window saying LINE and
// answering meanwhile; its exit status (128 + N after signal N). quiet: its
// standard input from /dev/null and its standard output dropped.
int run_beside(const std::string& exe, const std::vector<std::string>& words, const std::string& line, TextView& text,
               bool quiet) {
  text.screen.clear();
  text.line = line;
  text.show();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    if (quiet) {
      const int null_in = open("/dev/null", O_RDONLY), null_out = open("/dev/null", O_WRONLY);
      if (null_in >= 0) dup2(null_in, STDIN_FILENO);
      if (null_out >= 0) dup2(null_out, STDOUT_FILENO);
    }
    execv(exe.c_str(), argv.data());
    std::fprintf(stderr, "vgafx: menu: cannot run %s: %s\n", exe.c_str(), std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  bool passed_on = false;  // a signal goes to the child once; the menu ends after it
  for (;;) {
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) break;
    if (int sig = g_signal.load(); sig && !passed_on) {
      kill(child, sig);
      passed_on = true;
    }
    host::sdl_window_wait_events(10);
  }
  text.line.clear();
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A pick of the menu, carried out in the window; its status. preview: the
// picked program's tile engine, playing, which a run enlarges.
int carry_out(const viewer::MenuView& menu, const std::vector<std::string>& words, TextView& text,
              std::unique_ptr<viewer::EngineProcess> preview) {
  const std::string bin = menu.root + "/build/bin", data = menu.data_root();
  // A missing or empty data folder gets its generated set, as ./vgafx run
  // gives it, the window answering meanwhile; the generator's status.
  auto write_data = [&](const std::string& name) {
    const std::string folder = data + "/" + name;
    if (!data_folder::needs_data(folder)) return 0;
    int status = 0;
    const bool written = data_folder::write(bin, name, folder, false,
                                            [&](const std::string& exe, const std::vector<std::string>& args) {
                                              return status = run_beside(exe, args, "writing " + name + "'s data folder " + folder,
                                                                         text, /*quiet=*/true);
                                            });
    return written ? 0 : status ? status : 1;
  };
  if (words[0] == "run") {
    const std::string& name = words[1];
    if (!preview)
      if (int status = write_data(name)) return status;
    Shown shown = show_program({bin + "/" + name, {}, data + "/" + name, {}}, text, 0, std::move(preview));
    if (!shown.line.empty()) tell_end(text, shown.line, 0);
    return exit_status(shown.end);
  }
  if (words[0] == "show") {
    preview.reset();
    // A program whose folder cannot be written is left out, as ./vgafx show leaves it.
    show::Plan plan{bin, data, 20, false, {}};
    for (int i = 0; i < menu.menu.programs && !g_signal.load(); ++i)
      if (write_data(menu.menu.entries[i].name) == 0) plan.programs.push_back(menu.menu.entries[i].name);
    if (g_signal.load()) return 128 + g_signal.load();
    if (plan.programs.empty()) {
      std::fprintf(stderr, "vgafx: no program of the show has its data\n");
      return 1;
    }
    int status = run_show(plan, text);
    viewer::g_in_show = false;
    host::Settings& settings = viewer::viewer_settings();
    settings.show_control_file.clear();
    settings.show_status.clear();
    settings.show_seconds = 0;
    return status;
  }
  preview.reset();
  return run_entry_point(menu.root, words, text);
}

// The menu until Esc or a close; each pick runs in the same window and
// comes back to the menu with the same entry selected.
int run_menu(const std::string& root, TextView& text) {
  viewer::MenuView menu;
  std::string why;
  if (!menu.load(root, &why)) {
    std::fprintf(stderr, "vgafx: menu: %s\n", why.c_str());
    return 1;
  }
  host::sdl_window_set_event_hook(menu_event_hook);
  viewer::TileWall wall(menu, wake);
  for (;;) {
    g_menu_ask = viewer::MenuView::Ask::Nothing;
    g_menu_up = &menu;
    std::string title;
    g_menu_redraw = true;
    while (g_menu_ask == viewer::MenuView::Ask::Nothing && !viewer::close_wanted() && !g_signal.load()) {
      if (wall.update(g_window_focused && g_window_visible)) g_menu_redraw = true;
      if (g_menu_redraw) {
        g_menu_redraw = false;
        if (menu.title() != title) {
          title = menu.title();
          viewer::g_program = title;
          host::sdl_window_retitle();
        }
        host::g_display.kind = host::DisplayKind::Text;
        menu.show();
        g_switch_times.shown("menu");
      }
      host::sdl_window_wait_events(wall.wait_ms());
    }
    g_menu_up = nullptr;
    g_switch_times.over(/*now=*/true);
    if (int sig = g_signal.load()) return 128 + sig;
    if (g_signal_passed_on) return 128 + g_signal_passed_on;
    if (viewer::close_wanted() || g_menu_ask == viewer::MenuView::Ask::Quit) return 0;
    const std::vector<std::string> words = menu.command();
    // A program picked is its tile's engine enlarged; the other tiles wait.
    std::unique_ptr<viewer::EngineProcess> enlarged = words[0] == "run" ? wall.take(menu.selected) : nullptr;
    wall.hold_all();
    const int status = carry_out(menu, words, text, std::move(enlarged));
    std::string command = "./vgafx";
    for (const std::string& w : words) command += " " + w;
    std::fprintf(stderr, "vgafx: menu: %s ended with status %d; %s selected\n", command.c_str(), status,
                 menu.menu.entries[menu.selected].name.c_str());
    if (g_signal_passed_on) return 128 + g_signal_passed_on;
    viewer::take_dismissed();
    menu.hold_hover();
  }
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: vgafx-viewer run [--watch BUILD] PROGRAM [ARGS]\n"
               "       vgafx-viewer menu ROOT\n"
               "       vgafx-viewer show --bin DIR --data DIR [--seconds S] [--loop] NAME...\n"
               "(./vgafx run NAME, ./vgafx show and ./vgafx menu start it)\n");
  std::exit(2);
}

show::Plan parse_show(int argc, char** argv) {
  show::Plan plan;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--bin" && has_value) {
      plan.bin = argv[++i];
    } else if (a == "--data" && has_value) {
      plan.data = argv[++i];
    } else if (a == "--seconds" && has_value) {
      char* end = nullptr;
      plan.seconds = std::strtol(argv[++i], &end, 10);
      if (*end || plan.seconds < 1) usage();
    } else if (a == "--loop") {
      plan.loop = true;
    } else if (!a.empty() && a[0] != '-') {
      plan.programs.push_back(a);
    } else {
      usage();
    }
  }
  if (plan.bin.empty() || plan.data.empty() || plan.programs.empty()) usage();
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string command = argv[1];
  if (command != "run" && command != "show" && command != "menu") usage();
  show::Plan plan;
  if (command == "show") plan = parse_show(argc, argv);
  // run --watch BUILD PROGRAM [ARGS]: rebuilt in BUILD when its sources change.
  int program_at = 2;
  std::string watch_build;
  if (command == "run" && std::strcmp(argv[2], "--watch") == 0) {
    if (argc < 5) usage();
    watch_build = argv[3];
    program_at = 4;
  }
  const std::string first = command == "run"    ? argv[program_at]
                            : command == "menu" ? "vgafx menu"
                                                : plan.bin + "/" + plan.programs[0];
  if (command == "menu" && !viewer::viewer_settings().window.w) {
    // The menu's own size when no place is given: 960 x 720, centred.
    viewer::viewer_settings().window = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, menu::kWidth, menu::kHeight,
                                        false};
  }
  host::settings();  // a malformed setting is refused here, as the program would
  viewer::g_program = base_name(first);
  install_signals();
  TerminalKeeper terminal;

  // Headless, or with no display: the program alone takes its own way.
  const bool headless_run = command == "run" && viewer::viewer_settings().headless;
  if (!watch_build.empty() && headless_run) {
    std::fprintf(stderr, "vgafx: --watch continues the program in its window; it cannot be used with --headless\n");
    return 2;
  }
  if (!watch_build.empty() && !viewer::viewer_settings().replay_file.empty()) {
    std::fprintf(stderr, "vgafx: --watch continues a live run; it cannot be used with --replay\n");
    return 2;
  }
  if (!watch_build.empty() &&
      (!viewer::viewer_settings().capture_dir.empty() || !viewer::viewer_settings().capture_view.empty())) {
    // The old build holds the capture folder until the new one has taken over.
    std::fprintf(stderr, "vgafx: --watch cannot be used with --capture or --capture-view\n");
    return 2;
  }
  if (headless_run || !host::sdl_window_open(host::DisplayKind::Mode13h)) {
    if (!watch_build.empty()) {
      std::fprintf(stderr, "vgafx: --watch needs a window, and no display could be opened\n");
      return kNoWindowStatus;
    }
    if (command != "run") {
      std::fprintf(stderr, "vgafx: no display could be opened for the %s\n", command.c_str());
      return kNoWindowStatus;
    }
    execv(first.c_str(), argv + program_at);
    std::fprintf(stderr, "vgafx: cannot run %s: %s\n", first.c_str(), std::strerror(errno));
    return 127;
  }
  g_wake_event = SDL_RegisterEvents(1);
  g_switch_times.open();
  static TextView text;
  std::string why;
  if (!text.font.load(viewer::kConsoleFontPath, &why))
    std::fprintf(stderr, "vgafx: %s; text is not shown\n", why.c_str());
  host::g_display.kind = host::DisplayKind::Text;
  text.show();  // a black screen until the program hands its first

  int status = command == "run"
                   ? run_one(first, std::vector<std::string>(argv + program_at + 1, argv + argc), watch_build, text)
               : command == "show" ? run_show(plan, text)
                                   : run_menu(argv[2], text);
  // A replay still being saved is finished first (said as it goes), unless a signal ends the viewer.
  viewer::g_recording.finish(g_signal_passed_on != 0 || g_signal.load() != 0);
  terminal.restore();
  // The window closes (its place written for VGAFX_WINDOW_OUT); SDL is not
  // shut down: that would give Xlib its default error handler back, and a
  // late BadWindow about the window just closed would end the viewer with 1.
  host::sdl_window_close();
  return status;
}

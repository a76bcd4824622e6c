// menu_main.cpp - vgafx-menu: the collection in one window. Nine tiles (the
// programs of the manifest with their stills, names and lines), a row of
// commands (the show, the gallery, data) and the window keys; arrows, the
// mouse and Enter pick and start one, Tab shows the detail pane, D writes
// what the selected program's data folder lacks of its generated set (files
// already there are kept, as ./vgafx data keeps them), Esc or closing the
// window quits.
//
//   vgafx-menu ROOT      (started by ./vgafx menu; ROOT holds programs.tsv,
//                         the entry point vgafx and docs/stills/NAME.png)
//
// A pick runs `ROOT/vgafx run NAME` (or show, gallery, data) as its
// own process, exactly as typed in the terminal. The menu's window is closed
// meanwhile; the child opens its window where the menu's was (VGAFX_WINDOW)
// and writes where it was left (VGAFX_WINDOW_OUT), and the menu reopens
// there with the same entry selected. The window's title names the
// selection ("vgafx menu: volblob"), and every return says it on stderr.
// Exit status: 0 on quit, 1 on an error, 3 when no window can be opened.
#include <SDL.h>
#include <SDL_ttf.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_internal.h"
#include "menu_model.h"
#include "settings.h"

#ifdef VGAFX_WITH_X11
#include <X11/Xlib.h>
#endif

namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kWindowKeys =
    "In a program:  F12 screenshot  ·  F9 GIF recording on/off  ·  F11 or Alt+Enter full screen  ·  "
    "PageDown/PageUp in the show  ·  closing the window: Esc";
constexpr const char* kHelp = "arrows or the mouse pick  ·  Enter starts  ·  Tab details  ·  Esc quits";

// The tile fill is one colour for every tile (the selection is an outline
// around it), so that a screenshot tells the tiles apart from the rest.
constexpr SDL_Color kBackground{16, 18, 28, 255};
constexpr SDL_Color kTile{34, 46, 70, 255};
constexpr SDL_Color kCommand{52, 40, 70, 255};
constexpr SDL_Color kSelection{255, 200, 60, 255};
constexpr SDL_Color kPane{24, 28, 44, 255};
constexpr SDL_Color kText{235, 235, 240, 255};
constexpr SDL_Color kDim{160, 170, 190, 255};

constexpr int kStillW = 144, kStillH = 108;  // the programs' 4:3 picture

void say(const std::string& text) { std::fprintf(stderr, "vgafx: menu: %s\n", text.c_str()); }

// A PNG picture as an RGBA surface (libpng's simplified reader); nullptr when
// the file is missing or unreadable (the tile then shows no still).
SDL_Surface* read_still(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  image.format = PNG_FORMAT_RGBA;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width), static_cast<int>(image.height), 32,
                                     SDL_PIXELFORMAT_ABGR8888);  // R, G, B, A in memory
  if (!surface) {
    png_image_free(&image);
    return nullptr;
  }
  if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return surface;
}

struct Text {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

// What the window draws, made once each time the window opens (textures
// belong to the window's renderer).
struct Scene {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<SDL_Texture*> stills;  // one a program; nullptr: none
  std::vector<Text> names, lines, details, narrow_details;
  Text title, help, keys;
};

struct App {
  std::string root;
  menu::Menu menu;
  menu::Layout layout;
  std::vector<SDL_Surface*> still_pictures;
  TTF_Font* regular = nullptr;
  TTF_Font* small = nullptr;
  TTF_Font* bold = nullptr;
  TTF_Font* big = nullptr;
  Scene scene;
  int selected = 0;
  bool detail = false;
  // Hover selects from this time on (SDL_GetTicks). A window that opens,
  // moves or changes size under a still pointer (say, over the middle tile)
  // gets motion events that are no hover: they are let pass for a moment.
  Uint32 hover_from = 0;
  bool fullscreen = false;
  host::WindowGeometry windowed;  // the last place and size out of full screen
};

Text make_text(SDL_Renderer* r, TTF_Font* font, const std::string& text, SDL_Color colour, int wrap) {
  Text t;
  if (text.empty()) return t;
  SDL_Surface* s = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), colour, static_cast<Uint32>(wrap))
                            : TTF_RenderUTF8_Blended(font, text.c_str(), colour);
  if (!s) return t;
  t.texture = SDL_CreateTextureFromSurface(r, s);
  t.w = s->w;
  t.h = s->h;
  SDL_FreeSurface(s);
  return t;
}

// Where the data folders are: ROOT/data, or VGAFX_DATA as the entry point
// takes it.
std::string data_root(const App& app) {
  const char* given = std::getenv("VGAFX_DATA");
  if (!given || !*given) return app.root + "/data";
  return given[0] == '/' ? std::string(given) : std::filesystem::current_path().string() + "/" + given;
}

// Whether a program's data folder is generated (it has a data generator).
bool has_generated_data(const App& app, const menu::Entry& e) {
  return e.kind == menu::Kind::Program && access((app.root + "/tools/datagen/" + e.name + ".cpp").c_str(), F_OK) == 0;
}

std::string detail_text(const App& app, const menu::Entry& e) {
  if (e.kind == menu::Kind::Program)
    return e.line + "\n\nKeys: " + e.keys + "\n\nData folder: " + data_root(app) + "/" + e.name +
           (has_generated_data(app, e) ? "\nD writes what it lacks of the generated set, keeping your files"
                                         " (./vgafx data --programs " + e.name + ")"
                                       : std::string("\n(nothing generated: it may hold your own files)")) +
           "\n\nEnter runs it as ./vgafx run " + e.name + " does; when it ends you are back here.";
  std::string command = e.name;
  return e.line + "\n\nEnter runs ./vgafx " + command + "; when it ends you are back here.";
}

void build_scene(App& app) {
  Scene& s = app.scene;
  SDL_Renderer* r = s.renderer;
  for (SDL_Surface* picture : app.still_pictures)
    s.stills.push_back(picture ? SDL_CreateTextureFromSurface(r, picture) : nullptr);
  const int wrap_tile = app.layout.tiles.empty() ? 280 : app.layout.tiles[0].w - 16;
  for (const menu::Entry& e : app.menu.entries) {
    s.names.push_back(make_text(r, app.bold, e.name, kText, 0));
    s.lines.push_back(e.kind == menu::Kind::Program ? make_text(r, app.small, e.line, kDim, wrap_tile) : Text{});
    s.details.push_back(make_text(r, app.regular, detail_text(app, e), kText, app.layout.detail.w - 32));
    s.narrow_details.push_back(make_text(r, app.regular, detail_text(app, e), kText, wrap_tile - 16));
  }
  s.title = make_text(r, app.big, "vgafx", kText, 0);
  s.help = make_text(r, app.small, kHelp, kDim, 0);
  s.keys = make_text(r, app.small, kWindowKeys, kDim, app.layout.keys_line.w);
}

void free_scene(Scene& s) {
  for (SDL_Texture* t : s.stills)
    if (t) SDL_DestroyTexture(t);
  for (auto* list : {&s.names, &s.lines, &s.details, &s.narrow_details})
    for (Text& t : *list)
      if (t.texture) SDL_DestroyTexture(t.texture);
  for (Text* t : {&s.title, &s.help, &s.keys})
    if (t->texture) SDL_DestroyTexture(t->texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s = Scene{};
}

void fill(SDL_Renderer* r, const menu::Rect& rect, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  SDL_Rect sr{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderFillRect(r, &sr);
}

void draw_text(SDL_Renderer* r, const Text& t, int x, int y) {
  if (!t.texture) return;
  SDL_Rect to{x, y, t.w, t.h};
  SDL_RenderCopy(r, t.texture, nullptr, &to);
}

// The selection: a frame just outside the tile, in the gap between tiles.
void draw_selection(SDL_Renderer* r, const menu::Rect& t) {
  constexpr int kThick = 3, kOff = 4;
  fill(r, {t.x - kOff, t.y - kOff, t.w + 2 * kOff, kThick}, kSelection);
  fill(r, {t.x - kOff, t.y + t.h + kOff - kThick, t.w + 2 * kOff, kThick}, kSelection);
  fill(r, {t.x - kOff, t.y - kOff, kThick, t.h + 2 * kOff}, kSelection);
  fill(r, {t.x + t.w + kOff - kThick, t.y - kOff, kThick, t.h + 2 * kOff}, kSelection);
}

void draw_tile(App& app, int i) {
  Scene& s = app.scene;
  SDL_Renderer* r = s.renderer;
  const menu::Rect& t = app.layout.tiles[i];
  const bool program = i < app.menu.programs;
  fill(r, t, program ? kTile : kCommand);
  if (program) {
    if (s.stills[i]) {
      SDL_Rect to{t.x + (t.w - kStillW) / 2, t.y + 8, kStillW, kStillH};
      SDL_RenderCopy(r, s.stills[i], nullptr, &to);
    }
    draw_text(r, s.names[i], t.x + 8, t.y + kStillH + 12);
    draw_text(r, s.lines[i], t.x + 8, t.y + kStillH + 12 + s.names[i].h);
  } else {
    draw_text(r, s.names[i], t.x + (t.w - s.names[i].w) / 2, t.y + (t.h - s.names[i].h) / 2);
  }
}

void draw(App& app) {
  Scene& s = app.scene;
  SDL_Renderer* r = s.renderer;
  const menu::Layout& l = app.layout;
  SDL_SetRenderDrawColor(r, kBackground.r, kBackground.g, kBackground.b, 255);
  SDL_RenderClear(r);
  draw_text(r, s.title, l.title.x, l.title.y);
  draw_text(r, s.help, l.title.x + l.title.w - s.help.w, l.title.y + (l.title.h - s.help.h) / 2);
  for (size_t i = 0; i < l.tiles.size(); ++i) draw_tile(app, static_cast<int>(i));
  draw_selection(r, l.tiles[app.selected]);
  draw_text(r, s.keys, l.keys_line.x, l.keys_line.y);
  if (app.detail) {
    // The pane covers the columns beside the selected tile: two of them
    // beside the first or the last column, the last one beside the middle.
    menu::Rect pane = l.detail;
    const int col = app.selected < app.menu.programs ? app.selected % menu::kColumns : 0;
    const bool narrow = col > 0 && col < menu::kColumns - 1;
    if (col == menu::kColumns - 1) pane.x = l.tiles[0].x;
    if (narrow) pane = {l.tiles[menu::kColumns - 1].x, pane.y, l.tiles[0].w, pane.h};
    fill(r, pane, kPane);
    draw_text(r, s.names[app.selected], pane.x + 16, pane.y + 16);
    draw_text(r, (narrow ? s.narrow_details : s.details)[app.selected], pane.x + 16,
              pane.y + 24 + s.names[app.selected].h);
  }
  SDL_RenderPresent(r);
}

std::string title_of(const App& app) { return "vgafx menu: " + app.menu.entries[app.selected].name; }

void select(App& app, int entry) {
  if (entry < 0 || entry == app.selected) return;
  app.selected = entry;
  if (app.scene.window) SDL_SetWindowTitle(app.scene.window, title_of(app).c_str());
}

// Where the window is, in the terms VGAFX_WINDOW takes: the frame's corner
// and the picture's size, as the host writes them.
void remember_windowed(App& app) {
  if (!app.scene.window || app.fullscreen) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(app.scene.window, &top, &left, &bottom, &right);
  SDL_GetWindowPosition(app.scene.window, &app.windowed.x, &app.windowed.y);
  app.windowed.x -= left;
  app.windowed.y -= top;
  SDL_GetWindowSize(app.scene.window, &app.windowed.w, &app.windowed.h);
}

void hold_hover(App& app) { app.hover_from = SDL_GetTicks() + 400; }

void set_fullscreen(App& app, bool on) {
  hold_hover(app);
  if (on) remember_windowed(app);
  app.fullscreen = on;
  SDL_SetWindowFullscreen(app.scene.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// The default place: centred, 960 x 720 or the largest 4:3 size that fits.
host::WindowGeometry default_geometry() {
  host::WindowGeometry g{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, menu::kWidth, menu::kHeight, false};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const int room_h = usable.h - 40;  // the window manager's title bar
    if (g.w > usable.w || g.h > room_h) {
      g.w = std::min(usable.w, room_h * 4 / 3);
      g.h = g.w * 3 / 4;
    }
  }
  return g;
}

bool open_window(App& app, const host::WindowGeometry& place) {
  Scene& s = app.scene;
  s.window = SDL_CreateWindow(title_of(app).c_str(), place.x, place.y, place.w, place.h, SDL_WINDOW_RESIZABLE);
  if (!s.window) return false;
  s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (!s.renderer) {
    free_scene(s);
    return false;
  }
  SDL_RenderSetLogicalSize(s.renderer, menu::kWidth, menu::kHeight);
  build_scene(app);
  app.fullscreen = false;
  hold_hover(app);
  remember_windowed(app);
  if (place.fullscreen) set_fullscreen(app, true);
  SDL_RaiseWindow(s.window);
  return true;
}

// The geometry a child wrote when its window closed; the menu's own when it
// wrote none (a command without a window, or a program that failed early).
host::WindowGeometry geometry_left_by_child(const std::string& file, const host::WindowGeometry& before) {
  std::ifstream in(file);
  std::string line;
  host::WindowGeometry g;
  if (in && std::getline(in, line) && host::parse_window_geometry(line.c_str(), &g)) return g;
  return before;
}

// A signal that would end the menu while a child runs: noted, passed on.
volatile sig_atomic_t g_signal_for_child = 0;
void note_signal(int sig) { g_signal_for_child = sig; }

// Runs ./vgafx with ARGS in its own process, its window placed at PLACE;
// returns its exit status (128 + the signal when a signal ended it).
// SIGINT, SIGTERM or SIGHUP meanwhile go to the child first; once it has
// ended, the menu takes the signal itself. However the child ended (a
// program killed outright cannot), the terminal is put back as it was.
int run_entry_point(const App& app, const std::vector<std::string>& args, const host::WindowGeometry& place,
                    const std::string& geometry_file) {
  const std::string entry = app.root + "/vgafx";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(entry.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string where = host::format_window_geometry(place);
  termios terminal;
  const bool have_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal) == 0;
  const int forwarded[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction forward {}, before[3];
  forward.sa_handler = note_signal;  // no SA_RESTART: the wait below is interrupted
  sigemptyset(&forward.sa_mask);
  g_signal_for_child = 0;
  for (int i = 0; i < 3; ++i) sigaction(forwarded[i], &forward, &before[i]);
  pid_t child = fork();
  if (child < 0) {
    say(std::string("cannot start a process: ") + std::strerror(errno));
    for (int i = 0; i < 3; ++i) sigaction(forwarded[i], &before[i], nullptr);
    return 1;
  }
  if (child == 0) {
    setenv("VGAFX_WINDOW", where.c_str(), 1);
    setenv("VGAFX_WINDOW_OUT", geometry_file.c_str(), 1);
    execv(entry.c_str(), argv.data());
    std::fprintf(stderr, "vgafx: menu: cannot run %s: %s\n", entry.c_str(), std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  bool passed_on = false;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    if (g_signal_for_child && !passed_on) {
      kill(child, g_signal_for_child);
      passed_on = true;
    }
  }
  if (have_terminal) host::terminal_set(terminal);
  for (int i = 0; i < 3; ++i) sigaction(forwarded[i], &before[i], nullptr);
  if (g_signal_for_child) raise(g_signal_for_child);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::vector<std::string> command_of(const menu::Entry& e) {
  switch (e.kind) {
    case menu::Kind::Program: return {"run", e.name};
    case menu::Kind::Show: return {"show"};
    case menu::Kind::Gallery: return {"gallery"};
    case menu::Kind::Data: return {"data"};
  }
  return {};
}

// Runs ./vgafx ARGS for the selected entry with the menu's window closed,
// then reopens it where the child's window was left. false: the window could
// not reopen.
bool start(App& app, const std::vector<std::string>& args) {
  const menu::Entry& e = app.menu.entries[app.selected];
  remember_windowed(app);
  host::WindowGeometry place = app.windowed;
  place.fullscreen = app.fullscreen;
  free_scene(app.scene);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's last events are gone with it

  char geometry_file[] = "/tmp/vgafx-menu-geometry-XXXXXX";
  int fd = mkstemp(geometry_file);
  if (fd >= 0) close(fd);
  const int status = run_entry_point(app, args, place, fd >= 0 ? geometry_file : "/dev/null");
  host::WindowGeometry back = fd >= 0 ? geometry_left_by_child(geometry_file, place) : place;
  if (fd >= 0) unlink(geometry_file);

  std::string command = "./vgafx";
  for (const std::string& a : args) command += " " + a;
  say(command + " ended with status " + std::to_string(status) + "; " + e.name + " selected");
  if (open_window(app, back)) return true;
  say(std::string("the window could not be opened again: ") + SDL_GetError());
  return false;
}

#ifdef VGAFX_WITH_X11
// The menu closes and opens its window for every pick; a request that
// reaches a window already gone (a window manager's message answered late)
// fails with BadWindow, which is no reason to end as Xlib's default does.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
#endif

// SDL's video on the display the environment names. Without one there is
// nothing to open, and the drivers SDL falls back to (offscreen, dummy) show
// nothing: no display, unless SDL_VIDEODRIVER asks for one of them.
bool open_video() {
  auto named = [](const char* v) { const char* s = std::getenv(v); return s && *s; };
  const bool driver_asked = named("SDL_VIDEODRIVER");
  if (!driver_asked && !named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
  if (!driver_asked && !named("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
#ifdef VGAFX_WITH_X11
  XSetErrorHandler(ignore_x_error);
#endif
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver_asked && driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy"))) {
    SDL_Quit();
    return false;
  }
  return true;
}

bool load(App& app, std::string* error) {
  auto m = menu::load_menu(app.root + "/programs.tsv", error);
  if (!m) return false;
  app.menu = std::move(*m);
  app.layout = menu::layout(app.menu);
  for (int i = 0; i < app.menu.programs; ++i)
    app.still_pictures.push_back(read_still(app.root + "/docs/stills/" + app.menu.entries[i].name + ".png"));
  app.regular = TTF_OpenFont(kFontRegular, 15);
  app.small = TTF_OpenFont(kFontRegular, 11);
  app.bold = TTF_OpenFont(kFontBold, 16);
  app.big = TTF_OpenFont(kFontBold, 24);
  if (!app.regular || !app.small || !app.bold || !app.big) {
    *error = std::string("cannot open the DejaVu fonts (fonts-dejavu-core): ") + TTF_GetError();
    return false;
  }
  return true;
}

// One event; false when the menu is to quit (or could not reopen).
bool handle(App& app, const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT: return false;
    case SDL_KEYDOWN: {
      const SDL_Keycode k = ev.key.keysym.sym;
      const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
      // A key still held from the program that just ended repeats into the
      // menu: a repeat neither quits nor starts anything.
      if (ev.key.repeat && k != SDLK_LEFT && k != SDLK_RIGHT && k != SDLK_UP && k != SDLK_DOWN) return true;
      if (k == SDLK_ESCAPE) return false;
      if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
        set_fullscreen(app, !app.fullscreen);
        return true;
      }
      const menu::Entry& e = app.menu.entries[app.selected];
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return start(app, command_of(e));
      // D never replaces a file: one key must not undo a user's conversion.
      if (k == SDLK_d && has_generated_data(app, e)) return start(app, {"data", "--programs", e.name});
      if (k == SDLK_TAB) app.detail = !app.detail;
      if (k == SDLK_LEFT) select(app, menu::move(app.menu, app.selected, menu::Step::Left));
      if (k == SDLK_RIGHT) select(app, menu::move(app.menu, app.selected, menu::Step::Right));
      if (k == SDLK_UP) select(app, menu::move(app.menu, app.selected, menu::Step::Up));
      if (k == SDLK_DOWN) select(app, menu::move(app.menu, app.selected, menu::Step::Down));
      return true;
    }
    case SDL_MOUSEMOTION:
      if (SDL_TICKS_PASSED(ev.motion.timestamp, app.hover_from))
        select(app, menu::entry_at(app.layout, ev.motion.x, ev.motion.y));
      return true;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_MOVED ||
          ev.window.event == SDL_WINDOWEVENT_ENTER)
        hold_hover(app);
      return true;
    case SDL_MOUSEBUTTONUP: {
      if (ev.button.button != SDL_BUTTON_LEFT) return true;
      const int hit = menu::entry_at(app.layout, ev.button.x, ev.button.y);
      if (hit < 0) return true;
      select(app, hit);
      return start(app, command_of(app.menu.entries[hit]));
    }
    default: return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vgafx-menu ROOT (./vgafx menu starts it)\n");
    return 2;
  }
  App app;
  app.root = argv[1];
  if (!open_video()) {
    say("no display could be opened");
    return 3;
  }
  if (TTF_Init() != 0) {
    say(std::string("cannot start the font library: ") + TTF_GetError());
    return 1;
  }
  std::string error;
  if (!load(app, &error)) {
    say(error);
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  host::WindowGeometry place = default_geometry();
  if (const char* v = std::getenv("VGAFX_WINDOW"); v && *v && !host::parse_window_geometry(v, &place)) {
    say(std::string("VGAFX_WINDOW=\"") + v + "\": expected X,Y,W,H or X,Y,W,H,fullscreen");
    return 2;
  }
  if (!open_window(app, place)) {
    say(std::string("the window could not be opened: ") + SDL_GetError());
    return 3;
  }
  SDL_Event ev;
  bool running = true;
  while (running) {
    draw(app);
    if (!SDL_WaitEvent(&ev)) break;
    running = handle(app, ev);
    while (running && SDL_PollEvent(&ev)) running = handle(app, ev);  // draw once for a burst
  }
  free_scene(app.scene);
  for (SDL_Surface* s : app.still_pictures)
    if (s) SDL_FreeSurface(s);
  TTF_Quit();
  // No SDL_Quit: it gives Xlib its default error handler back before the
  // connection closes, and a late BadWindow about the window just destroyed
  // would then end the menu with status 1. The connection closes at exit.
  return 0;
}

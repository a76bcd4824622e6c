// menu_view.cpp - the menu in the viewer's window (menu_view.h): nine tiles
// (the programs of the manifest with their stills, or their programs' live
// pictures while tile_wall.h plays them, names and lines), a row
// of commands (the show, the gallery, data) and the window keys; arrows, the
// mouse and Enter pick one, Tab shows the detail pane, D asks for the
// what the selected program's data folder lacks of its generated set (files
// already there are kept, as ./vgafx data keeps them), Esc quits.
//
// The menu is drawn with SDL's software renderer into a picture of its own
// (960 x 720), which the window scales as it scales a program's.
#include <SDL.h>
#include <SDL_ttf.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display.h"
#include "window_sdl.h"
#include "menu_view.h"

namespace viewer {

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

}  // namespace

// What the menu draws, made once (textures belong to the renderer).
struct MenuView::Scene {
  SDL_Surface* picture = nullptr;  // 960 x 720 ARGB, what the window shows
  SDL_Renderer* renderer = nullptr;
  std::vector<SDL_Texture*> stills;  // one a program; nullptr: none
  std::vector<Text> names, lines, details, narrow_details;
  Text title, help, keys;
};

namespace {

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

}  // namespace

// Where the data folders are: ROOT/data, or VGAFX_DATA as the entry point
// takes it.
std::string MenuView::data_root() const {
  const char* given = std::getenv("VGAFX_DATA");
  if (!given || !*given) return root + "/data";
  return given[0] == '/' ? std::string(given) : std::filesystem::current_path().string() + "/" + given;
}

namespace {

// Whether a program's data folder is generated (it has a data generator).
bool has_generated_data(const MenuView& app, const menu::Entry& e) {
  return e.kind == menu::Kind::Program && access((app.root + "/tools/datagen/" + e.name + ".cpp").c_str(), F_OK) == 0;
}

std::string detail_text(const MenuView& app, const menu::Entry& e) {
  if (e.kind == menu::Kind::Program)
    return e.line + "\n\nKeys: " + e.keys + "\n\nData folder: " + app.data_root() + "/" + e.name +
           (has_generated_data(app, e) ? "\nD writes what it lacks of the generated set, keeping your files"
                                         " (./vgafx data --programs " +
                                             e.name + ")"
                                       : std::string("\n(nothing generated: it may hold your own files)")) +
           "\n\nEnter runs it as ./vgafx run " + e.name + " does; when it ends you are back here.";
  std::string command = e.name;
  return e.line + "\n\nEnter runs ./vgafx " + command + "; when it ends you are back here.";
}

void build_scene(MenuView& app) {
  MenuView::Scene& s = *app.scene;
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

void free_scene(MenuView::Scene& s) {
  for (SDL_Texture* t : s.stills)
    if (t) SDL_DestroyTexture(t);
  for (auto* list : {&s.names, &s.lines, &s.details, &s.narrow_details})
    for (Text& t : *list)
      if (t.texture) SDL_DestroyTexture(t.texture);
  for (Text* t : {&s.title, &s.help, &s.keys})
    if (t->texture) SDL_DestroyTexture(t->texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.picture) SDL_FreeSurface(s.picture);
  s = MenuView::Scene{};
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

void draw_tile(MenuView& app, int i) {
  MenuView::Scene& s = *app.scene;
  SDL_Renderer* r = s.renderer;
  const menu::Rect& t = app.layout.tiles[i];
  const bool program = i < app.menu.programs;
  fill(r, t, program ? kTile : kCommand);
  if (program) {
    const MenuView::LiveTile& live = app.live_tiles[i];
    SDL_Texture* picture = live.on && live.texture ? live.texture : s.stills[i];
    if (picture) {
      SDL_Rect to{t.x + (t.w - kStillW) / 2, t.y + 8, kStillW, kStillH};
      SDL_RenderCopy(r, picture, nullptr, &to);
    }
    draw_text(r, s.names[i], t.x + 8, t.y + kStillH + 12);
    draw_text(r, s.lines[i], t.x + 8, t.y + kStillH + 12 + s.names[i].h);
  } else {
    draw_text(r, s.names[i], t.x + (t.w - s.names[i].w) / 2, t.y + (t.h - s.names[i].h) / 2);
  }
}

void draw(MenuView& app) {
  MenuView::Scene& s = *app.scene;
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
    const menu::Rect pane = app.detail_pane();
    const bool narrow = pane.w == l.tiles[0].w;
    fill(r, pane, kPane);
    draw_text(r, s.names[app.selected], pane.x + 16, pane.y + 16);
    draw_text(r, (narrow ? s.narrow_details : s.details)[app.selected], pane.x + 16,
              pane.y + 24 + s.names[app.selected].h);
  }
  SDL_RenderPresent(r);
}

void select(MenuView& app, int entry) {
  if (entry < 0 || entry == app.selected) return;
  app.selected = entry;
}

// The geometry and the window are the viewer's; the menu only draws.
std::vector<std::string> command_of(const menu::Entry& e) {
  switch (e.kind) {
    case menu::Kind::Program: return {"run", e.name};
    case menu::Kind::Show: return {"show"};
    case menu::Kind::Gallery: return {"gallery"};
    case menu::Kind::Data: return {"data"};
  }
  return {};
}

}  // namespace

// The pane covers the columns beside the selected tile: two of them beside
// the first or the last column, the last one beside the middle.
menu::Rect MenuView::detail_pane() const {
  menu::Rect pane = layout.detail;
  const int col = selected < menu.programs ? selected % menu::kColumns : 0;
  if (col == menu::kColumns - 1) pane.x = layout.tiles[0].x;
  if (col > 0 && col < menu::kColumns - 1) pane = {layout.tiles[menu::kColumns - 1].x, pane.y, layout.tiles[0].w, pane.h};
  return pane;
}

bool MenuView::tile_seen(int entry) const {
  if (!detail) return true;
  const menu::Rect p = detail_pane(), &t = layout.tiles[entry];
  const bool apart = t.x + t.w <= p.x || p.x + p.w <= t.x || t.y + t.h <= p.y || p.y + p.h <= t.y;
  return apart;
}

std::string MenuView::title() const { return "vgafx menu: " + menu.entries[selected].name; }

void MenuView::hold_hover() { hover_from = SDL_GetTicks() + 400; }

bool MenuView::load(const std::string& menu_root, std::string* error) {
  root = menu_root;
  auto m = menu::load_menu(root + "/programs.tsv", error);
  if (!m) return false;
  menu = std::move(*m);
  layout = menu::layout(menu);
  for (int i = 0; i < menu.programs; ++i)
    still_pictures.push_back(read_still(root + "/docs/stills/" + menu.entries[i].name + ".png"));
  live_tiles.resize(static_cast<size_t>(menu.programs));
  if (!TTF_WasInit() && TTF_Init() != 0) {
    *error = std::string("cannot start the font library: ") + TTF_GetError();
    return false;
  }
  regular = TTF_OpenFont(kFontRegular, 15);
  small = TTF_OpenFont(kFontRegular, 11);
  bold = TTF_OpenFont(kFontBold, 16);
  big = TTF_OpenFont(kFontBold, 24);
  if (!regular || !small || !bold || !big) {
    *error = std::string("cannot open the DejaVu fonts (fonts-dejavu-core): ") + TTF_GetError();
    return false;
  }
  scene = new Scene;
  scene->picture = SDL_CreateRGBSurfaceWithFormat(0, menu::kWidth, menu::kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (scene->picture) scene->renderer = SDL_CreateSoftwareRenderer(scene->picture);
  if (!scene->renderer) {
    *error = std::string("cannot draw the menu: ") + SDL_GetError();
    return false;
  }
  build_scene(*this);
  hold_hover();
  return true;
}

MenuView::~MenuView() {
  for (LiveTile& t : live_tiles)
    if (t.texture) SDL_DestroyTexture(t.texture);
  if (scene) {
    free_scene(*scene);
    delete scene;
  }
  for (SDL_Surface* s : still_pictures)
    if (s) SDL_FreeSurface(s);
  for (TTF_Font* f : {regular, small, bold, big})
    if (f) TTF_CloseFont(f);
}

void MenuView::show_live(int entry, const host::Display& d) {
  if (d.kind == host::DisplayKind::Text) return;
  const int w = d.kind == host::DisplayKind::LineGraphics ? 640 : 320;
  const int h = d.kind == host::DisplayKind::LineGraphics ? 480 : 200;
  LiveTile& t = live_tiles[entry];
  if (!t.texture || t.w != w || t.h != h) {
    if (t.texture) SDL_DestroyTexture(t.texture);
    t.texture = SDL_CreateTexture(scene->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    t.w = w;
    t.h = h;
    t.pixels.resize(static_cast<size_t>(w) * h);
  }
  if (!t.texture) return;
  host::display_to_argb(d, t.pixels.data());
  SDL_UpdateTexture(t.texture, nullptr, t.pixels.data(), w * 4);
  t.on = true;
}

void MenuView::stop_live(int entry) { live_tiles[entry].on = false; }

void MenuView::show() {
  draw(*this);
  host::sdl_window_show_picture(static_cast<const uint32_t*>(scene->picture->pixels), menu::kWidth, menu::kHeight);
}

MenuView::Ask MenuView::handle(const SDL_Event& ev, const host::PictureRect& where) {
  // The menu's coordinates of a point of the window.
  auto to_menu = [&](int x, int y, int* mx, int* my) {
    if (where.w <= 0 || where.h <= 0) return false;
    *mx = static_cast<int>(static_cast<long long>(x - where.left) * menu::kWidth / where.w);
    *my = static_cast<int>(static_cast<long long>(y - where.top) * menu::kHeight / where.h);
    return true;
  };
  const int before = selected;
  const bool detail_before = detail;
  switch (ev.type) {
    case SDL_KEYDOWN: {
      const SDL_Keycode k = ev.key.keysym.sym;
      // A key still held from the program that just ended repeats into the
      // menu: a repeat neither quits nor starts anything.
      if (ev.key.repeat && k != SDLK_LEFT && k != SDLK_RIGHT && k != SDLK_UP && k != SDLK_DOWN) return Ask::Nothing;
      if (k == SDLK_ESCAPE) return Ask::Quit;
      const menu::Entry& e = menu.entries[selected];
      const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
      if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && !alt) {
        command_ = command_of(e);
        return Ask::Start;
      }
      // D never replaces a file: one key must not undo a user's conversion.
      if (k == SDLK_d && has_generated_data(*this, e)) {
        command_ = {"data", "--programs", e.name};
        return Ask::Start;
      }
      if (k == SDLK_TAB) detail = !detail;
      if (k == SDLK_LEFT) select(*this, menu::move(menu, selected, menu::Step::Left));
      if (k == SDLK_RIGHT) select(*this, menu::move(menu, selected, menu::Step::Right));
      if (k == SDLK_UP) select(*this, menu::move(menu, selected, menu::Step::Up));
      if (k == SDLK_DOWN) select(*this, menu::move(menu, selected, menu::Step::Down));
      break;
    }
    case SDL_MOUSEMOTION: {
      int mx, my;
      if (SDL_TICKS_PASSED(ev.motion.timestamp, hover_from) && to_menu(ev.motion.x, ev.motion.y, &mx, &my))
        select(*this, menu::entry_at(layout, mx, my));
      break;
    }
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_MOVED ||
          ev.window.event == SDL_WINDOWEVENT_ENTER)
        hold_hover();
      break;
    case SDL_MOUSEBUTTONUP: {
      int mx, my;
      if (ev.button.button != SDL_BUTTON_LEFT || !to_menu(ev.button.x, ev.button.y, &mx, &my)) break;
      const int hit = menu::entry_at(layout, mx, my);
      if (hit < 0) break;
      select(*this, hit);
      command_ = command_of(menu.entries[hit]);
      return Ask::Start;
    }
    default: break;
  }
  return selected != before || detail != detail_before ? Ask::Redraw : Ask::Nothing;
}

}  // namespace viewer

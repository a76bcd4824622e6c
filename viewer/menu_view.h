// menu_view.h - the collection's menu, drawn in the viewer's window.
//
//   viewer::MenuView menu;
//   if (!menu.load(root, &why)) ...           // the manifest, stills and fonts
//   menu.show();                              // draws it into the window
//   switch (menu.handle(event, host::sdl_window_picture())) { ... }
//   std::vector<std::string> words = menu.command();  // {"run", "volblob"}, {"show"}, ...
//
// What a pick means is the entry point's command for it, as typed in the
// terminal (./vgafx run NAME, show, gallery, data, and D's data --programs
// NAME); the viewer carries it out.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "display.h"
#include "menu_model.h"
#include "overlay.h"

namespace viewer {

struct MenuText {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

struct MenuView {
  MenuView() = default;
  MenuView(const MenuView&) = delete;
  MenuView& operator=(const MenuView&) = delete;
  ~MenuView();

  bool load(const std::string& root, std::string* why);
  // Draws the menu and hands the picture to the window.
  void show();
  enum class Ask { Nothing, Quit, Start, Redraw };
  // An event while the menu is up (mouse positions are mapped through where
  // the window drew the picture). Start: command() says what to run.
  Ask handle(const SDL_Event& e, const host::PictureRect& where);
  std::vector<std::string> command() const { return command_; }
  std::string title() const;      // "vgafx menu: volblob"
  std::string data_root() const;  // where the data folders are: ROOT/data, or VGAFX_DATA
  // A key held from the program that just ended must not act in the menu.
  void hold_hover();
  // The tile of entry plays its program: d is its latest frame, uploaded
  // into the tile's own texture. stop_live gives the tile its still again.
  void show_live(int entry, const host::Display& d);
  void stop_live(int entry);
  bool live(int entry) const { return live_tiles[entry].on; }
  // Whether the tile of entry is seen: not under the detail pane.
  bool tile_seen(int entry) const;
  // Where the detail pane is drawn while it is open.
  menu::Rect detail_pane() const;

  std::string root;
  menu::Menu menu;
  menu::Layout layout;
  int selected = 0;
  bool detail = false;
  Uint32 hover_from = 0;  // hover selects from this time on (SDL_GetTicks)
  std::vector<SDL_Surface*> still_pictures;
  TTF_Font* regular = nullptr;
  TTF_Font* small = nullptr;
  TTF_Font* bold = nullptr;
  TTF_Font* big = nullptr;
  struct Scene;
  Scene* scene = nullptr;
  std::vector<std::string> command_;
  // A program tile's latest frame while it plays (made at the first frame
  // and when the picture's size changes, never per frame).
  struct LiveTile {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    bool on = false;
  };
  std::vector<LiveTile> live_tiles;  // one a program
};

}  // namespace viewer

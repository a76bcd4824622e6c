// tile_wall.h - the menu's live tiles: every program tile that is seen plays
// its program, each in an engine process of its own, drawn into its tile.
//
//   viewer::TileWall wall(menu, wake);
//   if (wall.update(focused && visible)) menu.show();  // in the menu's loop
//   host::sdl_window_wait_events(wall.wait_ms());
//   auto engine = wall.take(menu.selected);   // Enter: the tile's engine, enlarged
//   wall.hold_all();                          // while a pick runs
//
// The previews are quiet (what they print is dropped), get no keys and keep
// no timeline (VGAFX_TIMELINE=0) and no frames for Ctrl+R
// (VGAFX_INSTANT_REPLAY=0, until one is enlarged); they start one at a time, the selected
// tile first, a quarter of a second apart, so that a slow starter does not
// hold the others up. Each tile takes its engine's newest frame at most 25
// times a second, and only a tile with a new frame is uploaded. A tile under
// the detail pane, or every tile while the menu is not seen or not focused,
// is held: its engine is paused (the pause message, as the P key) and
// nothing is uploaded; it goes on from where it stood when it is seen
// again. A tile whose data folder is missing (or, for a program with a data
// generator, empty) keeps its still until the menu comes back from a pick
// (which may have written it); a preview that ends by itself gives its tile
// the still again, with no second try.
//
// VGAFX_MENU_TILES=FILE: once a second while the menu is up, and when a pick
// holds the tiles, a line of what each tile did since the last one,
// "NS tiles NAME:STATE:UPLOADS:PID ..." (STATE waiting, playing, held or
// still; PID - when no engine runs), for the tests and for measuring.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "display.h"
#include "engine_process.h"
#include "menu_view.h"

namespace viewer {

class TileWall {
 public:
  TileWall(MenuView& menu, std::function<void()> wake);
  ~TileWall();
  TileWall(const TileWall&) = delete;
  TileWall& operator=(const TileWall&) = delete;

  // Starts, holds, resumes and follows the previews; menu_seen: the window
  // is shown and has the focus. True when the menu is to be drawn again.
  bool update(bool menu_seen);
  // How long the menu's loop may wait for events before the next update.
  int wait_ms() const;
  // The entry's engine, playing, handed over with its frames waking the
  // window (nullptr when it has none); its tile plays again, from a new
  // start, when the menu comes back.
  std::unique_ptr<EngineProcess> take(int entry);
  // A pick runs: every engine is held until the menu is seen again, and
  // tiles without data get another look then.
  void hold_all();
  // Ends every preview.
  void stop_all();

 private:
  enum class State { Waiting, Playing, Still };
  struct Tile {
    State state = State::Waiting;
    std::unique_ptr<EngineProcess> engine;
    std::shared_ptr<std::atomic<bool>> wakes;  // the engine's frames wake the window (once enlarged)
    bool held = false;                         // paused by the wall
    bool no_data = false;                      // its still stays until the menu comes back from a pick
      int uploads = 0;  // since the last log line
  };

  bool follow(int entry, bool seen);
  void start(int entry, long long now);
  void hold(Tile& t, bool held);
  void log(long long now);

  MenuView& menu_;
  std::function<void()> wake_;
  std::vector<Tile> tiles_;
  long long next_tick_ = 0, next_start_ = 0, next_log_ = 0;
  bool active_ = false;  // an engine plays or a tile is to start: the next tick matters
  std::unique_ptr<host::Display> frame_ = std::make_unique<host::Display>();
  Figures figures_;
  std::FILE* log_ = nullptr;
};

}  // namespace viewer

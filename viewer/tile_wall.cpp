// tile_wall.cpp - the menu's live tiles (tile_wall.h).
#include "tile_wall.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace viewer {

namespace {

constexpr long long kTickNs = 40000000LL;       // each tile at most 25 times a second
constexpr long long kStaggerNs = 250000000LL;   // between two engines' starts
constexpr long long kLogEveryNs = 1000000000LL;

long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

TileWall::TileWall(MenuView& menu, std::function<void()> wake)
    : menu_(menu), wake_(std::move(wake)), tiles_(static_cast<size_t>(menu.menu.programs)) {
  const char* path = std::getenv("VGAFX_MENU_TILES");
  if (path && *path) log_ = std::fopen(path, "a");
}

TileWall::~TileWall() {
  stop_all();
  if (log_) std::fclose(log_);
}

bool TileWall::update(bool menu_seen) {
  const long long now = monotonic_ns();
  if (now < next_tick_) return false;
  next_tick_ = now + kTickNs;
  bool redraw = false;
  active_ = false;
  for (size_t i = 0; i < tiles_.size(); ++i)
    redraw |= follow(static_cast<int>(i), menu_seen && menu_.tile_seen(static_cast<int>(i)));
  if (menu_seen) {
    // One start at a time, the selected tile first.
    const int count = static_cast<int>(tiles_.size());
    for (int k = -1; k < count; ++k) {
      const int i = k < 0 ? menu_.selected : k;
      if (i >= count || tiles_[i].state != State::Waiting || tiles_[i].no_data || !menu_.tile_seen(i)) continue;
      active_ = true;
      if (now >= next_start_) start(i, now);
      break;
    }
  }
  if (log_ && now >= next_log_) log(now);
  return redraw;
}

// Follows one tile's engine: its end, its hold, its newest frame.
bool TileWall::follow(int entry, bool seen) {
  Tile& t = tiles_[entry];
  if (!t.engine) return false;
  Ending end;
  if (t.engine->ended(&end)) {  // it ended by itself: the still again, and no second try
    t.engine.reset();
    t.state = State::Still;
    t.held = false;
    const bool was_live = menu_.live(entry);
    menu_.stop_live(entry);
    return was_live;
  }
  hold(t, !seen);
  if (!seen) return false;
  active_ = true;
  if (!t.engine->take_frame(frame_.get(), &figures_) || frame_->kind == host::DisplayKind::Text) return false;
  menu_.show_live(entry, *frame_);
  ++t.uploads;
  return true;
}

void TileWall::start(int entry, long long now) {
  Tile& t = tiles_[entry];
  const std::string& name = menu_.menu.entries[entry].name;
  const std::string folder = menu_.data_root() + "/" + name;
  const bool generated = access((menu_.root + "/tools/datagen/" + name + ".cpp").c_str(), F_OK) == 0;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec) || (generated && std::filesystem::is_empty(folder, ec))) {
    t.no_data = true;  // its data folder is made when it is picked, not for a preview
    return;
  }
  next_start_ = now + kStaggerNs;
  // Its frames wake the window only once it is enlarged: the wall looks at
  // the previews at its own pace.
  auto wakes = std::make_shared<std::atomic<bool>>(false);
  auto engine = std::make_unique<EngineProcess>([wakes, wake = wake_] {
    if (*wakes) wake();
  });
  std::string why;
  const EngineProcess::Launch launch{menu_.root + "/build/bin/" + name, {}, folder, {"VGAFX_TIMELINE=0", "VGAFX_INSTANT_REPLAY=0"}, true};
  if (!engine->start(launch, &why)) {
    t.state = State::Still;
    return;
  }
  t.engine = std::move(engine);
  t.wakes = std::move(wakes);
  t.state = State::Playing;
  t.held = false;
}

void TileWall::hold(Tile& t, bool held) {
  if (t.held == held || !t.engine) return;
  t.engine->send(host::EngineMessage::kPause);  // pause and resume are one message, as one key
  t.held = held;
}

std::unique_ptr<EngineProcess> TileWall::take(int entry) {
  if (entry < 0 || entry >= static_cast<int>(tiles_.size()) || !tiles_[entry].engine) return nullptr;
  Tile& t = tiles_[entry];
  hold(t, false);
  t.engine->send(host::EngineMessage::kInstantReplayOn);  // Ctrl+R saves from the enlargement on
  *t.wakes = true;
  std::unique_ptr<EngineProcess> engine = std::move(t.engine);
  t.state = State::Waiting;
  menu_.stop_live(entry);
  return engine;
}

void TileWall::hold_all() {
  for (Tile& t : tiles_) {
    hold(t, true);
    t.no_data = false;
  }
  if (log_) log(monotonic_ns());
}

void TileWall::stop_all() {
  for (size_t i = 0; i < tiles_.size(); ++i) {
    tiles_[i].engine.reset();
    tiles_[i].held = false;
    menu_.stop_live(static_cast<int>(i));
  }
}

int TileWall::wait_ms() const {
  if (!active_) return 250;
  const long long left = next_tick_ - monotonic_ns();
  return left <= 0 ? 1 : static_cast<int>((left + 999999) / 1000000);
}

void TileWall::log(long long now) {
  next_log_ = now + kLogEveryNs;
  std::fprintf(log_, "%lld tiles", now);
  for (size_t i = 0; i < tiles_.size(); ++i) {
    Tile& t = tiles_[i];
    const char* state = t.engine ? (t.held ? "held" : "playing") : t.state == State::Still ? "still" : "waiting";
    std::fprintf(log_, " %s:%s:%d:", menu_.menu.entries[i].name.c_str(), state, t.uploads);
    if (t.engine) std::fprintf(log_, "%d", static_cast<int>(t.engine->pid()));
    else std::fputc('-', log_);
    t.uploads = 0;
  }
  std::fputc('\n', log_);
  std::fflush(log_);
}

}  // namespace viewer

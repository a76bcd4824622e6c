// tile_wall.cpp - the menu's live tiles (tile_wall.h).
#include "tile_wall.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_folder.h"

extern char** environ;

namespace viewer {

namespace {

constexpr long long kTickNs = 40000000LL;      // each tile at most 25 times a second
constexpr long long kStaggerNs = 250000000LL;  // between two engines' starts
constexpr long long kLogEveryNs = 1000000000LL;

long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The settings of a run the user started that a preview must not take: what
// it would write (nine previews writing one file) or what it would play.
constexpr const char* kRunSettings[] = {
    "VGAFX_CAPTURE",  "VGAFX_CAPTURE_VIEW", "VGAFX_RECORD",       "VGAFX_SESSION",      "VGAFX_SESSION_COPY",
    "VGAFX_REPLAY",   "VGAFX_KEYS",         "VGAFX_KEYS_LEFT",    "VGAFX_FRAMES",       "VGAFX_FRAME_RANGE",
    "VGAFX_CONTINUE", "VGAFX_WINDOW_OUT",   "VGAFX_SHOW_CONTROL", "VGAFX_SHOW_SECONDS", "VGAFX_SHOW_STATUS"};

bool run_settings_given() {
  for (const char* name : kRunSettings)
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

// Runs a data generator with nothing of it seen (a preview is quiet); its
// exit status, as data_folder::write wants it.
int run_unseen(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawn(&child, exe.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (failed) return 127;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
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
      if (i >= count || tiles_[i].state != State::Waiting || !menu_.tile_seen(i)) continue;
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
  const std::string folder = menu_.data_root() + "/" + name, bin = menu_.root + "/build/bin";
  if (t.writing.valid()) {  // its data folder is being written: the preview starts once it is
    if (t.writing.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    if (!t.writing.get()) {
      t.state = State::Still;
      return;
    }
  } else if (data_folder::needs_data(folder)) {
    // A missing data folder is written as a pick would write it (the
    // generators take a second at most), beside the menu, unseen.
    next_start_ = now + kStaggerNs;
    t.writing = std::async(std::launch::async,
                           [bin, name, folder] { return data_folder::write(bin, name, folder, false, run_unseen); });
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
  EngineProcess::Launch launch{bin + "/" + name, {}, folder, {"VGAFX_TIMELINE=later"}, true};
  for (const char* setting : kRunSettings) launch.env.push_back(setting);  // unset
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
  // A run the user gave settings for (a recording, a session, a replay...)
  // starts afresh with them; the preview ran without.
  if (run_settings_given()) return nullptr;
  Tile& t = tiles_[entry];
  hold(t, false);
  t.engine->send(host::EngineMessage::kTimelineBegin);  // the timeline keeps its frames from here
  *t.wakes = true;
  std::unique_ptr<EngineProcess> engine = std::move(t.engine);
  t.state = State::Waiting;
  menu_.stop_live(entry);
  return engine;
}

void TileWall::hold_all() {
  for (Tile& t : tiles_) {
    hold(t, true);
  }
  if (log_) log(monotonic_ns());
}

void TileWall::stop_all() {
  for (size_t i = 0; i < tiles_.size(); ++i) {
    if (tiles_[i].writing.valid()) tiles_[i].writing.wait();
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

// watch.h - edit and continue: the viewer watches the sources of the program
// it shows, rebuilds it when one changes and goes on with the new build at
// the frame that was shown.
//
//   viewer::EditAndContinue watch(launch, "/src/build", wake);
//   if (!watch.start(&why)) ...                    // the folders, the watches
//   engine.start(watch.launch(), &why);            // the first engine
//   each turn of the viewer's loop:
//     if (auto next = watch.update(*engine, paused)) { watch.retire(std::move(engine)); engine = std::move(next); }
//     if (watch.take_notice_changed()) ...show watch.notice() over the picture...
//
// The folders watched are those of every source file and header the build's
// target is made of (the program's own folder, the host's, the file code's),
// as Ninja knows them. A change (after a quarter of a second without
// another) runs `cmake --build BUILD --target NAME`. A build that fails puts
// its first error line over the picture and the old build runs on. One that
// succeeds: the engine shown is held at its next frame boundary and writes
// its session so far (VGAFX_SESSION_COPY); the new build replays it unseen
// and fast (VGAFX_REPLAY, VGAFX_CONTINUE) and, at the frame the copy ends
// at, takes the old one's place, paused if it was. A new build that prints
// other text than the old one did up to there, or ends before it, is said in
// one line and started again from its beginning instead.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace viewer {

// The source folders of a build target: the folders of its sources and of
// the headers they included (Ninja's record of the last build), inside the
// source tree of the build folder. False with why when the folder was not
// made with Ninja or the target is not known there.
bool target_source_folders(const std::string& build_dir, const std::string& target,
                           std::vector<std::string>* folders, std::string* why);

// The line of a build's output that says what went wrong first: the
// compiler's first error, else CMake's or the build tool's, else the last
// line; the source tree's path (root) is left out of it.
std::string first_error_line(const std::string& output, const std::string& root);

// Changes to the files of a set of folders (inotify); editors' swap and
// backup files and hidden files do not count.
class SourceWatch {
 public:
  SourceWatch() = default;
  ~SourceWatch();
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;
  // Watches these folders (and only these, from now on).
  bool watch(const std::vector<std::string>& folders, std::string* why);
  // True when a file changed since the last call; never blocks.
  bool changed();

 private:
  int fd_ = -1;
  std::vector<int> watches_;
};

// A command run to its end on a thread of its own, its output (standard
// output and error together) kept.
class Command {
 public:
  explicit Command(std::function<void()> done) : done_(std::move(done)) {}
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  bool start(const std::vector<std::string>& argv, std::string* why);
  bool running();
  // Once it has ended: its exit status (128 + N after signal N) and output.
  int status() const { return status_; }
  const std::string& output() const { return output_; }

 private:
  std::function<void()> done_;
  pid_t pid_ = -1;
  std::thread thread_;
  std::mutex lock_;
  bool ended_ = true;
  int status_ = 0;
  std::string output_;
};

class EditAndContinue {
 public:
  EditAndContinue(EngineProcess::Launch program, std::string build_dir, std::function<void()> wake);
  ~EditAndContinue();
  EditAndContinue(const EditAndContinue&) = delete;
  EditAndContinue& operator=(const EditAndContinue&) = delete;

  bool start(std::string* why);
  // The launch of an engine that starts from the beginning: the program's,
  // with its session written where a copy can be asked for.
  EngineProcess::Launch launch() const;
  // Follows the sources, the build and a continuation; returns the engine
  // that takes the place of the one shown, when there is one.
  std::unique_ptr<EngineProcess> update(EngineProcess& shown, bool paused);
  // An engine replaced: ended (its recordings finished) without a word.
  void retire(std::unique_ptr<EngineProcess> engine);

  const std::string& notice() const { return notice_; }
  // The engine update() returned last starts from the beginning (the text
  // screen so far is the old run's); true once.
  bool take_started_over();
  bool take_notice_changed();

 private:
  enum class Stage { Watching, Settling, Building, Copying, Replaying };
  void begin_build();
  void build_ended(EngineProcess& shown, bool paused);
  std::unique_ptr<EngineProcess> follow_replay(EngineProcess& shown);
  std::unique_ptr<EngineProcess> start_over(EngineProcess& shown, const std::string& why);
  void resume(EngineProcess& shown);
  // A line on stderr and over the picture; only over the picture.
  void say(const std::string& line, bool until_next_build);
  void show(const std::string& line, bool until_next_build);
  void refresh_folders();

  EngineProcess::Launch program_;
  std::string build_dir_, target_, source_root_, work_dir_;
  std::function<void()> wake_;
  SourceWatch sources_;
  Command build_;
  Stage stage_ = Stage::Watching;
  long long last_change_ns_ = 0;
  long long built_before_ = 0;  // the program file's time before the build
  bool changed_while_busy_ = false;
  bool held_by_us_ = false;  // the engine shown was paused for the copy
  bool was_paused_ = false;  // by the user, when the copy was asked for
  long cut_ = 0;
  EngineProcess::Printed printed_at_cut_;
  std::unique_ptr<EngineProcess> next_;
  std::vector<std::unique_ptr<EngineProcess>> retired_;
  std::string notice_;
  bool notice_changed_ = false;
  bool started_over_ = false;
  long long notice_until_ns_ = 0;  // 0: until the next build succeeds
};

}  // namespace viewer

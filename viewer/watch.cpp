// watch.cpp - edit and continue (watch.h).
#include "watch.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace viewer {

namespace {

// Keeps a running program in step with its sources: when a watched file changes, the target is
// rebuilt and a new process takes over at the frame the old one had reached. The folders to watch
// come from Ninja's own records, and inotify reports changes in them. EditAndContinue::update() is
// the driver, called again and again, and moves through the stages Watching, Settling, Building,
// Copying and Replaying without waiting for a process. The build runs on a Command's thread, which
// hands over its output and status under a lock. start() has to succeed first, since it makes the
// folder that holds the session files.
constexpr long long kNsPerMs = 1000000LL;
constexpr long long kSettleNs = 250 * kNsPerMs;         // a save often comes as several writes
constexpr long long kNoticeNs = 6000 * kNsPerMs;        // a line about a continuation stays this long
constexpr long long kRetiredGraceNs = 2000 * kNsPerMs;  // for a replaced engine to finish its files

// Counts from an arbitrary point and is not moved by setting the wall clock, so only differences
// and deadlines made from it mean anything.
long long monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool ends_with(const std::string& s, const char* ending) {
  size_t n = std::strlen(ending);
  // The size is compared first because s.size() - n is unsigned and would wrap for a string
  // shorter than the ending.
  return s.size() >= n && s.compare(s.size() - n, n, ending) == 0;
}

// Starts argv with its standard output and error on one pipe (*out: its
// reading end); the child's pid, -1 with why.
pid_t spawn_captured(const std::vector<std::string>& argv, int* out, std::string* why) {
  int p[2];
  // Close-on-exec keeps both ends out of programs started elsewhere in the process. A stray copy
  // of the writing end would keep collect() from ever seeing the end of the pipe. The copies dup2
  // makes in the child do not carry the flag.
  if (pipe2(p, O_CLOEXEC) != 0) {
    *why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    *why = std::string("cannot start a process: ") + std::strerror(errno);
    close(p[0]);
    close(p[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(p[1], STDOUT_FILENO);
    dup2(p[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);  // a build asks the terminal nothing
    execvp(args[0], args.data());
    // Reached only when execvp fails. Standard error is already the pipe, so this text arrives in
    // the captured output. _exit then leaves without running the parent's exit handlers or
    // flushing its copied stdio buffers.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // The parent has to give up its own writing end, or the read in collect() would wait forever
  // after the child is gone.
  close(p[1]);
  *out = p[0];
  return pid;
}

// Reads the pipe to its end and waits for the child: its exit status.
int collect(pid_t pid, int fd, std::string* output) {
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
  // waiting first could hang both. The end comes only when every process holding the writing end
  // has closed it, including any the child started.
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives 128 plus its number, so SIGTERM (15) gives 143 and cannot pass
  // for success.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Returns -1 with why filled when nothing could be started, otherwise the child's status. A
// program that ran and failed leaves why untouched and explains itself in output.
int run_captured(const std::vector<std::string>& argv, std::string* output, std::string* why) {
  int fd = -1;
  pid_t pid = spawn_captured(argv, &fd, why);
  if (pid < 0) return -1;
  return collect(pid, fd, output);
}

// A value of the build folder's CMake cache ("" when it has none).
std::string cache_value(const std::string& build_dir, const std::string& key) {
  std::ifstream cache(build_dir + "/CMakeCache.txt");
  std::string line;
  while (std::getline(cache, line)) {
    // The colon makes the key match whole, not as the start of a longer one. An entry reads
    // KEY:TYPE=VALUE, so "CMAKE_HOME_DIRECTORY:INTERNAL=/src/app" gives "/src/app"; cutting at the
    // first '=' keeps any later ones in the value.
    if (!starts_with(line, key + ":")) continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos) return line.substr(eq + 1);
  }
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Files an editor or a tool writes beside a source that are no part of it.
// When the file was last written (ns), 0 when it cannot be read.
long long modified_ns(const std::string& path) {
  // Serves as a stamp to compare for equality: begin_build() takes one before the build and
  // build_ended() another after it.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

bool is_scratch(const char* name) {
  const std::string n = name;
  return n.empty() || n[0] == '.' || n[0] == '#' || ends_with(n, "~") || ends_with(n, ".swp") || ends_with(n, ".swx") ||
         ends_with(n, ".swo") || n == "4913";
}

}  // namespace

// Asks Ninja twice: "inputs" lists what the target is built from, and "deps" adds the headers
// recorded when each object was compiled. The files are then reduced to a sorted list of distinct
// folders inside the source tree. The reason for a failed query is written only if why comes in
// empty, so callers pass an empty string.
bool target_source_folders(const std::string& build_dir, const std::string& target, std::vector<std::string>* folders,
                           std::string* why) {
  if (access((build_dir + "/build.ninja").c_str(), F_OK) != 0) {
    *why = "the build folder " + build_dir + " was not made with Ninja (watching needs its record of the sources)";
    return false;
  }
  const std::string root = cache_value(build_dir, "CMAKE_HOME_DIRECTORY");
  std::string ninja = cache_value(build_dir, "CMAKE_MAKE_PROGRAM");
  if (ninja.empty()) ninja = "ninja";
  std::string inputs;
  if (run_captured({ninja, "-C", build_dir, "-t", "inputs", target}, &inputs, why) != 0) {
    if (why->empty()) *why = "the build folder does not know " + target + ": " + first_error_line(inputs, root);
    return false;
  }
  std::vector<std::string> files, objects;
  // Ninja names files from the build folder; a folder given relative to ours
  // is made absolute first, so that they can be compared with the tree's root.
  std::error_code error;
  const std::string build = std::filesystem::weakly_canonical(std::filesystem::absolute(build_dir), error).string();
  auto absolute = [&](const std::string& path) { return path[0] == '/' ? path : build + "/" + path; };
  for (const std::string& line : lines_of(inputs)) {
    if (line.empty()) continue;
    if (ends_with(line, ".o")) objects.push_back(line);  // as Ninja names it, for the query below
    else files.push_back(absolute(line));
  }
  if (!objects.empty()) {
    // The answer has a heading line for each object and its files below, indented by four spaces,
    // so only indented lines are taken. If this query fails, the folders found through "inputs"
    // still serve.
    std::vector<std::string> argv{ninja, "-C", build_dir, "-t", "deps"};
    argv.insert(argv.end(), objects.begin(), objects.end());
    std::string deps, ignored;
    if (run_captured(argv, &deps, &ignored) == 0)
      for (const std::string& line : lines_of(deps))
        if (starts_with(line, "    ")) files.push_back(absolute(line.substr(4)));
  }
  folders->clear();
  for (const std::string& file : files) {
    // Normalizing folds the ".." that Ninja's relative names bring: with the build in /p/build,
    // "../src/a.cpp" becomes /p/src. The slashes added in the test below keep /p/src2 from
    // counting as part of /p/src.
    std::string folder = std::filesystem::path(file).lexically_normal().parent_path().string();
    // The source tree's own folders; what the build folder generates is not edited.
    if (root.empty() || !starts_with(folder + "/", root + "/") || starts_with(folder + "/", build + "/")) continue;
    folders->push_back(folder);
  }
  // unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(folders->begin(), folders->end());
  folders->erase(std::unique(folders->begin(), folders->end()), folders->end());
  if (folders->empty()) {
    *why = "the build folder names no source of " + target;
    return false;
  }
  return true;
}

// The marks are tried in order over the whole output, so a ": error:" line near the end wins over
// an earlier "FAILED:". With no mark found, the last line that is not empty is used, and "" when
// there is none.
std::string first_error_line(const std::string& output, const std::string& root) {
  const std::vector<std::string> lines = lines_of(output);
  // The tree's path is left out, and the compiler's curly quotes become
  // plain ones, which the window's font has.
  auto shorter = [&](std::string line) {
    // Every occurrence goes: with root /src/app, "/src/app/ui/a.cpp:3: error:" becomes
    // "ui/a.cpp:3: error:". Without the test for an empty root, the search would be for "/" and
    // strip every slash.
    for (size_t at; !root.empty() && (at = line.find(root + "/")) != std::string::npos;)
      line.erase(at, root.size() + 1);
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
      // Each curly quote is three bytes in UTF-8; the loop's own step and the extra two pass over
      // all of them.
      bool quote = line.compare(i, 3, "\xE2\x80\x98") == 0 || line.compare(i, 3, "\xE2\x80\x99") == 0;
      plain += quote ? '\'' : line[i];
      if (quote) i += 2;
    }
    return plain;
  };
  for (const char* mark : {": error:", ": fatal error:", "CMake Error", "Error:", "FAILED:"})
    for (const std::string& line : lines)
      if (line.find(mark) != std::string::npos) return shorter(line);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty()) return shorter(*it);
  return "";
}

// --- the sources ------------------------------------------------------------------

SourceWatch::~SourceWatch() {
  if (fd_ >= 0) close(fd_);
}

// May be called again with a new list: the descriptor is kept and the old watches are replaced. A
// folder that cannot be watched stops the call, with the folders before it already watched.
bool SourceWatch::watch(const std::vector<std::string>& folders, std::string* why) {
  if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    *why = std::string("cannot watch the sources: ") + std::strerror(errno);
    return false;
  }
  for (int w : watches_) inotify_rm_watch(fd_, w);
  watches_.clear();
  for (const std::string& folder : folders) {
    // Covers both ways of saving, writing the file in place and moving a finished copy over it.
    // inotify does not descend into subfolders, so each folder needs its own watch.
    int w = inotify_add_watch(fd_, folder.c_str(),
                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR);
    if (w < 0) {
      *why = "cannot watch " + folder + ": " + std::strerror(errno);
      return false;
    }
    watches_.push_back(w);
  }
  return true;
}

// Empties the queue, so each change is reported by one call only. The descriptor is non-blocking,
// which is what ends the loop once nothing is left to read.
bool SourceWatch::changed() {
  if (fd_ < 0) return false;
  bool any = false;
  // Aligned for the cast below and large enough for at least 16 events with the longest names; a
  // read fails if the buffer cannot hold the next event.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events without a name concern the watched folder itself. Removing a watch queues one of
      // these, so replacing the watches in watch() does not look like an edit.
      if (e->len > 0 && !(e->mask & IN_ISDIR) && !is_scratch(e->name)) any = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return any;
}

// --- a command ----------------------------------------------------------------------

Command::~Command() {
  if (pid_ > 0 && running()) kill(pid_, SIGTERM);
  // The thread uses this object's members, so it has to finish before they go; destroying a
  // joinable std::thread would also end the program.
  if (thread_.joinable()) thread_.join();
}

// One run at a time: a start during a run blocks until that run has ended. The state is reset
// before the new thread exists, so no lock is needed here. When the process cannot be started, the
// previous run's output and status stay.
bool Command::start(const std::vector<std::string>& argv, std::string* why) {
  if (thread_.joinable()) thread_.join();
  int fd = -1;
  pid_t pid = spawn_captured(argv, &fd, why);
  if (pid < 0) return false;
  pid_ = pid;
  ended_ = false;
  output_.clear();
  thread_ = std::thread([this, pid, fd] {
    // Collected into a local without the lock, so running() never waits for a whole build. Output,
    // status and the ended flag are then set together, and done_ is called on this thread after
    // the lock is released, so it may ask running() itself.
    std::string output;
    int status = collect(pid, fd, &output);
    {
      std::lock_guard<std::mutex> hold(lock_);
      output_ = std::move(output);
      status_ = status;
      ended_ = true;
    }
    done_();
  });
  return true;
}

bool Command::running() {
  std::lock_guard<std::mutex> hold(lock_);
  return !ended_;
}

// --- edit and continue ----------------------------------------------------------------

EditAndContinue::EditAndContinue(EngineProcess::Launch program, std::string build_dir, std::function<void()> wake)
    : program_(std::move(program)), build_dir_(std::move(build_dir)), wake_(std::move(wake)), build_(wake_) {
  // The target to build is taken to have the program's file name: /p/build/demo gives "demo".
  target_ = std::filesystem::path(program_.program).filename().string();
}

EditAndContinue::~EditAndContinue() {
  next_.reset();
  // One deadline shared by all retired engines, so three slow ones cost two seconds together, not
  // six. The work folder is removed only afterwards, as the session files are in it.
  const long long until = monotonic_ns() + kRetiredGraceNs;
  for (auto& engine : retired_) {
    Ending end;
    while (!engine->ended(&end) && monotonic_ns() < until) usleep(10000);
  }
  retired_.clear();
  if (!work_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_, ignored);
  }
}

// Has to succeed before launch() is used, because work_dir_ is set here, as the last step that can
// fail.
bool EditAndContinue::start(std::string* why) {
  std::vector<std::string> folders;
  if (!target_source_folders(build_dir_, target_, &folders, why)) return false;
  source_root_ = cache_value(build_dir_, "CMAKE_HOME_DIRECTORY");
  if (!sources_.watch(folders, why)) return false;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vgafx-watch-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) {
    *why = std::string("cannot make a folder for the sessions: ") + std::strerror(errno);
    return false;
  }
  work_dir_ = pattern;
  std::fprintf(stderr, "vgafx: watching %zu folders of %s's sources; a change rebuilds it\n", folders.size(),
               target_.c_str());
  return true;
}

EngineProcess::Launch EditAndContinue::launch() const {
  EngineProcess::Launch l = program_;
  // A session the user asked for is the one written; else one of our own.
  const char* asked = std::getenv("VGAFX_SESSION");
  if (!asked || !*asked) l.env.push_back("VGAFX_SESSION=" + work_dir_ + "/run.session");
  // shown writes its copy to this path when asked by kSessionCopy, and update() names the same
  // file for the new build to replay.
  l.env.push_back("VGAFX_SESSION_COPY=" + work_dir_ + "/cut.session");
  return l;
}

bool EditAndContinue::take_started_over() {
  bool was = started_over_;
  started_over_ = false;
  return was;
}

// Reading clears the flag, so each change is reported once. A notice that has run out also counts
// as a change, and is noticed only here, so this has to be called regularly; an end time of 0
// means no limit.
bool EditAndContinue::take_notice_changed() {
  if (notice_until_ns_ && monotonic_ns() >= notice_until_ns_) {
    notice_.clear();
    notice_until_ns_ = 0;
    notice_changed_ = true;
  }
  bool changed = notice_changed_;
  notice_changed_ = false;
  return changed;
}

void EditAndContinue::say(const std::string& line, bool until_next_build) {
  std::fprintf(stderr, "vgafx: %s\n", line.c_str());
  show(line, until_next_build);
}

void EditAndContinue::show(const std::string& line, bool until_next_build) {
  notice_ = line;
  notice_until_ns_ = until_next_build ? 0 : monotonic_ns() + kNoticeNs;
  notice_changed_ = true;
}

// Takes ownership but does not wait for the process: update() drops the engine once it has ended,
// and the destructor gives those left a last short wait.
void EditAndContinue::retire(std::unique_ptr<EngineProcess> engine) {
  engine->hush();
  engine->signal(SIGTERM);  // it finishes its recordings and session as it ends
  retired_.push_back(std::move(engine));
}

// When the query fails, the earlier watches stay as they are and nothing is reported.
void EditAndContinue::refresh_folders() {
  std::vector<std::string> folders;
  std::string why;
  if (target_source_folders(build_dir_, target_, &folders, &why)) sources_.watch(folders, &why);
}

void EditAndContinue::begin_build() {
  std::vector<std::string> argv{"cmake", "--build", build_dir_, "--target", target_};
  const std::string cmake = cache_value(build_dir_, "CMAKE_COMMAND");
  if (!cmake.empty()) argv[0] = cmake;
  if (const char* jobs = std::getenv("VGAFX_JOBS"); jobs && *jobs) {
    argv.push_back("--parallel");
    argv.push_back(jobs);
  }
  std::string why;
  // The flag and the program's time are both set before the build starts. A change seen from here
  // on then asks for another build, and a program file written by this one shows as a new time.
  changed_while_busy_ = false;
  built_before_ = modified_ns(program_.program);
  if (!build_.start(argv, &why)) {
    say("cannot rebuild " + target_ + ": " + why, true);
    stage_ = Stage::Watching;
    return;
  }
  std::fprintf(stderr, "vgafx: a source changed; rebuilding %s\n", target_.c_str());
  stage_ = Stage::Building;
}

void EditAndContinue::build_ended(EngineProcess& shown, bool paused) {
  // Set first so that every early return below leaves the stage at Watching; only the path that
  // asks for a session copy moves on.
  stage_ = Stage::Watching;
  if (changed_while_busy_) return;  // built from sources already changed again: once more
  if (build_.status() != 0) {
    std::fputs(build_.output().c_str(), stderr);
    say("build failed: " + first_error_line(build_.output(), source_root_), true);
    return;
  }
  refresh_folders();  // the sources may include other headers now
  // A notice without a time limit is one like "build failed", which this successful build has made
  // out of date.
  if (!notice_.empty() && !notice_until_ns_) show("", true);
  if (modified_ns(program_.program) == built_before_) {
    std::fprintf(stderr, "vgafx: %s is up to date; the program shown goes on\n", target_.c_str());
    return;
  }
  if (!shown.running()) return;
  // Held where it is, so that the new build takes over at the frame shown.
  was_paused_ = paused;
  held_by_us_ = !paused;
  // kPause switches the pause both on and off, as resume() shows, so sending it to a run the user
  // had paused would set it going.
  if (held_by_us_) shown.send(host::EngineMessage::kPause);
  shown.send(host::EngineMessage::kSessionCopy);
  stage_ = Stage::Copying;
}

// Lets the old run go on only if it was held here, so a pause made by the user stays. Clearing the
// flag makes a second call do nothing.
void EditAndContinue::resume(EngineProcess& shown) {
  if (held_by_us_) shown.send(host::EngineMessage::kPause);
  held_by_us_ = false;
}

// Falls back to a plain run of the new build, without the replay settings. If even that cannot
// start, the result is null and the run shown is released to go on; otherwise the new engine is
// returned to take its place.
std::unique_ptr<EngineProcess> EditAndContinue::start_over(EngineProcess& shown, const std::string& why) {
  next_.reset();
  stage_ = Stage::Watching;
  auto fresh = std::make_unique<EngineProcess>(wake_);
  std::string failed;
  if (!fresh->start(launch(), &failed)) {
    say("cannot start the new build of " + target_ + ": " + failed, false);
    resume(shown);
    return nullptr;
  }
  say(target_ + ": the new build does not repeat the run shown (" + why + "); it starts again from frame 1", false);
  held_by_us_ = false;
  started_over_ = true;
  return fresh;
}

// Asked on every update() while the new build replays, and gives null as long as it is under way.
// The new engine is accepted only if it stopped at exactly the cut frame and had printed the same
// text: with a cut at 1200, a replay that stops at 900 leads to start_over().
std::unique_ptr<EngineProcess> EditAndContinue::follow_replay(EngineProcess& shown) {
  long reached = 0;
  const std::string at = "frame " + std::to_string(cut_);
  if (next_->take_cut(&reached)) {
    if (reached != cut_)
      return start_over(shown, "its replay ended at frame " + std::to_string(reached) + ", not " + at);
    if (!(next_->printed_so_far() == printed_at_cut_)) return start_over(shown, "it printed other text before " + at);
    next_->send(host::EngineMessage::kContinue, was_paused_ ? 1 : 0);
    next_->speak();
    show("", true);
    stage_ = Stage::Watching;
    held_by_us_ = false;
    std::fprintf(stderr, "vgafx: rebuilt %s; it goes on at %s\n", target_.c_str(), at.c_str());
    return std::move(next_);
  }
  Ending end;
  // Asked only after take_cut(), so a cut that was reported is judged first even if the process
  // has ended since.
  if (next_->ended(&end)) {
    std::string why = "it ended before " + at;
    if (!end.last_error.empty()) why += ": " + end.last_error;
    return start_over(shown, why);
  }
  return nullptr;
}

// Does at most one stage's work per call and does not wait for the build or the replay, so it has
// to be called regularly. A result that is not null is the engine to show in place of shown, and
// the caller owns it.
std::unique_ptr<EngineProcess> EditAndContinue::update(EngineProcess& shown, bool paused) {
  const long long now = monotonic_ns();
  for (auto it = retired_.begin(); it != retired_.end();) {
    Ending end;
    it = (*it)->ended(&end) ? retired_.erase(it) : it + 1;
  }
  // Read in every stage, so that no change is left in the queue to be taken for a later one.
  const bool changed = sources_.changed();
  if (changed) last_change_ns_ = now;
  std::unique_ptr<EngineProcess> replacement;
  switch (stage_) {
    case Stage::Watching:
      if (changed) stage_ = Stage::Settling;
      break;
    case Stage::Settling:
      // Each further change restarts the wait: with saves at 0 and 200 ms, the build begins at the
      // first call at or after 450 ms.
      if (now - last_change_ns_ >= kSettleNs) begin_build();
      break;
    case Stage::Building:
      if (changed) changed_while_busy_ = true;
      if (!build_.running()) build_ended(shown, paused);
      break;
    case Stage::Copying: {
      if (changed) changed_while_busy_ = true;
      long poll = 0;
      if (!shown.take_session_copied(&poll)) break;
      // Both failures below leave the stage here and release the old run; Replaying is set only
      // once the new process has started.
      stage_ = Stage::Watching;
      if (poll < 0) {
        say(target_ + ": the run's session could not be copied; the old build goes on", false);
        resume(shown);
        break;
      }
      cut_ = poll;
      // Kept for follow_replay(), which compares it with what the new build prints on its way to
      // the same frame.
      printed_at_cut_ = shown.printed_so_far();
      EngineProcess::Launch l = launch();
      l.env.push_back("VGAFX_REPLAY=" + work_dir_ + "/cut.session");
      l.env.push_back("VGAFX_CONTINUE=1");
      l.quiet = true;
      next_ = std::make_unique<EngineProcess>(wake_);
      std::string why;
      if (!next_->start(l, &why)) {
        next_.reset();
        say("cannot start the new build of " + target_ + ": " + why, false);
        resume(shown);
        break;
      }
      show("rebuilt " + target_ + "; catching up with frame " + std::to_string(cut_), false);
      stage_ = Stage::Replaying;
      break;
    }
    case Stage::Replaying:
      if (changed) changed_while_busy_ = true;
      replacement = follow_replay(shown);
      break;
  }
  // A change during a build, copy or replay does not interrupt it. It is taken up here once the
  // stage is back at Watching, with a full settling time counted from now.
  if (stage_ == Stage::Watching && changed_while_busy_) {
    changed_while_busy_ = false;
    last_change_ns_ = now;
    stage_ = Stage::Settling;
  }
  return replacement;
}

}  // namespace viewer

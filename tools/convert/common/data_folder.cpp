// data_folder.cpp - see data_folder.h.
#include "data_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "fileio.h"

// Prepares the folder a converter writes into and fills it with a program's generated data set.
// open decides between two paths: a folder that does not exist is built under a temporary name and
// put in place by close, while an existing one receives only missing files through fill_in. Both
// run the generator found beside the executable. Until close succeeds, staged_ and half_made mark
// the temporary folder for removal by the destructor or at exit.
extern char** environ;

namespace convert_common {

namespace {

// The folder a failed conversion leaves half made: the converters end with
// std::exit on an error, which runs no destructors, so it is removed at exit.
std::string* half_made = nullptr;

// Ctrl+C, SIGTERM and SIGHUP are held from open() until the folder is in
// place or gone; a stop that came meanwhile then ends the converter.
void remove_half_made() {
  if (half_made) {
    std::error_code ec;
    std::filesystem::remove_all(*half_made, ec);
  }
  fileio::release_stop_signals();
}

std::string own_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

bool run_generator(const std::string& program, const std::string& folder, std::string* why) {
  std::string generator = own_folder() + "/datagen-" + program;
  int report[2];
  if (pipe(report) != 0) {
    if (why) *why = "cannot start " + generator + ": " + std::strerror(errno);
    return false;
  }
  // Its report is silenced; what it says on failure becomes part of ours.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  // The generator takes stops as usual (it holds them itself while it writes).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {generator.data(), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = 0;
  int started = posix_spawn(&pid, generator.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(report[1]);
  std::string said;
  char chunk[512];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(chunk, static_cast<size_t>(n));
  }
  ::close(report[0]);
  if (started != 0) {
    if (why) *why = "cannot start " + generator + ": " + std::strerror(started);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP)) {
    // Ctrl+C reached the generator too: the converter stops as well, once
    // its temporaries are gone.
    if (why) *why = "stopped (" + std::string(strsignal(WTERMSIG(status))) + ")";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    while (!said.empty() && said.back() == '\n') said.pop_back();
    said = said.substr(said.find_last_of('\n') + 1);  // its last line, without its name
    if (said.rfind("datagen-" + program + ": ", 0) == 0) said = said.substr(program.size() + 10);
    if (why) *why = "the data generator of " + program + " failed" + (said.empty() ? "" : ": " + said);
    return false;
  }
  return true;
}

bool DataFolder::open(const std::string& dir, const std::string& program, const std::vector<std::string>& converted,
                      std::string* why) {
  dir_ = dir;
  program_ = program;
  static bool registered = false;
  if (!registered) std::atexit(remove_half_made);
  registered = true;
  held_ = std::make_unique<fileio::HeldSignals>();
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      if (why) *why = "cannot write into '" + dir + "': it is not a folder";
      return false;
    }
    work_ = dir;
    return fill_in(converted, why);
  }
  if (errno != ENOENT) {
    if (why) *why = "cannot write into '" + dir + "': " + std::strerror(errno);
    return false;
  }
  std::string pattern = dir + ".tmp-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    if (why) *why = "cannot create '" + dir + "': " + std::strerror(errno);
    return false;
  }
  work_ = pattern;
  staged_ = true;
  half_made = &work_;
  return run_generator(program, work_, why);
}

// The generated set is made in a hidden folder inside dir_, and the files
// dir_ lacks are moved from it; every file already there stays as it is.
bool DataFolder::fill_in(const std::vector<std::string>& converted, std::string* why) {
  std::string pattern = dir_ + "/.generated-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    if (why) *why = "cannot write into '" + dir_ + "': " + std::strerror(errno);
    return false;
  }
  bool made = run_generator(program_, pattern, why);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(pattern, ec)) {
    if (!made) break;
    std::string name = entry.path().filename().string(), target = dir_ + "/" + name;
    if (std::find(converted.begin(), converted.end(), name) != converted.end()) continue;
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as present and is kept. An error
    // other than ENOENT also leaves the name alone.
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) continue;
    if (std::rename(entry.path().c_str(), target.c_str()) == 0) added_.push_back(name);
  }
  std::filesystem::remove_all(pattern, ec);
  std::sort(added_.begin(), added_.end());
  return made;
}

bool DataFolder::close(std::string* why) {
  if (!staged_) {
    held_.reset();
    return true;
  }
  if (std::rename(work_.c_str(), dir_.c_str()) != 0) {
    if (why) *why = "cannot create '" + dir_ + "': " + std::strerror(errno);
    return false;
  }
  staged_ = false;
  half_made = nullptr;
  held_.reset();
  return true;
}

DataFolder::~DataFolder() {
  // Only a folder this converter made itself is removed.
  if (staged_) {
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
    half_made = nullptr;
  }
  held_.reset();
}

namespace {
// The path as one shell word: as it is when it needs no quoting.
std::string shell_word(const std::string& s) {
  bool plain =
      !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+,:@") ==
                        std::string::npos;
  if (plain) return s;
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The entry point of the tree this converter was built in (ROOT/BUILD/bin/
// convert-*: ROOT/vgafx), as a command that works from the current folder:
// ./vgafx there, else its whole path.
std::string entry_point_from_here() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "./vgafx";
  std::string root(exe, static_cast<size_t>(n));
  for (int up = 0; up < 3 && root.rfind('/') != std::string::npos; ++up) root.erase(root.rfind('/'));
  std::string entry = root + "/vgafx";
  if (root.empty() || access(entry.c_str(), X_OK) != 0) return "./vgafx";
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) && root == cwd) return "./vgafx";
  return shell_word(entry);
}

}  // namespace

std::string DataFolder::run_command() const {
  return entry_point_from_here() + " run " + program_ + " --data " + shell_word(dir_);
}

std::string DataFolder::run_hint() const {
  std::string hint;
  if (!added_.empty()) {
    hint = "added what the folder lacked of " + program_ + "'s generated set:";
    for (const std::string& name : added_) hint += " " + name;
    hint += "\n";
  }
  return hint + "run it with\n  " + run_command() + "\n";
}

// Each output is checked against the inputs, then against the outputs before it, so a pair of
// outputs is compared once: the third meets the first and second.
std::string clashing_output(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& in : inputs)
      if (fileio::same_file(outputs[i], in)) return "'" + outputs[i] + "' is the same file as the input '" + in + "'";
    for (size_t j = 0; j < i; ++j)
      if (fileio::same_file(outputs[i], outputs[j]))
        return "'" + outputs[i] + "' and '" + outputs[j] + "' are the same file";
  }
  return {};
}

}  // namespace convert_common

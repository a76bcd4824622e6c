// data_folder.cpp - see data_folder.h.
#include "data_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fileio.h"

extern char** environ;

namespace convert_common {

namespace {

std::string own_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

bool run_generator(const std::string& program, const std::string& folder, std::string* why) {
  std::string generator = own_folder() + "/datagen-" + program;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {generator.data(), const_cast<char*>(folder.c_str()), nullptr};
  pid_t pid = 0;
  int started = posix_spawn(&pid, generator.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    if (why) *why = "cannot start " + generator + ": " + std::strerror(started);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (why) *why = "the data generator of " + program + " failed";
    return false;
  }
  return true;
}

bool DataFolder::open(const std::string& dir, const std::string& program, std::string* why) {
  dir_ = dir;
  program_ = program;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      if (why) *why = "cannot write into '" + dir + "': it is not a folder";
      return false;
    }
    work_ = dir;
    return true;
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
  return run_generator(program, work_, why);
}

bool DataFolder::close(std::string* why) {
  if (!staged_) return true;
  if (std::rename(work_.c_str(), dir_.c_str()) != 0) {
    if (why) *why = "cannot create '" + dir_ + "': " + std::strerror(errno);
    return false;
  }
  staged_ = false;
  return true;
}

DataFolder::~DataFolder() {
  // Only a folder this converter made itself is removed.
  if (staged_) {
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }
}

namespace {
// The path as one shell word: as it is when it needs no quoting.
std::string shell_word(const std::string& s) {
  bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+,:@") ==
                                 std::string::npos;
  if (plain) return s;
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

std::string DataFolder::run_command() const { return "./vgafx run " + program_ + " --data " + shell_word(dir_); }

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

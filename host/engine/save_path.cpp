// save_path.cpp - the names of the files the window saves (screenshots, F9
// recordings, the instant replay): one rule for a program's own host and the
// viewer (run.h: new_save_path).
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "run.h"

namespace host {

namespace {

int g_save_serial = 0;

// The save folder as a whole path, so that the message names it fully.
std::string save_folder() {
  const std::string& dir = settings().save_dir;
  if (!dir.empty() && dir[0] == '/') return dir;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return dir.empty() ? std::string(".") : dir;
  return dir.empty() ? std::string(cwd) : std::string(cwd) + "/" + dir;
}

}  // namespace

std::string new_save_path(const std::string& ending) {
  std::string folder = save_folder();
  time_t t = time(nullptr);
  tm local;
  localtime_r(&t, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = folder + (folder.back() == '/' ? "" : "/") + program_name() + "-" + stamp + "-";
  for (;;) {
    std::string path = base + std::to_string(++g_save_serial) + ending;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return path;  // free (or its folder is missing: the write says so)
  }
}

}  // namespace host

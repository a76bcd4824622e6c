// data_folder.cpp - data folders and their generators (data_folder.h).
#include "data_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace data_folder {
namespace {

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void say(const std::string& line) { std::fprintf(stderr, "vgafx: %s\n", line.c_str()); }

}  // namespace

bool has_generator(const std::string& bin, const std::string& name) {
  return access((bin + "/datagen-" + name).c_str(), X_OK) == 0;
}

// A path that cannot be opened for any reason counts as needing data, a plain file included; write
// then turns the plain file away with its own message.
bool needs_data(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return true;
  bool empty = true;
  // The entries "." and ".." start with a dot too, so they drop out with the hidden ones.
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') empty = false;
  closedir(d);
  return empty;
}

bool write(const std::string& bin, const std::string& name, const std::string& dir, bool force,
           const RunGenerator& run) {
  struct stat st;
  // A path that does not exist fails stat and passes on; only something present that is not a
  // folder stops here.
  if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    say(dir + " is not a folder");
    return false;
  }
  if (!has_generator(bin, name)) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The error code is not consulted: whether the folder is there afterwards decides, so one that
    // already existed counts as success.
    if (!is_folder(dir)) {
      say("cannot create the folder " + dir);
      return false;
    }
    return true;
  }
  std::vector<std::string> args{dir};
  if (force) args.push_back("--force");
  return run(bin + "/datagen-" + name, args) == 0;
}

}  // namespace data_folder

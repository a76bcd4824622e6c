// data_set.cpp - see data_set.h.
#include "data_set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace data_set {

namespace {

// Removes the temporary folder and whatever is left in it (files only: it
// holds nothing else).
void remove_folder(const std::string& folder) {
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((folder + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(folder.c_str());
}

// Returns the exit status 1 itself, so a caller can report and leave in a single return statement.
int failed(const Request& r, const std::string& message) {
  std::fprintf(stderr, "vgafx: data %s: %s\n", r.program.c_str(), message.c_str());
  return 1;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

}  // namespace

Request request(int argc, char** argv, const std::string& program) {
  Request r;
  r.program = program;
  // The folder and --force may come in either order, each at most once. A second folder, a
  // repeated --force, an unknown option or an empty argument lands in the last branch, which
  // empties r.folder, so the one test after the loop catches both missing and wrong arguments.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--force" && !r.force) {
      r.force = true;
    } else if (!a.empty() && a[0] != '-' && r.folder.empty()) {
      r.folder = a;
    } else {
      r.folder.clear();
      break;
    }
  }
  if (r.folder.empty()) {
    std::fprintf(stderr, "usage: datagen-%s OUTDIR [--force]\n", program.c_str());
    std::exit(2);
  }
  return r;
}

int write(const Request& r, const std::vector<fileio::FileBytes>& files) {
  const std::string& dir = r.folder;
  struct stat st;
  // stat follows symbolic links, so a link to a folder is accepted. A path that does not exist
  // fails the call and goes on to be created.
  if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return failed(r, dir + " is not a folder");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return failed(r, "cannot create the folder " + dir + ": " + ec.message());

  fileio::HeldSignals held;  // the temporary folder is gone before a stop ends the program
  // mkdtemp needs the six X at the end and overwrites them in place, so from the next line on temp
  // holds the real folder name.
  std::string temp = dir + "/." + r.program + ".new-XXXXXX";
  if (!mkdtemp(temp.data())) return failed(r, "cannot write into " + dir + ": " + std::strerror(errno));
  std::vector<fileio::FileBytes> staged = files;
  for (fileio::FileBytes& f : staged) f.path = temp + "/" + f.path;
  std::string why;
  if (!fileio::write_files(staged, &why)) {
    remove_folder(temp);
    // why names the temporary file: name the file it was to become.
    const std::string place = why.substr(0, why.find(": "));
    const std::string name = place.substr(place.rfind('/') + 1);
    return failed(r, "cannot write " + dir + "/" + name + why.substr(place.size()) + "; " + dir + " is left as it was");
  }
  std::vector<std::string> kept, folders;
  std::string trouble;
  for (const fileio::FileBytes& f : files) {
    const std::string target = dir + "/" + f.path;
    // lstat looks at the name itself, so even a dangling link counts as already there and is kept
    // without --force.
    if (::lstat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(f.path);
        continue;
      }
      if (!r.force) {
        kept.push_back(f.path);
        continue;
      }
    }
    // A failed rename does not end the loop: the remaining files are still moved, and only the
    // first error is reported.
    if (std::rename((temp + "/" + f.path).c_str(), target.c_str()) != 0 && trouble.empty())
      trouble = "cannot move " + f.path + " into " + dir + ": " + std::strerror(errno);
  }
  // This also deletes the new versions of files that were kept, which were never moved out. It has
  // to come before the returns below.
  remove_folder(temp);
  if (!trouble.empty()) return failed(r, trouble);
  if (!folders.empty())
    std::fprintf(stderr, "vgafx: data %s: kept the folders in place of generated files in %s: %s\n", r.program.c_str(),
                 dir.c_str(), joined(folders).c_str());
  if (!kept.empty())
    std::fprintf(stderr, "vgafx: data %s: kept the files already in %s: %s (--force replaces them)\n", r.program.c_str(),
                 dir.c_str(), joined(kept).c_str());
  // Keeping existing files or folders is still a success; only the notes above tell the user.
  return 0;
}

}  // namespace data_set

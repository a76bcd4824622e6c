// manifest_main.cpp - vgafx-manifest: writes what the project reads of the
// manifest (manifest_formats.h) into a folder; a file whose text is
// unchanged is left alone, so nothing that depends on it is rebuilt.
//
//   vgafx-manifest programs.tsv build/      build/programs.sh, .json, .cmake
//
// Exit status 0, or 1 with one line naming the file and the reason.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "manifest.h"
#include "manifest_formats.h"

namespace {

bool write_if_changed(const std::string& path, const std::string& text, std::string* why) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old && std::string(std::istreambuf_iterator<char>(old), {}) == text) return true;
  }
  const std::string temp = path + ".new";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    *why = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vgafx-manifest MANIFEST FOLDER\n");
    return 2;
  }
  std::string why;
  auto programs = manifest::read_programs(argv[1], &why);
  const std::string folder = argv[2];
  if (!programs || !write_if_changed(folder + "/programs.sh", manifest::as_shell(*programs), &why) ||
      !write_if_changed(folder + "/programs.json", manifest::as_json(*programs), &why) ||
      !write_if_changed(folder + "/programs.cmake", manifest::as_cmake(*programs), &why)) {
    std::fprintf(stderr, "vgafx-manifest: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

// text_file.cpp - small text files written whole, for the host and the
// viewer (run.h).
#include <cstdio>

#include "fileio.h"
#include "run.h"

namespace host {

bool write_text_file(const std::string& path, const std::string& text) {
  fileio::SafeWriter out(path);
  std::string why = out.error();
  if (out.ok()) {
    std::fputs(text.c_str(), out.file());  // a failed write shows in commit
    if (out.commit(&why)) return true;
  }
  std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
  return false;
}

}  // namespace host

// screenshot_line.cpp - the one line that says where a screenshot went, shared
// by a program's host and the viewer (which saves the window's picture for
// the program it shows), so that both say it in the same words.
#include <cstdio>

#include "capture.h"
#include "settings.h"

namespace host {

void report_screenshot(const std::string& path, bool written, const std::string& why, long frame) {
  if (written) std::fprintf(stderr, "vgafx: saved %s (frame %ld)\n", escaped(path).c_str(), frame);
  else std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
}

}  // namespace host

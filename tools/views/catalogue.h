// catalogue.h - every program's views by name, without running the programs.
//
//   for (const ProgramViews& p : views_catalogue()) ... p.program, p.views[i].name
//
// A program whose core offers no views yet is listed with none.
#pragma once

#include <string>
#include <vector>

namespace views {

struct ViewEntry {
  std::string name, reads;
  int width, height;
};

struct ProgramViews {
  std::string program;
  std::vector<ViewEntry> views;
};

const std::vector<ProgramViews>& views_catalogue();

}  // namespace views

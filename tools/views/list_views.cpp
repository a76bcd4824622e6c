// list_views.cpp - build/bin/list-views: one line a program, its name and
// then the names of its views (./vgafx list --views).
#include <cstdio>

#include "catalogue.h"

int main() {
  for (const views::ProgramViews& p : views::views_catalogue()) {
    std::printf("%s", p.program.c_str());
    for (const views::ViewEntry& v : p.views) std::printf(" %s", v.name.c_str());
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

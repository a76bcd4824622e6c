// main.cpp - lumaric: a face mask turning in front of a background picture,
// shaded, reflecting and textured, each look plain and then bump-mapped.
// Reads the nine data files from the current folder; no arguments.
#include "lumaric_driver.h"

int main() {
  lumaric::run_demo();
  return 0;
}

// main.cpp - lumaric: a face mask turning in front of a background picture,
// shaded, reflecting and textured, each look plain and then bump-mapped.
// Reads the nine data files from the current folder; no arguments.
#include "lumaric_demo.h"

int main() {
  run_demo();
  return 0;
}

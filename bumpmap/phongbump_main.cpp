// phongbump_main.cpp - phongbump: relief under a light moving through the
// light map "PHONG.MAP"; Esc ends it. No arguments.
#include "bumpmap_driver.h"

int main() { return bumpmap::run_phongbump(); }

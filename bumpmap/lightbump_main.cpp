// lightbump_main.cpp - lightbump: relief under a computed moving light; Esc
// ends it. No arguments.
#include "bumpmap_driver.h"

int main() { return bumpmap::run_lightbump(); }

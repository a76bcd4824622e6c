// dotflare_main.cpp - dotflare: a torus of 100 points leaving glowing trails,
// until a key is pressed. No files, no arguments.
#include "dotblur_driver.h"

int main() { return dotflare::run_dotflare(); }

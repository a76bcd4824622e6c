// main.cpp - flatblob: three metaballs circling the screen until a key is
// pressed; the key stays in the keyboard queue. No files, no arguments.
#include "flatblob_driver.h"

int main() { return flatblob::run_flatblob(); }

// dotwave_main.cpp - dotwave: a ball of 340 points swinging along an ellipse
// with glowing trails, until a key is pressed. No files, no arguments.
#include "dotblur_driver.h"

int main() { return dotwave::run_dotwave(); }

// main.cpp - vermiq, the B-spline screen saver (see vermiq_driver.h).
#include "vermiq_driver.h"

int main() { return vermiq::run_vermiq(); }

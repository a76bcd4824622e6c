// main.cpp - vermiq, the B-spline screen saver (see vermiq_saver.h).
#include "vermiq_saver.h"

int main() { return vermiq_main(); }

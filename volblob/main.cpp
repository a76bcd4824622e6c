// main.cpp - volblob: five marching-cubes metaballs, textured, until a key.
//
// Reads texture2.raw and texture.pal from the current folder, writes an empty
// debug.dat, and prints the frame count and rate at the end.
#include "volblob_driver.h"

int main() { return volblob::run_volblob(); }

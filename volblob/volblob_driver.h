// volblob_driver.h - the volblob program: the frame loop, its text and its exits.
//
// Reads texture2.raw and texture.pal, creates an empty debug.dat, then draws,
// shows and clears frames (volblob_scene.h) until a key, and prints the frame
// count and rate. A data file that cannot be used, or a debug.dat that cannot
// be created, ends it with one line and status 1. The only part of volblob
// that reaches the host.
//
//   int main() { return volblob::run_volblob(); }
#pragma once

namespace volblob {

// The program: returns its exit status.
int run_volblob();

}  // namespace volblob

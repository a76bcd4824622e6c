// vermiq_driver.h - the vermiq program: banner, graphics, the saver's loop, exit.
//
// Prints the banner, waits two seconds, starts 640 x 480 graphics (a failure
// prints the library's message, waits for a key and returns 1), seeds the
// saver from the time of day and runs a frame every 80 ms until a key, which
// it removes before closing graphics. The only part of vermiq that reaches
// the host.
//
//   int main() { return vermiq::run_vermiq(); }
#pragma once

namespace vermiq {

// The program; returns its exit status.
int run_vermiq();

}  // namespace vermiq

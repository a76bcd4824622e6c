// flatblob_driver.h - the flatblob program: its palette into the DAC, the
// frame loop until a key waits, text mode back. The key stays queued.
//
//   return flatblob::run_flatblob();    // the whole program, from main
//
// The arithmetic is the core's (flatblob.h); this is the only part that
// reaches the host.
#pragma once

namespace flatblob {

// The program: returns its exit status (0).
int run_flatblob();

}  // namespace flatblob

// lumaric_driver.h - the lumaric program: banner, start-up, the six-stage show.
//
// The show turns the mask in three looks (shaded, reflection, texture), each
// first plain and then bump-mapped, 256 frames a stage, paced by the BIOS
// tick. Space skips to the next stage two frames later; any other key ends
// the show with the fade-out.
//
// The driver is the only part of lumaric that reaches the host. It holds one
// State of the core, installs its failure handlers (the failure report with
// its key wait and exit, the bin-range diagnostic), starts it with the host's
// memory and shows what the core draws.
//
//   int main() { lumaric::run_demo(); }
#pragma once

namespace lumaric {

void run_demo();

}  // namespace lumaric

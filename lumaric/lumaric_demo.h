// lumaric_demo.h - the demo driver: banner, start-up, the six-stage show.
//
// The show turns the mask in three looks (shaded, reflection, texture), each
// first plain and then bump-mapped, 256 frames a stage, paced by the BIOS
// tick. Space skips to the next stage two frames later; any other key ends
// the show with the fade-out.
//
//   int main() { run_demo(); }
#pragma once

#include <cstdint>

extern uint32_t frame_count;
extern uint32_t last_tick;
extern const uint8_t* current_palette;

void run_demo();

// The pieces of the show, for tests that drive it without a whole run.
void start_up();
void enter_shaded_look();
void enter_reflection_look();
void enter_texture_look();
void fade_in();
void fade_out();
// The stage action for frame_count / 256; false when the show is over.
bool run_stage_action(uint32_t stage);

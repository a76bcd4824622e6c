// lumaric_frame.h - the start of the mesh demo, its looks and its frames.
//
// start() allocates a State's blocks, reads the texture, bump map and mesh
// and builds the palettes and tables; enter_look() prepares one of the three
// looks (backdrop, shade map, palette); frame() turns the model one step and
// draws it. A frame restores the backdrop over the area the model covered
// last frame, draws the model and leaves in previous_rect the union of old
// and new areas, which the driver presents from back_buffer.
//
//   auto state = std::make_unique<State>();
//   state->failure_hook = quit;                       // must not return
//   start(*state, host_allocate, print_dot);          // print_dot before each step
//   const uint8_t* palette = enter_look(*state, kShadedLook);
//   render_frame(*state);                             // the look's first frame
//   for (;;) { frame(*state); /* present previous_rect of back_buffer */ }
//
// The frame is drawn into the State's own back_buffer rather than a target
// of the caller's: the loop presents only the rectangle the model touched,
// so what lies outside it must stay from earlier frames.
//
// The original loop waits for the clock tick, turns the model, draws,
// presents the rectangle and then runs the stage action and polls the keys,
// and a look set-up draws its first frame without turning: so the steps are
// frame() (turn_model and render_frame) and enter_look(), and the driver
// keeps the waits, the palette and the keys between them.
//
// The shaded look reads a highlight map (ramp palette indices 1..254), the
// texture look a light map (colour_table light levels 0..127); both are
// 256 x 256 images indexed by the shade coordinates and mirror-symmetric.
#pragma once

#include <cstdint>

#include "lumaric_data.h"
#include "lumaric_transform.h"

namespace lumaric {

// Called before each of start()'s steps (the program prints a dot).
using StepHook = void (*)();

// The start-up, in this order: allocate_blocks, load_texture,
// build_colour_samples, median_cut, build_asin_table, load_bump_map,
// load_mesh; then the angles, view distance, bump_on and both rectangles as
// a show begins. A failure goes to the State's failure_hook.
void start(State& state, BlockAllocator allocate = nullptr, StepHook before_each_step = nullptr);

// A look's set-up: the backdrop read again (and recoloured for the texture
// look) and put on back_buffer, the look's palette and shade map built or
// read. Returns the palette the look is shown with (ramp_palette or
// cut_palette of the State).
const uint8_t* enter_look(State& state, Look look);

// The model's turn between two frames: angle_a by 2, angle_b by 5, in 0..511.
void turn_model(State& state);

// One frame of the show: turn_model, then render_frame.
void frame(State& state);

void compute_highlight_map(State& state);
void compute_light_map(State& state);

// Copies rows min_y..max_y, columns widened to whole groups of four; an
// empty rectangle copies nothing, the part outside the screen is left out.
void copy_rect(const uint8_t* source, uint8_t* target, const UpdateRect& rect);
void copy_screen(const uint8_t* source, uint8_t* target);

// The model drawn into back_buffer at the current angles (see the top).
void render_frame(State& state);

// The rectangle clipped to the screen, for copying and presenting: the
// columns widened to groups of four, x1 exclusive. False when empty.
struct ScreenSpan {
  int x0, y0, x1, y1;  // columns x0..x1-1, rows y0..y1
};
bool clip_rect(const UpdateRect& rect, ScreenSpan& span);

}  // namespace lumaric

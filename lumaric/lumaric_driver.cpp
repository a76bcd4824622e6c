// lumaric_driver.cpp - the lumaric program. See lumaric_driver.h.
#include "lumaric_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"
#include "mode13h.h"

namespace lumaric {

// Runs the show from banner to closing credits on one thread, with the state kept in file statics.
// run_demo installs the hooks, prepares the data, sets the starting pose, enters the first look
// and hands over to run_show, which draws one frame per tick. frame_count selects the stage
// through its high part, and current_palette names the colours that the fades and stage changes
// load. A look set-up leaves the screen black, so its caller has to raise the palette afterwards.
static uint32_t frame_count = 0;
static uint32_t last_tick = 0;
static const uint8_t* current_palette = ramp_palette;

static const char kTitle[] = "   Lumaric Demo\n";
static const char kCredit[] = "   a mesh in three looks, shaded, reflecting and textured";
static const char kClosingCredits[] =
    "   median-cut colours, bump-mapped light, painter's order\n"
    "   thanks for watching\n";

static void print(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

static void print_banner() {
  print("\n\n\n\n\n\n\n\n\n");
  print(kTitle);
  print(kCredit);
}

// One dot behind "   Initializing" per step of the start-up.
static void print_dot() { print("."); }

// The failure report: "\n<message>", the "initialization failed" line, a key
// wait, exit status 1.
[[noreturn]] static void quit_after_failure(const char* message) {
  std::printf("\n%s", message);
  std::printf("\ninitialization failed. press a key to quit...");
  // The text ends without a newline, so it is flushed here to be readable before the key wait.
  std::fflush(stdout);
  read_key();
  std::exit(1);
}

// The facet diagnostic: text mode, the message, a key wait; the show goes on.
static void show_bin_range(int facet, int key) {
  set_video_mode(0x03);
  std::printf("\a\nfacet out of bin range %i %i", facet, key);
  std::fflush(stdout);
  read_key();
}

static void enter_graphics() {
  std::memset(back_buffer, 0, kBackdropBytes);
  load_dac_palette(current_palette, 0);
  delay_ms(300);
  set_video_mode(0x13);
}

static void start_up() {
  host_clear_text_screen();
  print_banner();
  delay_ms(3000);
  print("\n\n");
  print("   Initializing");
  print_dot();
  // The blocks come first because later steps write into them. The samples must also exist before
  // median_cut, which reduces them to the palette.
  allocate_blocks(host_allocate);
  print_dot();
  load_texture();
  print_dot();
  build_colour_samples();
  print_dot();
  median_cut();
  print_dot();
  build_asin_table();
  print_dot();
  load_bump_map();
  print_dot();
  load_mesh();
  print_dot();
  enter_graphics();
}

// The common end of every look set-up: the first frame drawn and put on the
// screen under a black palette.
static void show_first_frame(const uint8_t* palette) {
  render_frame();
  wait_retrace();
  // Black is loaded before the new image is copied out, so the new pixels are not seen in the old
  // look's colours. Only then does current_palette change, ready for the caller to show it.
  load_dac_palette(current_palette, 0);
  wait_retrace();
  present_screen(back_buffer);
  wait_retrace();
  current_palette = palette;
}

static void enter_shaded_look() {
  load_backdrop();
  // render_frame restores just the rectangle the model covered, so a new backdrop has to be copied
  // in full once.
  copy_screen(backdrop, back_buffer);
  build_ramp_palette();
  compute_highlight_map();
  look = 0;
  show_first_frame(ramp_palette);
}

static void enter_reflection_look() {
  load_backdrop();
  copy_screen(backdrop, back_buffer);
  build_grey_ramp();
  load_reflection_map();
  look = 1;
  show_first_frame(ramp_palette);
}

static void enter_texture_look() {
  load_backdrop();
  // The recolouring works in place on raw backdrop values, so it needs the fresh load above it and
  // must precede the copy.
  recolour_backdrop();
  copy_screen(backdrop, back_buffer);
  compute_light_map();
  look = 2;
  show_first_frame(cut_palette);
}

static void fade_in() {
  for (int level = 0; level <= 63; ++level) {
    wait_retrace();
    wait_retrace();
    wait_retrace();
    load_dac_palette(current_palette, level);
  }
  delay_ms(500);
}

static void fade_out() {
  for (int level = 63; level >= 0; --level) {
    wait_retrace();
    load_dac_palette(current_palette, level);
  }
}

static bool run_stage_action(uint32_t stage) {
  switch (stage) {
    case 1:
      bump_on = 1;
      break;
    case 2:
      // Bump mapping goes off before the look is entered, because the set-up already renders a
      // frame with the current bump_on.
      bump_on = 0;
      enter_reflection_look();
      load_dac_palette(current_palette, 64);
      break;
    case 3:
      bump_on = 1;
      break;
    case 4:
      bump_on = 0;
      enter_texture_look();
      load_dac_palette(current_palette, 64);
      break;
    case 5:
      bump_on = 1;
      break;
    case 6:
      return false;
    default:
      break;
  }
  return true;
}

static void wait_for_next_tick() {
  // A frame that took longer than a tick finds a new value at once and goes on; missed ticks are
  // not made up.
  uint32_t tick = read_ticks();
  while (tick == last_tick) tick = read_ticks();
  last_tick = tick;
}

static void advance_angles() {
  angle_a = static_cast<int16_t>(angle_a + 2);
  angle_b = static_cast<int16_t>(angle_b + 5);
  // Wraps without losing the remainder: 511 + 2 = 513 becomes 1. At 2 units a frame angle_a makes
  // one full turn in 256 frames, a whole stage.
  if (angle_a >= 512) angle_a = static_cast<int16_t>(angle_a - 512);
  if (angle_a < 0) angle_a = static_cast<int16_t>(angle_a + 512);
  if (angle_b >= 512) angle_b = static_cast<int16_t>(angle_b - 512);
  if (angle_b < 0) angle_b = static_cast<int16_t>(angle_b + 512);
}

static void present_model_area() {
  ScreenSpan span;
  if (clip_rect(previous_rect, span)) present_rect(back_buffer, span.x0, span.y0, span.x1, span.y1);
}

static void run_show() {
  for (;;) {
    wait_for_next_tick();
    advance_angles();
    render_frame();
    present_model_area();
    // The action runs on multiples of 256: frame 512 gives stage 2, the reflection look. Stage 0
    // does nothing, since run_demo has already entered the shaded look.
    if ((frame_count & 0xFF) == 0 && !run_stage_action(frame_count / 256)) return;
    ++frame_count;
    if (key_waiting()) {
      if (read_key() != 32) return;
      // Moves to the last frame of the current stage: 300 becomes 511, which is drawn next, and
      // 512 then triggers the stage action.
      frame_count = (frame_count & 0xFF00) + 0xFF;
    }
  }
}

static void end_show() {
  fade_out();
  load_dac_palette(current_palette, 0);
  delay_ms(300);
  set_video_mode(0x03);
  delay_ms(300);
  host_clear_text_screen();
  print_banner();
  delay_ms(3000);
  print("\n\n");
  print(kClosingCredits);
}

void run_demo() {
  // The hooks go in before start_up so that a failure during loading is already reported.
  failure_hook = quit_after_failure;
  bin_range_hook = show_bin_range;
  start_up();
  angle_a = 127;
  angle_b = 20;
  view_distance = 200;
  bump_on = 0;
  current_rect = kWholeScreen;
  previous_rect = kWholeScreen;
  enter_shaded_look();
  fade_in();
  frame_count = 0;
  // Taken after the fade, so the first pass of run_show waits for a fresh tick.
  last_tick = read_ticks();
  run_show();
  end_show();
}

}  // namespace lumaric

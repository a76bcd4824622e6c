// lumaric_driver.cpp - the lumaric program. See lumaric_driver.h.
#include "lumaric_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host.h"
#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_transform.h"
#include "lumaric_views.h"
#include "mode13h.h"
#include "views.h"

namespace lumaric {

namespace {

// The show around the core's State: what the loop counts and the palette
// that fades and palette loads use.
struct Show {
  std::unique_ptr<State> core = std::make_unique<State>();
  uint32_t frame_count = 0;
  uint32_t last_tick = 0;
  // Borrowed pointer into core's own ramp_palette or cut_palette, good only while core lives.
  const uint8_t* current_palette = nullptr;
};

}  // namespace

static const char kTitle[] = "   Lumaric Demo\n";
static const char kCredit[] = "   a mesh in three looks, shaded, reflecting and textured";
static const char kClosingCredits[] =
    "   median-cut colours, bump-mapped light, painter's order\n"
    "   thanks for watching\n";

static void print(const char* text) {
  std::fputs(text, stdout);
  // Flushed at once because the start-up dots carry no newline, and a line-buffered stdout would
  // hold them back.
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

static void enter_graphics(Show& show) {
  std::memset(show.core->back_buffer, 0, kBackdropBytes);
  load_dac_palette(show.current_palette, 0);
  delay_ms(300);
  set_video_mode(0x13);
}

static void start_up(Show& show) {
  host_clear_text_screen();
  print_banner();
  delay_ms(3000);
  print("\n\n");
  print("   Initializing");
  start(*show.core, host_allocate, print_dot);
  // Static so that the object outlives this function, since the host is handed its address.
  static const vgafx::StateViews<State> views(*show.core, kViews);
  host_offer_views(&views);
  print_dot();
  enter_graphics(show);
}

// A look set-up: the look prepared, its first frame drawn and put on the
// screen under a black palette.
static void enter(Show& show, Look look) {
  State& core = *show.core;
  // The file reads and map building run while the old picture is still up. The new palette is only
  // recorded at the end, with the DAC left black: the caller must load it, through fade_in for the
  // first look or at level 64 in run_stage_action.
  const uint8_t* palette = enter_look(core, look);
  render_frame(core);
  wait_retrace();
  load_dac_palette(show.current_palette, 0);
  wait_retrace();
  present_screen(core.back_buffer);
  wait_retrace();
  show.current_palette = palette;
}

static void fade_in(const Show& show) {
  for (int level = 0; level <= 63; ++level) {
    wait_retrace();
    wait_retrace();
    wait_retrace();
    load_dac_palette(show.current_palette, level);
  }
  delay_ms(500);
}

static void fade_out(const Show& show) {
  for (int level = 63; level >= 0; --level) {
    wait_retrace();
    load_dac_palette(show.current_palette, level);
  }
}

static bool run_stage_action(Show& show, uint32_t stage) {
  State& core = *show.core;
  // Stage 0 falls to default because run_demo has already entered the shaded look, with bump_on 0
  // from start(). Stages 2 and 4 clear bump_on before enter(), so that the new look's first frame
  // is drawn plain.
  switch (stage) {
    case 1: core.bump_on = 1; break;
    case 2:
      core.bump_on = 0;
      enter(show, kReflectionLook);
      load_dac_palette(show.current_palette, 64);
      break;
    case 3: core.bump_on = 1; break;
    case 4:
      core.bump_on = 0;
      enter(show, kTextureLook);
      load_dac_palette(show.current_palette, 64);
      break;
    case 5: core.bump_on = 1; break;
    case 6: return false;
    default: break;
  }
  return true;
}

static void wait_for_next_tick(Show& show) {
  // Tests for a change rather than a larger value, so a wrapping counter does no harm. A frame
  // that outlasts a tick goes straight on, and missed ticks are not made up.
  uint32_t tick = read_ticks();
  while (tick == show.last_tick) tick = read_ticks();
  show.last_tick = tick;
}

static void present_model_area(const State& core) {
  ScreenSpan span;
  // After frame() previous_rect is the union of the old and new model areas, so this also wipes
  // the old outline off the screen.
  if (clip_rect(core.previous_rect, span)) present_rect(core.back_buffer, span.x0, span.y0, span.x1, span.y1);
}

static void run_show(Show& show) {
  for (;;) {
    wait_for_next_tick(show);
    frame(*show.core);
    present_model_area(*show.core);
    // Tested before the increment and after the frame is on the screen, so a bump_on change shows
    // from the next frame. At frame_count 1536 the stage is 6 and the show ends.
    if ((show.frame_count & 0xFF) == 0 && !run_stage_action(show, show.frame_count / 256)) return;
    ++show.frame_count;
    if (key_waiting()) {
      if (read_key() != 32) return;
      // At 300, for example, space gives 256 + 255 = 511: the next pass draws without an action
      // and counts to 512, and the pass after it runs stage 2.
      show.frame_count = (show.frame_count & 0xFF00) + 0xFF;
    }
  }
}

static void end_show(const Show& show) {
  fade_out(show);
  load_dac_palette(show.current_palette, 0);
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
  Show show;
  // The hooks go in before start_up, whose loaders may fail, and current_palette must be set
  // before enter_graphics loads it.
  show.core->failure_hook = quit_after_failure;
  show.core->bin_range_hook = show_bin_range;
  show.current_palette = show.core->ramp_palette;
  start_up(show);
  enter(show, kShadedLook);
  fade_in(show);
  show.frame_count = 0;
  show.last_tick = read_ticks();
  run_show(show);
  end_show(show);
}

}  // namespace lumaric

// bumpmap_driver.cpp - the skeleton phongbump and lightbump share (see
// bumpmap_driver.h).
#include "bumpmap_driver.h"

#include <cstdio>
#include <string>

#include "bumpmap_views.h"
#include "host.h"
#include "mode13h.h"
#include "views.h"

namespace bumpmap {

namespace {

// Ends the program with the run-time error of a start that stopped: out of
// memory for a buffer, or "NAME: REASON" for a file, on standard error, the
// code as exit status.
void exit_on_failure(const StartResult& result) {
  if (result.code == 0) return;
  const std::string report = result.code == kHeapOverflow ? std::string("out of memory for ") + result.what
                                                          : std::string(result.what) + ": " + result.reason;
  runtime_error_exit(result.code, report.c_str());
}

// Render, wait for the retrace, present, step the path, test Esc; until Esc
// is down. At least one frame is shown.
void run_frame_loop(State& state) {
  uint8_t* picture = state.output_picture.data();
  for (;;) {
    render(state, {picture, kScreenWidth});
    wait_retrace();
    present_screen(picture);
    advance_light_path(state);
    if (escape_down()) break;
  }
}

}  // namespace

int run_bump_program(const BumpProgram& program) {
  const uint8_t* base = program.base;
  set_video_mode(0x13);
  set_palette_ramp(0, 0, 0, base[0], base[1], base[2], 0, 63, set_dac_entry);
  set_palette_ramp(base[0], base[1], base[2], 63, 63, 63, 64, 128, set_dac_entry);
  // The program's one state, for the whole run; its buffers come from the host.
  static State state;
  exit_on_failure(start(state, program.setup, host_allocate));
  static const vgafx::StateViews<State> views(state, kViews);
  host_offer_views(&views);
  run_frame_loop(state);
  set_video_mode(0x03);
  std::printf("%s\n", program.credit_line);
  return 0;
}

}  // namespace bumpmap

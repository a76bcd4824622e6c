// dotblur_views.cpp - the dots and levels views (see dotblur_views.h).
#include "dotblur_views.h"

namespace dotblur {

namespace {

// The counters of the frame just drawn: each program's stamp_frame moved
// them on by one frame's steps.
void step_back(dotflare::State& state) { state.t -= dotflare::kStepsPerFrame; }
void step_back(dotwave::State& state) {
  state.t -= 2;
  state.u -= 1;
}
uint8_t limit_of(const dotflare::State&) { return dotflare::stamp_limit; }
uint8_t limit_of(const dotwave::State&) { return dotwave::stamp_limit; }
DacEntry palette_of(const dotflare::State&, int i) { return dotflare::palette_entry(i); }
DacEntry palette_of(const dotwave::State&, int i) { return dotwave::palette_entry(i); }

// The last frame's dots stamped again, by the program's own stamping, into a
// cleared copy of the state on the stack (some 76 KB; the State itself is
// never touched).
template <class ProgramState>
ProgramState stamp_last_frame(const ProgramState& state) {
  ProgramState copy = state;
  step_back(copy);
  clear_buffer(copy.work_buffer);
  stamp_frame(copy);
  return copy;
}

template <class ProgramState>
void draw_dots(const ProgramState& state, vgafx::Picture picture) {
  const ProgramState copy = stamp_last_frame(state);
  vgafx::Rgb palette[256];
  for (int i = 0; i <= limit_of(state); ++i) {
    DacEntry e = palette_of(state, i);
    palette[i] = {static_cast<uint8_t>(e.red * 255 / 63), static_cast<uint8_t>(e.green * 255 / 63),
                  static_cast<uint8_t>(e.blue * 255 / 63)};
  }
  for (int i = 0; i < kWorkBytes; ++i) picture.pixels[i] = palette[copy.work_buffer[i]];
}

template <class ProgramState>
vgafx::Reading probe_dots(const ProgramState& state, int x, int y) {
  const ProgramState copy = stamp_last_frame(state);
  return {{static_cast<double>(copy.work_buffer[y * kWorkWidth + x])}, 1};
}

template <class ProgramState>
void draw_levels(const ProgramState& state, vgafx::Picture picture) {
  for (int i = 0; i < kWorkBytes; ++i)
    picture.pixels[i] = vgafx::heat(static_cast<double>(state.work_buffer[i]) / limit_of(state));
}

template <class ProgramState>
vgafx::Reading probe_levels(const ProgramState& state, int x, int y) {
  return {{static_cast<double>(state.work_buffer[y * kWorkWidth + x])}, 1};
}

template <class ProgramState>
constexpr vgafx::View<ProgramState> dots_and_levels[2] = {
    {"dots", "level", kWorkWidth, kWorkBytes / kWorkWidth, draw_dots<ProgramState>, probe_dots<ProgramState>},
    {"levels", "level", kWorkWidth, kWorkBytes / kWorkWidth, draw_levels<ProgramState>, probe_levels<ProgramState>},
};

}  // namespace

}  // namespace dotblur

namespace dotflare {
const vgafx::View<State> kViews[2] = {dotblur::dots_and_levels<State>[0], dotblur::dots_and_levels<State>[1]};
}  // namespace dotflare

namespace dotwave {
const vgafx::View<State> kViews[2] = {dotblur::dots_and_levels<State>[0], dotblur::dots_and_levels<State>[1]};
}  // namespace dotwave

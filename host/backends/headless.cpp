// headless.cpp - the backend of a run without a display (VGAFX_HEADLESS).
//
// Nothing is shown and no event comes: a graphics mode opens at once, so the
// program draws as it would in a window and the capture and the recordings
// take its frames; the terminal is left as it is; time is the virtual clock,
// which moves only when the program waits, so the host never waits for
// events here, and the keys come from the key script (VGAFX_KEYS).
#include "display.h"
#include "window_backend.h"

namespace host {

namespace {

void nothing() {}
bool graphics_open(DisplayKind) { return true; }
bool nothing_shown() { return false; }
void no_events(int) {}
bool no_picture(std::vector<uint32_t>&, int*, int*) { return false; }

}  // namespace

const WindowBackend kHeadlessBackend = {.start = nothing,
                                        .open = graphics_open,
                                        .close = nothing,
                                        .is_open = nothing_shown,
                                        .show = nothing,
                                        .pump_events = nothing,
                                        .wait_events = no_events,
                                        .frame_shown = nullptr,
                                        .shutdown = nothing,
                                        .picture = no_picture,
                                        .boundary = nullptr,
                                        .ending = nullptr,
                                        .session_copied = nullptr,
                                        .reached_cut = nullptr,
                                        .live = false};

}  // namespace host

// window_none.cpp - the window backend of a build without SDL: no display
// can be opened, so only the headless backend runs.
#include "host_internal.h"

namespace host {

bool window_open(DisplayKind) { return false; }
void window_close() {}
bool window_is_open() { return false; }
void window_show() {}
void window_pump_events() {}
void window_wait_events(int timeout_ms) { platform_sleep_ns(timeout_ms * 1000000LL); }
void window_shutdown() {}
bool window_picture(std::vector<uint32_t>&, int*, int*) { return false; }

}  // namespace host

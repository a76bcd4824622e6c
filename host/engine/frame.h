// frame.h - the frame boundary, the key queue and the clocks, as the faces
// and host.h serve them to a program.
//
// Every keyboard poll of a program is a frame boundary: call frame_boundary()
// before answering it. The waits and clock reads follow the virtual clock
// headless and the real one in a window; each read counts as a read of its
// own clock (the session files record them).
#pragma once

#include <cstdint>

namespace host {

// A keyboard poll: the frame boundary of the capture, the recorder, the key
// script, the clocks and the window. Call before answering the poll.
void frame_boundary();

// Key queue.
bool key_queued();
int pop_key();  // the next code; waits (window) or follows the script (headless)
bool esc_held();

// Waits, in the virtual clock headless, sleeping in a window.
void wait_ms(unsigned milliseconds);
void wait_next_retrace();

// Clock reads (each one counts as a read of its own clock).
uint32_t clock_ticks();
uint32_t clock_hundredths();
uint32_t clock_tod_seconds();

}  // namespace host

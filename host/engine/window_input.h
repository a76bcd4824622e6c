// window_input.h - what a window backend hands the host: keys, Esc, the
// window's close and click, and the window's own commands (F12, F9, Ctrl+R);
// and what it asks of the host for its status line.
//
// The backends call these from their event handling (window_pump_events);
// the host queues the keys for the program's next poll.
#pragma once

namespace host {

void queue_key(int code);
void queue_key_pair(int scan_code);  // 0, then the scan code
void set_esc_pressed();
void set_esc_released();
void window_close_requested();
void window_clicked();  // a left click in the window (the viewer's; a program ignores it)
void toggle_window_recording();
bool recording_on();  // a recording (VGAFX_RECORD or F9) is being written
void save_screenshot();
void save_instant_replay();  // Ctrl+R
void take_screenshot();      // the frame now, named and printed

// A window recording (VGAFX_RECORD, F9 or a replay being saved) is falling
// behind: the status line shows it.
bool encoder_behind();

}  // namespace host

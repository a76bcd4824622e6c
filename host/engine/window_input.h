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
bool recording_on();  // a recording (VGAFX_RECORD or F9, the viewer's too) is being written
// The instant replay is being saved (under a viewer: by the viewer).
bool replay_being_saved();
// Under a viewer: what it records of the run, kViewerRecords and
// kViewerSavesReplay (engine_link.h); returns the run's clock now, where an
// F9 recording of it starts or ends.
long long viewer_records(int bits);
void save_screenshot();
void save_instant_replay();  // Ctrl+R
void take_screenshot();      // the frame now, named and printed
// The timeline's keys (the viewer's window): frames or seconds back (< 0) or
// forward, the oldest kept or the newest frame. A program's own window has none.
void timeline_frames(int n);
void timeline_seconds(int n);
void timeline_edge(bool oldest);

// A window recording (VGAFX_RECORD, F9 or a replay being saved) is falling
// behind: the status line shows it.
bool encoder_behind();

}  // namespace host

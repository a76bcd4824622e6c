// time_control.h - the user's hold on program time in the window: pause,
// single steps and speed, and the figures the status line shows.
//
// Pause holds the program at its next frame boundary with program time
// standing still; a step runs it to the following one.
//
// The host asks program_time_ns() wherever the window backend needs the time
// and sleeps through real_ns_until(); at every frame boundary it calls
// frame_passed() and then blocks while holds_at_frame_boundary() says so,
// waiting for window events. The window's host keys call the key functions.
// Headless nothing here is used: the virtual clock stays as it is.
#pragma once

namespace host {

void time_control_start();
// Program time jumps to program_ns and runs on from there (never backwards).
void time_control_continue_from(long long program_ns);

// Program time in nanoseconds since the start.
long long program_time_ns();
// Real time since the program started, whatever the speed or pauses.
long long real_ns_since_start();
// Real nanoseconds to sleep until program time reaches target: 0 when it has,
// -1 while paused (wait for events instead).
long long real_ns_until(long long program_target);
// The program waits until target / its wait ended (see ProgramClock).
void program_waits_for(long long program_target);
void program_waited(long long program_target);

// A frame boundary (poll number poll); waited: the program waited since the
// previous one.
void frame_passed(long poll, bool waited);
// True while the program is to stay blocked at this frame boundary; ends a
// single step that reached it and starts the next one of a held step key.
bool holds_at_frame_boundary(long poll);
// How long the host may wait for an event while holding (a held step key
// needs waking up).
int hold_wait_ms();

// The keys.
void toggle_pause();
void step_key(bool down);
void change_speed(int steps);  // +1 twice as fast, -1 half as fast
void normal_speed();
// The run goes on from an earlier frame `poll` at program time program_ns, playing.
void time_control_resume_at(long long program_ns, long poll);

struct TimeStatus {
  long frame = 0;            // the poll count
  long long program_ns = 0;  // program time since start
  int speed_exponent = 0;    // speed asked: 2^exponent
  double speed_reached = 1;  // program seconds per real second, lately
  double fps = 0;            // frames per real second, lately
  bool paused = false;
  long oldest = 0, live = 0;  // the timeline's kept range and live frame (0: none)
};
TimeStatus time_status();

}  // namespace host

// timeline.h - back and forth through a run shown by the viewer, and resume
// from any frame kept, for a program running as an engine (VGAFX_ENGINE).
//
// The program's process is copied (fork) at frame boundaries: each copy, a
// snapshot, is the program frozen there and waits. To show an earlier frame
// F, the nearest snapshot at or before F makes a worker (another copy) that
// replays the run's session from there to F with nothing shown and no
// waiting, and hands frame F over; a worker asked to resume becomes the
// program, the later history dropped. The session of the run is kept in
// memory shared by all of them, and so is the frame times' index.
//
// The process the viewer started stays as the run's supervisor: it adopts
// every copy (a child subreaper), passes the viewer's signals to the live
// one and ends with its exit status; everything else dies with it.
//
// A run started with VGAFX_TIMELINE=later (a menu tile's preview) keeps its
// session in that memory from the start but makes no copy until the viewer
// sends kTimelineBegin; the timeline then begins at the next frame boundary.
//
// The host calls:
//   timeline_start();                           // at init, before the clocks
//   timeline_frame_boundary(poll, program_ns);  // at the end of every frame boundary
//   timeline_service();                         // while held at a frame boundary
//   if (timeline_message(m)) ...                // a viewer's message, taken
#pragma once

#include <cstddef>

#include "engine_link.h"
#include "display.h"

namespace host {

void timeline_start();
bool timeline_on();
// A saved session replayed in the window: the host replays it at once
// (headless, recorded in the timeline) up to its last frame, then shows it paused.
void timeline_replay_at_once(long last_poll);
// Where the session is kept in memory (nullptr: not kept).
char* timeline_session_buffer(size_t* bytes);
void timeline_frame_boundary(long poll, long long program_ns);
void timeline_service();
bool timeline_busy();  // a worker is on its way to the frame asked for
bool timeline_message(const EngineMessageBody& m);
// An earlier frame is shown: its display, number and program time.
const Display* timeline_shown(long* frame, long long* program_ns);
// The oldest frame kept and the live program's frame (0, 0 without a timeline).
void timeline_range(long* oldest, long* live);

// The snapshots to keep: given their program times (ascending) at time now,
// the index of one to drop, or -1 when all stay. Dense recent, sparse old:
// neighbours closer than the spacing for the age are merged; the oldest and
// the newest always stay; beyond `most` the closest pair gives way.
int snapshot_to_drop(const long long* times, int count, long long now, int most);

// --- what the host does for the timeline (host.cpp) ---
class SessionWriter;
const SessionWriter& host_session();
// Replays the session's text from the point a run that had `keys` key and
// `times` time events stands, headless and without waiting, recording nothing.
void host_replay_text(const char* text, size_t bytes, long long keys, long long times);
// The replay ends here: the run is live in the window from this frame, its
// session cut at `cut` bytes and recorded on; replaying: the run's session
// (the text kept) plays on from here in the window.
void host_go_live(size_t cut, bool replaying);
// The saved session replayed at once has reached its end: shown, paused.
void host_end_fast_replay();

}  // namespace host

// timeline_none.cpp - the timeline where a program's process cannot be
// copied (the browser): none is kept, and the host's calls do nothing.
#include "timeline.h"
#include "window_backend.h"

namespace host {

void timeline_start() {}
bool timeline_on() { return false; }
void timeline_replay_at_once(long) {}
char* timeline_session_buffer(size_t*) { return nullptr; }
void timeline_frame_boundary(long, long long) {}
void timeline_service() {}
bool timeline_busy() { return false; }
void window_unshown(bool) {}  // the page replays nothing unseen

}  // namespace host

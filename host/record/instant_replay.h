// instant_replay.h - the window keeps the last 30 seconds it showed; a save
// (Ctrl+R) writes them as a video (the format of the file's ending) on a
// thread of its own and prints the outcome.
//
// The window calls instant_replay_add_frame for every picture it shows; the
// exit paths call instant_replay_finish.
#pragma once

#include <string>

#include "recording.h"

namespace host {

void instant_replay_add_frame(long long time_ns);
// Whether frames are kept from now on (until it is called: as
// VGAFX_INSTANT_REPLAY says; the viewer's message when it enlarges a preview).
void instant_replay_keep(bool keep);
// False (with why) when nothing can be saved now.
bool instant_replay_save(const std::string& path, RecordSize size, std::string* why);
bool instant_replay_saving();
// Forgets the frames kept (the run went back to an earlier frame).
void instant_replay_reset();
// Waits for a save under way; cancel: stops it and removes its file (the run
// ends on a signal or a lost display, and must end soon).
void instant_replay_finish(bool cancel);

}  // namespace host

// recorder.h - a recording of the display in the format of the file's ending
// (GIF here, the videos through vgafx-video.so).
//
// recorder_open, then recorder_add_frame at every frame boundary with the
// frame's time, then recorder_close with the end time.
#pragma once

#include <string>

#include "recording.h"

namespace host {

// threaded: frames are encoded on a thread of their own (the window), else
// on the caller's. fresh: the name is one the host made up, so the file must
// not exist yet. nullptr (with why) when the ending is unknown or the file
// cannot be made.
struct Recorder;
Recorder* recorder_open(const std::string& path, RecordSize size, bool threaded, bool fresh, std::string* why);
// A GIF that is a clip played in a loop: its last frame is shown as long as
// the frame before it, not until the run ended (a program that fades out
// after the clip's last frame does not freeze the loop). Call before the first frame.
void recorder_loop_clip(Recorder* r);
// The display (or d) as the frame from time_ns on. False (with why) once a
// write has failed; the recording is then dead.
bool recorder_add_frame(Recorder* r, long long time_ns, std::string* why, const Display& d = g_display);
// Finishes the file and puts it at its name; false (with why) when it could
// not be, and the unfinished file is removed (what was at the name stays).
// replaced: the words naming a file the recording replaced, if any.
bool recorder_close(Recorder* r, long long end_time_ns, std::string* why, std::string* replaced = nullptr);
// recorder_close, then one line naming the file and the reason when it
// failed, or the file it replaced; r is nullptr afterwards.
bool recorder_finish(Recorder*& r, const std::string& path, long long end_time_ns);
// The recording thread has fallen behind the program (frames are waiting).
bool recorder_behind(const Recorder* r);

}  // namespace host

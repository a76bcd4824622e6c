// engine_link.h - what a program running as an engine and the viewer that
// shows it share: a block of shared memory holding the display and the
// figures of the status line, and a socket of small fixed-size messages.
//
// The viewer makes both (a memfd and a SOCK_SEQPACKET socket pair), starts
// the program with VGAFX_ENGINE="SHM_FD,SOCKET_FD" and keeps the other end.
// At every frame boundary the engine writes the display into the block (only
// when the picture changed; else it says picture_same) and sends kFrame
// marked as a boundary, with the time the frame is stamped with; it sends
// kFrame again, unmarked, when the picture shown changes between boundaries
// (a present, a palette load, an earlier frame of the timeline) or for the
// status line's figures. It touches the block again only after the viewer
// has answered kFrameTaken, having copied what it shows, so no frame is ever
// seen half written. The viewer's recorders (F9, the instant replay, F12)
// take the boundary frames, so what they write is what the program's own
// host would write; the viewer says with kRecording whether it records or
// saves a replay (the timeline does not go back meanwhile), and the engine
// answers kRecordingNoted with its clock then, where an F9 recording starts
// or ends. As it exits the engine sends kEnding with its clock, the end of a
// recording under way. Every other message the viewer sends at any time: the
// user's keys and the host keys the program's host acts on (time control,
// views, the timeline). The engine says it is alive with kAlive while it
// waits without making frames.
//
// Edit and continue: kSessionCopy asks the engine for its session so far; at
// its next frame boundary (at once when it stands at one) it writes it to
// VGAFX_SESSION_COPY and answers kSessionCopied with the frame it ends at.
// A new build started on that copy (VGAFX_REPLAY, VGAFX_CONTINUE=1) replays
// it unseen and sends kCutReached at its last frame, then waits for
// kContinue (value 1: held there, paused) before it shows that frame and
// goes on live. Both wait until the viewer has read everything they printed
// before they send, so the viewer can compare the two runs' text.
#pragma once

#include <cstdint>

#include "view_window.h"

namespace host {

struct EngineFrame {
  uint32_t kind;          // DisplayKind
  uint32_t picture_same;  // 1: the picture is the one sent before
  uint32_t boundary;      // 1: the picture of frame boundary `frame`, shown live for the first time
  uint32_t held;          // 1: the program stands at its frame boundary (paused), or an earlier frame is shown
  int64_t frame;          // the poll count
  int64_t program_ns;
  int64_t boundary_ns;  // a boundary's time, as its recordings stamp it (the run's clock)
  int32_t speed_exponent;
  uint32_t paused;
  double speed_reached;
  double fps;
  uint32_t recording_on;
  uint32_t encoder_behind;
  int64_t timeline_oldest;  // the oldest frame kept; 0: no timeline
  int64_t timeline_live;    // the live program's frame (frame: the one shown)
  uint8_t visible[64000];
  uint8_t dac[768];
  uint8_t line_screen[640 * 480];
  uint32_t true_pixels[64000];
  // The view the viewer asked for (kViewNext), drawn at the same frame
  // boundary; its pixels are copied only while one is shown.
  ShownView view;
};

enum class EngineMessage : int32_t {
  // engine -> viewer
  kFrame = 1,
  kAlive,
  kSessionCopied,  // value: the frame the copy ends at, -1: it could not be written
  kCutReached,     // value: the frame
  kRecordingNoted,  // value: kRecording's bits as the engine now holds them; time_ns: its clock then
  kEnding,          // the program ends; time_ns: its clock then
  // viewer -> engine
  kFrameTaken = 100,
  kKey,      // value: a character code
  kKeyPair,  // value: a scan code (0 first, then it)
  kEscDown,
  kEscUp,
  kClose,  // the user closed the window
  kPause,
  kStep,   // value: 1 pressed, 0 released
  kSpeed,  // value: +1 or -1
  kNormalSpeed,
  kRecording,  // value: kViewerRecords | kViewerSavesReplay, as they now hold
  kShowNext,
  kShowPrevious,
  kShowEsc,         // the show's time for the program is up: Esc, as the user would press it
  kViewNext,        // Ctrl+X
  kViewBeside,      // Ctrl+Shift+X
  kViewProbe,       // value: x * 65536 + y of the view shown, -1: none
  kTimelineStep,    // value: frames forward (> 0) or back
  kTimelineSecond,  // value: +1 a second forward, -1 back
  kTimelineOldest,
  kTimelineNewest,
  kSessionCopy,
  kContinue,  // value: 1 paused, 0 running
  kTimelineBegin,    // a preview enlarged (VGAFX_TIMELINE=later): the timeline begins at the next frame boundary
};

struct EngineMessageBody {
  EngineMessage type;
  int32_t value;
  int64_t time_ns = 0;
};

// kRecording's bits.
constexpr int kViewerRecords = 1;      // an F9 recording is being written
constexpr int kViewerSavesReplay = 2;  // the instant replay is being saved

// The environment variable the viewer sets, "SHM_FD,SOCKET_FD".
constexpr const char* kEngineVariable = "VGAFX_ENGINE";

}  // namespace host

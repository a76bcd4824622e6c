// engine_link.h - what a program running as an engine and the viewer that
// shows it share: a block of shared memory holding the display and the
// figures of the status line, and a socket of small fixed-size messages.
//
// The viewer makes both (a memfd and a SOCK_SEQPACKET socket pair), starts
// the program with VGAFX_ENGINE="SHM_FD,SOCKET_FD" and keeps the other end.
// At a frame boundary (and when the picture changed) the engine writes the
// display into the block and sends kFrame; it touches the block again only
// after the viewer has answered kFrameTaken, having copied what it shows, so
// no frame is ever seen half written. Every other message the viewer sends
// at any time: the user's keys and the host keys the program's host acts on
// (time control, screenshots, recordings). The engine says it is alive with
// kAlive while it waits without making frames.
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
  int64_t frame;          // the poll count
  int64_t program_ns;
  int32_t speed_exponent;
  uint32_t paused;
  double speed_reached;
  double fps;
  uint32_t recording_on;
  uint32_t encoder_behind;
  int64_t timeline_oldest;  // the oldest frame kept; 0: no timeline
  int64_t timeline_live;    // the live program's frame (frame: the one shown)
  // Not empty: F12 asked for the picture as the window shows it; the viewer
  // saves it under this name once it shows this frame, and says so.
  char window_shot_path[4096];
  int64_t window_shot_frame;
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
  kScreenshot,
  kRecordToggle,
  kReplaySave,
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
  kInstantReplayOn,  // a preview enlarged: the frames for Ctrl+R are kept from now on
};

struct EngineMessageBody {
  EngineMessage type;
  int32_t value;
};

// The environment variable the viewer sets, "SHM_FD,SOCKET_FD".
constexpr const char* kEngineVariable = "VGAFX_ENGINE";

}  // namespace host

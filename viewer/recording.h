// recording.h - what the viewer keeps of the program it shows: the F9
// recording, the instant replay (the last 30 seconds; Ctrl+R saves them) and
// F12's screenshots. All of them are taken from the frame boundaries the
// engine hands over, stamped with the engine's clock, so that they hold what
// the program's own host would have written; and since the viewer holds
// them, a program that crashes or is killed loses none of it.
//
//   engine.listen(&viewer::g_recording);          // the program shown
//   viewer::g_recording.program_starts(&engine);  // its own replay, from nothing
//   viewer::g_recording.toggle();                 // F9 (save_replay: Ctrl+R, screenshot: F12)
//   viewer::g_recording.tick();                   // now and then: tells the engine what is saved
//   viewer::g_recording.program_ended();          // an F9 recording ends with its program
//   viewer::g_recording.finish(cancel);           // the viewer ends: waits for a replay being saved
//
// The engine is told whether an F9 recording or a save runs (its timeline
// does not go back meanwhile) and answers with its clock: an F9 recording
// holds the frame boundaries from that answer to the one that stops it, and
// ends at the engine's clock then, or where the program ended (its last word,
// else its last frame and one refresh more).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "engine_process.h"

namespace host {
struct Recorder;
}

namespace viewer {

class Recording final : public FrameListener {
 public:
  void program_starts(EngineProcess* engine);
  void program_ended();
  void toggle();
  void save_replay();
  void screenshot(const host::Display& shown, long frame);  // the frame the window shows now
  void tick();
  void finish(bool cancel);
  // The status line's figures, without waiting for the reading thread.
  bool on();
  bool behind();
  // F12 under VGAFX_SCREENSHOT=window: the name and the frame whose picture
  // the window is to save once it shows it, when one is waiting.
  bool take_window_shot(long shown_frame, std::string* path, long* frame);

  void frame(const host::Display& display, const FrameFacts& facts) override;
  void recording_noted(int bits, long long time_ns) override;
  void ending(long long time_ns) override;

 private:
  int bits_wanted() const;
  void tell_engine();
  void shoot(const host::Display& display, long frame);
  bool end_recording(long long end_ns);

  std::atomic<bool> on_{false}, behind_{false};
  std::mutex lock_;  // the reading thread and the window's share what follows
  EngineProcess* engine_ = nullptr;
  host::Recorder* recorder_ = nullptr;
  std::string recording_path_;
  bool stopping_ = false;  // F9 stopped it: it ends at the engine's answer
  bool adding_ = false;    // the engine has answered: its frame boundaries go in
  int bits_told_ = 0;
  long last_boundary_ = 0;
  long long last_boundary_ns_ = 0;
  bool ending_told_ = false;
  long long ending_ns_ = 0;
  bool shot_wanted_ = false;
  bool held_ = false;  // the newest frame: the program stands at it
  host::DisplayKind kind_ = host::DisplayKind::Text;
  std::string window_shot_;
  long window_shot_frame_ = 0;
};

extern Recording g_recording;

}  // namespace viewer

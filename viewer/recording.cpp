// recording.cpp - the F9 recording, the instant replay and F12's screenshots
// of the program the viewer shows (recording.h).
#include "recording.h"

#include <cstdio>

#include "capture.h"
#include "instant_replay.h"
#include "recorder.h"
#include "run.h"

namespace viewer {

Recording g_recording;

namespace {
constexpr long long kRefreshNs = 1000000000LL / 70;  // a program that died: its last frame lasts one refresh
}

void Recording::program_starts(EngineProcess* engine) {
  std::lock_guard<std::mutex> hold(lock_);
  engine_ = engine;
  bits_told_ = 0;
  last_boundary_ = 0;
  last_boundary_ns_ = 0;
  ending_told_ = false;
  shot_wanted_ = held_ = false;
  kind_ = host::DisplayKind::Text;
  window_shot_.clear();
  // A replay being saved empties the frames kept when it is done.
  if (!host::instant_replay_saving()) host::instant_replay_reset();
}

void Recording::program_ended() {
  std::lock_guard<std::mutex> hold(lock_);
  engine_ = nullptr;
  shot_wanted_ = false;
  if (!recorder_) return;
  if (ending_told_) {
    end_recording(ending_ns_);
    return;
  }
  // It died without a word (a crash, SIGKILL): the file ends with its last frame.
  std::string path = recording_path_;
  if (end_recording(last_boundary_ns_ + kRefreshNs))
    std::fprintf(stderr, "vgafx: recording stopped with frame %ld, the last the program made: %s\n", last_boundary_,
                 host::escaped(path).c_str());
}

void Recording::toggle() {
  std::lock_guard<std::mutex> hold(lock_);
  if (recorder_) {
    if (!stopping_) {
      stopping_ = true;
      tell_engine();
    }
    return;
  }
  if (!engine_ || !engine_->running()) return;
  const host::Settings& s = host::settings();
  std::string path = host::new_save_path(s.f9_ending), why;
  recorder_ = host::recorder_open(path, s.record_size, true, true, &why);
  if (!recorder_) {
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", host::escaped(path).c_str(), why.c_str());
    return;
  }
  recording_path_ = path;
  stopping_ = adding_ = false;
  on_ = true;
  std::fprintf(stderr, "vgafx: recording %s\n", host::escaped(path).c_str());
  tell_engine();
}

void Recording::save_replay() {
  std::lock_guard<std::mutex> hold(lock_);
  const host::Settings& s = host::settings();
  std::string path = host::new_save_path("-replay" + s.replay_ending), why;
  if (!host::instant_replay_save(path, s.record_size, &why)) {
    std::fprintf(stderr, "vgafx: cannot save the replay %s: %s\n", host::escaped(path).c_str(), why.c_str());
    return;
  }
  std::fprintf(stderr, "vgafx: saving the last 30 seconds as %s\n", host::escaped(path).c_str());
  tell_engine();
}

void Recording::screenshot(const host::Display& shown, long frame) {
  std::lock_guard<std::mutex> hold(lock_);
  if (shown.kind == host::DisplayKind::Text) return;
  // A program held at its frame boundary makes no frame to take: the one shown is it.
  if (held_) return shoot(shown, frame);
  shot_wanted_ = true;
}

void Recording::tick() {
  // Not now when the reading thread is busy (a recording being finished): the window goes on.
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (hold.owns_lock() && bits_wanted() != bits_told_) tell_engine();
}

void Recording::finish(bool cancel) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (recorder_) end_recording(ending_told_ ? ending_ns_ : last_boundary_ns_ + kRefreshNs);
  }
  host::instant_replay_finish(cancel);
}

bool Recording::on() { return on_.load(); }

bool Recording::behind() { return behind_.load(); }

bool Recording::take_window_shot(long shown_frame, std::string* path, long* frame) {
  std::lock_guard<std::mutex> hold(lock_);
  // Not before the window shows the frame it was asked with (or a later one).
  if (window_shot_.empty() || (!held_ && shown_frame < window_shot_frame_)) return false;
  path->swap(window_shot_);
  window_shot_.clear();
  *frame = window_shot_frame_;
  return true;
}

// The reading thread: every frame handed over, in order.
void Recording::frame(const host::Display& display, const FrameFacts& facts) {
  std::lock_guard<std::mutex> hold(lock_);
  held_ = facts.held;
  if (!facts.boundary || display.kind == host::DisplayKind::Text) return;
  // Frame numbers that go back: the run resumed from an earlier frame, and
  // what the replay kept of the later ones never happened.
  if (facts.frame <= last_boundary_ && !host::instant_replay_saving()) host::instant_replay_reset();
  last_boundary_ = facts.frame;
  last_boundary_ns_ = facts.boundary_ns;
  if (shot_wanted_) shoot(display, facts.frame);
  std::string why;
  if (recorder_ && adding_ && !host::recorder_add_frame(recorder_, facts.boundary_ns, &why, display)) {
    host::recorder_close(recorder_, facts.boundary_ns, nullptr);
    recorder_ = nullptr;
    on_ = behind_ = false;
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", host::escaped(recording_path_).c_str(), why.c_str());
  }
  behind_ = host::recorder_behind(recorder_);
  host::instant_replay_add_frame(facts.boundary_ns, display);
}

void Recording::recording_noted(int bits, long long time_ns) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!recorder_) return;
  if (bits & host::kViewerRecords) {
    adding_ = true;  // from the engine's next frame boundary on
  } else if (stopping_ && end_recording(time_ns)) {
    std::fprintf(stderr, "vgafx: recording stopped\n");
  }
}

void Recording::ending(long long time_ns) {
  std::lock_guard<std::mutex> hold(lock_);
  ending_told_ = true;
  ending_ns_ = time_ns;
}

int Recording::bits_wanted() const {
  return (recorder_ && !stopping_ ? host::kViewerRecords : 0) |
         (host::instant_replay_saving() ? host::kViewerSavesReplay : 0);
}

void Recording::tell_engine() {
  bits_told_ = bits_wanted();
  if (engine_ && engine_->running()) engine_->send(host::EngineMessage::kRecording, bits_told_);
}

void Recording::shoot(const host::Display& display, long frame) {
  shot_wanted_ = false;
  const host::Settings& s = host::settings();
  std::string path = host::new_save_path(".png"), why;
  if (s.screenshot == host::ScreenshotKind::Window) {
    window_shot_ = path;
    window_shot_frame_ = frame;
    return;
  }
  bool written = host::write_display_png(path, &why, s.screenshot == host::ScreenshotKind::FourThree, display);
  host::report_screenshot(path, written, why, frame);
}

bool Recording::end_recording(long long end_ns) {
  stopping_ = adding_ = false;
  on_ = behind_ = false;
  return host::recorder_finish(recorder_, recording_path_, end_ns);
}

}  // namespace viewer

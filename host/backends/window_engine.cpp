// window_engine.cpp - the engine backend: the program opens no window of its
// own; the viewer that started it (VGAFX_ENGINE) shows its display and sends
// it the user's keys (engine_link.h says how the two talk).
//
// Time stays the window's (real time, scaled and held by time control); the
// viewer's host keys arrive here as messages and act as they would in a
// window of the program's own. A viewer that goes away is a display lost.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine_link.h"
#include "display.h"
#include "frame.h"
#include "run.h"
#include "window_input.h"
#include "capture.h"
#include "instant_replay.h"
#include "session.h"
#include "window_backend.h"
#include "platform.h"
#include "time_control.h"
#include "view_window.h"
#include "timeline.h"

namespace host {

namespace {

constexpr long long kNsPerMs = 1000000LL;
constexpr long long kStatusRefreshNs = 50 * kNsPerMs;  // the status line's figures, without a new picture
constexpr long long kAliveEveryNs = 1000 * kNsPerMs;

EngineFrame* g_shared = nullptr;
std::string g_window_shot;  // the name the viewer saves its picture under, with the next frame
long g_window_shot_frame = 0;
bool g_sent_once = false;
int64_t g_view_sent = -1;  // the drawing of the view last handed over
long long g_last_sent_ns = 0;

int socket_fd() { return settings().engine_socket_fd; }

bool map_shared() {
  if (g_shared) return true;
  void* p = mmap(nullptr, sizeof(EngineFrame), PROT_READ | PROT_WRITE, MAP_SHARED, settings().engine_shm_fd, 0);
  if (p == MAP_FAILED) return false;
  g_shared = static_cast<EngineFrame*>(p);
  return true;
}

void send_message(EngineMessage type, int value = 0) {
  EngineMessageBody m{type, value};
  while (send(socket_fd(), &m, sizeof m, MSG_NOSIGNAL) < 0) {
    if (errno == EINTR) continue;
    display_lost();
  }
  g_last_sent_ns = platform_monotonic_ns();
}

// What the viewer asks, done as the window's keys would do it.
void act_on(const EngineMessageBody& m) {
  if (timeline_message(m)) return;
  switch (m.type) {
    case EngineMessage::kKey: queue_key(m.value); break;
    case EngineMessage::kKeyPair: queue_key_pair(m.value); break;
    case EngineMessage::kEscDown: set_esc_pressed(); break;
    case EngineMessage::kEscUp: set_esc_released(); break;
    case EngineMessage::kClose: window_close_requested(); break;
    case EngineMessage::kPause: toggle_pause(); break;
    case EngineMessage::kStep: step_key(m.value != 0); break;
    case EngineMessage::kSpeed: change_speed(m.value); break;
    case EngineMessage::kNormalSpeed: normal_speed(); break;
    case EngineMessage::kScreenshot: save_screenshot(); break;
    case EngineMessage::kRecordToggle: toggle_window_recording(); break;
    case EngineMessage::kReplaySave: save_instant_replay(); break;
    case EngineMessage::kShowNext: show_control("next"); break;
    case EngineMessage::kShowPrevious: show_control("previous"); break;
    case EngineMessage::kViewNext: view_next(); break;
    case EngineMessage::kViewBeside: view_beside(); break;
    case EngineMessage::kViewProbe:
      view_probe(m.value < 0 ? -1 : m.value >> 16, m.value < 0 ? -1 : m.value & 0xFFFF);
      break;
    case EngineMessage::kSessionCopy: copy_session_for_viewer(); break;
    case EngineMessage::kInstantReplayOn: instant_replay_keep(true); break;
    case EngineMessage::kShowEsc:
      // Pressed and let go, with time running, so that the program ends in
      // its own way (a fade, its credits) however long that takes.
      if (time_status().paused) toggle_pause();
      queue_key(27);
      set_esc_pressed();
      break;
    default: break;
  }
}

// Receives one message, waiting up to timeout_ms (-1: for ever); false when
// none came in time. The viewer's end closing is a lost display.
bool receive(int timeout_ms, EngineMessageBody* m) {
  pollfd p{socket_fd(), POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n < 0 && errno == EINTR) return false;
  if (n <= 0) return false;
  ssize_t got = recv(socket_fd(), m, sizeof *m, 0);
  if (got == static_cast<ssize_t>(sizeof *m)) return true;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  display_lost();
}

// The display to show: an earlier frame of the timeline's, or the live one.
const Display& display_shown() {
  long frame;
  long long ns;
  const Display* shown = timeline_shown(&frame, &ns);
  return shown ? *shown : g_display;
}

bool picture_same_as_shared() {
  const Display& d = display_shown();
  if (static_cast<uint32_t>(d.kind) != g_shared->kind) return false;
  switch (d.kind) {
    case DisplayKind::Mode13h:
      return std::memcmp(d.visible, g_shared->visible, sizeof d.visible) == 0 &&
             std::memcmp(d.dac, g_shared->dac, sizeof d.dac) == 0;
    case DisplayKind::LineGraphics: return std::memcmp(d.line_screen, g_shared->line_screen, sizeof d.line_screen) == 0;
    case DisplayKind::TrueColour: return std::memcmp(d.true_pixels, g_shared->true_pixels, sizeof d.true_pixels) == 0;
    case DisplayKind::Text: return true;
  }
  return false;
}

void copy_picture() {
  const Display& d = display_shown();
  g_shared->kind = static_cast<uint32_t>(d.kind);
  if (d.kind == DisplayKind::Mode13h) {
    std::memcpy(g_shared->visible, d.visible, sizeof d.visible);
    std::memcpy(g_shared->dac, d.dac, sizeof d.dac);
  } else if (d.kind == DisplayKind::LineGraphics) {
    std::memcpy(g_shared->line_screen, d.line_screen, sizeof d.line_screen);
  } else if (d.kind == DisplayKind::TrueColour) {
    std::memcpy(g_shared->true_pixels, d.true_pixels, sizeof d.true_pixels);
  }
}

// The view with the frame, its pixels only while one is shown.
void copy_view() {
  const ShownView& v = shown_view();
  ShownView& to = g_shared->view;
  to.layout = v.layout;
  to.serial = v.serial;
  g_view_sent = v.serial;
  if (v.layout == ViewLayout::Picture) return;
  std::memcpy(&to, &v, offsetof(ShownView, rgb));
  std::memcpy(to.rgb, v.rgb, static_cast<size_t>(v.width) * v.height * 3);
}

void copy_status() {
  TimeStatus t = time_status();
  g_shared->frame = t.frame;
  g_shared->program_ns = t.program_ns;
  g_shared->speed_exponent = t.speed_exponent;
  g_shared->paused = t.paused;
  g_shared->speed_reached = t.speed_reached;
  g_shared->fps = t.fps;
  g_shared->recording_on = recording_on();
  g_shared->encoder_behind = encoder_behind();
  long oldest, live, frame;
  long long ns;
  timeline_range(&oldest, &live);
  g_shared->timeline_oldest = oldest;
  g_shared->timeline_live = live;
  if (timeline_shown(&frame, &ns)) {
    g_shared->frame = frame;
    g_shared->program_ns = ns;
  }
}

// Hands the display to the viewer and waits until it has taken it; the
// messages that come meanwhile are acted on in their order.
void send_frame(bool force) {
  if (!map_shared()) display_lost();
  bool same = g_sent_once && picture_same_as_shared();
  bool view_same = shown_view().serial == g_view_sent;
  bool shot = !g_window_shot.empty();
  if (same && view_same && !force && !shot && platform_monotonic_ns() - g_last_sent_ns < kStatusRefreshNs) return;
  if (!same) copy_picture();
  g_shared->picture_same = same;
  copy_view();
  copy_status();
  std::snprintf(g_shared->window_shot_path, sizeof g_shared->window_shot_path, "%s", g_window_shot.c_str());
  g_shared->window_shot_frame = g_window_shot_frame;
  g_window_shot.clear();
  g_sent_once = true;
  send_message(EngineMessage::kFrame);
  EngineMessageBody m;
  for (;;) {
    if (!receive(-1, &m)) continue;
    if (m.type == EngineMessage::kFrameTaken) break;
    act_on(m);
  }
}

// Waits (a second at most) until the viewer has read everything the program
// wrote on standard output, so that what the viewer has of it is all of it.
void wait_until_output_read() {
  std::fflush(stdout);
  for (int i = 0; i < 1000; ++i) {
    int unread = 0;
    if (ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0 || unread == 0) return;
    platform_sleep_ns(kNsPerMs);
  }
}

}  // namespace

void engine_window_session_copied(long poll) {
  wait_until_output_read();
  send_message(EngineMessage::kSessionCopied, static_cast<int>(poll));
}

bool engine_window_reached_cut(long poll) {
  wait_until_output_read();
  send_message(EngineMessage::kCutReached, static_cast<int>(poll));
  EngineMessageBody m;
  for (;;) {
    if (!receive(-1, &m)) continue;
    if (m.type == EngineMessage::kContinue) return m.value != 0;
    act_on(m);
  }
}

bool engine_window_open(DisplayKind) { return map_shared(); }

void engine_window_close() {
  DisplayKind before = g_display.kind;
  g_display.kind = DisplayKind::Text;
  send_frame(true);
  g_display.kind = before;
}

bool engine_window_is_open() { return true; }  // the viewer is there from the start

void engine_window_show() { send_frame(false); }

void engine_window_show_frame() { send_frame(true); }

void engine_window_pump_events() {
  EngineMessageBody m;
  while (receive(0, &m)) act_on(m);
  // F12 while held at a frame boundary (paused): no frame comes to carry it;
  // nor a view asked for then, which is drawn at once.
  if (!g_window_shot.empty() || (g_sent_once && at_frame_boundary() && shown_view().serial != g_view_sent))
    send_frame(true);
  if (platform_monotonic_ns() - g_last_sent_ns >= kAliveEveryNs) send_message(EngineMessage::kAlive);
}

void engine_window_wait_events(int timeout_ms) {
  EngineMessageBody m;
  if (receive(timeout_ms, &m)) act_on(m);
  engine_window_pump_events();
}

// The viewer sees the socket close as the process ends.
void engine_window_shutdown() {}

void engine_window_screenshot(const std::string& path, long frame) {
  if (path.size() >= sizeof g_shared->window_shot_path) {
    report_screenshot(path, false, "the name is too long", frame);
    return;
  }
  g_window_shot = path;
  g_window_shot_frame = frame;
}

}  // namespace host

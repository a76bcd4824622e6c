// notice_lines.h - which lines the host writes on standard error to inform
// rather than to fail: a screenshot or a replay saved, a recording started
// or stopped, the last 30 seconds being saved or finished, a window scale
// that did not fit, a program without views asked for one, a session given
// up while the run goes on, no font for the on-screen display. A viewer
// that tells why a program ended never takes one of these for the reason.
//
//   if (!host::is_notice_line(line)) reason = line;
//
// The lines are written by record/screenshot_line.cpp, record/instant_replay.cpp,
// engine/host.cpp, engine/view_window.cpp, backends/window_sdl.cpp and
// ui/overlay.cpp; a new informational line there belongs in this table.
#pragma once

#include <string_view>

namespace host {

inline bool is_notice_line(std::string_view line) {
  constexpr std::string_view kVgafx = "vgafx: ";
  if (line.substr(0, kVgafx.size()) != kVgafx) return false;
  const std::string_view said = line.substr(kVgafx.size());
  for (std::string_view start : {"saved ", "saving the last 30 seconds as ", "recording ", "finishing the replay ",
                                 "scale ", "no monospaced font found"})
    if (said.substr(0, start.size()) == start) return true;
  for (std::string_view end : {" has no views", "; the run goes on without the session"})
    if (said.size() >= end.size() && said.substr(said.size() - end.size()) == end) return true;
  return false;
}

}  // namespace host

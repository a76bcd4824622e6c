// settings.h - the host's settings, read from the VGAFX_* environment variables.
//
//   host::ParsedSettings p = host::parse_settings(std::getenv);
//   if (!p.ok) { std::fputs(host::settings_error_line(p.error).c_str(), stderr); ... }
//
// parse_settings only reads and checks: it creates no folder and opens no
// file, so it can be called in process by the tests. The host calls it once
// (host.cpp, ensure_init) and refuses a malformed value with exit status 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// One item of the key script: at keyboard poll `poll` its codes enter the
// queue (one character code, or 0 and the scan code of a function or arrow key).
struct ScriptItem {
  long poll = 0;
  int codes[2] = {0, 0};
  int count = 0;
  bool esc = false;  // the key is Esc, which also holds the Esc key down
};

// How the window shows the picture: sharp whole-pixel enlargement at 4:3,
// the CRT look at 4:3, or square pixels (320 x 200 stays 16:10).
enum class Look { Sharp, Crt, Square };

// What a recording is written as, from the ending of its file name.
enum class RecordFormat { Gif, Mp4, Mkv, Webm };

// The format a file name ends in (".gif", ".mp4", ".mkv", ".webm"); false
// for any other ending.
bool record_format_of(const std::string& path, RecordFormat* format);
const char* record_ending(RecordFormat format);  // ".gif", ".mp4", ...

// The picture size of a recording. Raw: the program's own size. FourThree: a
// whole-number enlargement of the width with the height corrected to 4:3,
// nearest neighbour. Default: FourThree for videos, Raw for GIFs.
enum class RecordSize { Default, Raw, FourThree };
bool parse_record_size(const char* text, RecordSize* size);  // "raw" or "4:3"
// What F12 saves (VGAFX_SCREENSHOT): the frame at its own size (raw), the
// picture enlarged to 4:3 as the videos are (the default), or the picture
// as the window shows it, its size on the screen and its look (window).
enum class ScreenshotKind { Raw, FourThree, Window };
// A window's place and size on the screen (VGAFX_WINDOW, VGAFX_WINDOW_OUT):
// "X,Y,W,H" or "X,Y,W,H,fullscreen". w == 0: not given.
struct WindowGeometry {
  int x = 0, y = 0, w = 0, h = 0;
  bool fullscreen = false;
};
bool parse_window_geometry(const char* text, WindowGeometry* out);
std::string format_window_geometry(const WindowGeometry& g);  // no newline

struct Settings {
  bool headless = false;
  bool pace = true;
  bool timeline = true;  // VGAFX_TIMELINE: under a viewer, snapshots for going back and forth
  // VGAFX_INSTANT_REPLAY=0: the window keeps no frames for Ctrl+R until the
  // viewer asks (a menu tile's preview, from when it is enlarged)
  bool instant_replay = true;
  bool fullscreen = false;
  int scale = 0;                                          // 0: fit the screen
  Look look = Look::Sharp;                                // VGAFX_LOOK
  std::string capture_dir;                                // empty: off
  std::string capture_view;                               // VGAFX_CAPTURE_VIEW=NAME:DIR, the view's name; empty: off
  std::string capture_view_dir;                           // and its folder
  std::string record_file;                                // empty: off
  RecordSize record_size = RecordSize::Default;           // VGAFX_RECORD_SIZE
  bool record_loop = false;  // VGAFX_RECORD_LOOP=1: the GIF loops, its last frame as long as the one before
  std::string f9_ending = ".gif";                         // VGAFX_F9_FORMAT: what F9 records
  std::string replay_ending = ".mp4";                     // VGAFX_REPLAY_FORMAT: what Ctrl+R saves
  ScreenshotKind screenshot = ScreenshotKind::FourThree;  // VGAFX_SCREENSHOT: what F12 saves
  std::string session_file;                               // VGAFX_SESSION: the session is written there; empty: off
  std::string replay_file;                                // VGAFX_REPLAY: the session replayed; empty: off
  // VGAFX_CONTINUE=1 (set by the viewer that watches the sources): the replay
  // runs unseen and as fast as it can up to its last frame, then the run goes
  // on live in the window from the program time it reached; the session it
  // writes (VGAFX_SESSION) holds the replayed part too.
  bool continue_live = false;
  std::string session_copy_file;  // VGAFX_SESSION_COPY: where the viewer's copies of the session go; empty: off
  std::string keys_left_file;                             // empty: off
  long long start_time_ns = 12LL * 3600 * 1000000000LL;
  long fail_alloc = 0;   // the k-th host_allocate fails; 0: none
  long first_frame = 1;  // capture and recording take frames first..last
  long last_frame = 0x7fffffffL;
  std::vector<ScriptItem> script;  // VGAFX_KEYS and VGAFX_FRAMES, sorted by poll (stable)
  std::string save_dir;            // F12 and F9 files go here; empty: the working folder
  bool launcher = false;           // started by the entry point (VGAFX_LAUNCHER=1)
  std::string show_control_file;   // PageDown/PageUp write next/previous here; empty: off
  std::string show_status;         // the show: where this program stands in it; empty: not in a show
  long show_seconds = 0;           // the show: how long it shows this program; 0: not said
  WindowGeometry window;           // where the window opens; w == 0: the default
  std::string window_out_file;     // the window's last geometry is written here; empty: off
  int engine_shm_fd = -1;          // VGAFX_ENGINE: shown by a viewer through these; -1: not
  int engine_socket_fd = -1;
  // The variables the entry point made from its options (VGAFX_FROM_FLAGS):
  // a message about one of them names the option the user typed.
  std::vector<std::string> from_flags;
};

// The first malformed setting: its variable, its value as given and what
// was expected.
struct SettingsError {
  std::string variable, value, why;
  std::string flag;  // the entry point's option the value came from; empty: the variable itself
};

struct ParsedSettings {
  Settings settings;
  bool ok = true;
  SettingsError error;  // when !ok
};

// Reads every setting through lookup (getenv, or a table in the tests): a
// null result is an unset variable.
using EnvLookup = std::function<const char*(const char* name)>;
ParsedSettings parse_settings(const EnvLookup& lookup);

// The one line that refuses a malformed setting, newline included. The
// value is printed escaped: control characters, quotes and backslashes as
// \xNN, \" and \\, so that a value cannot reach the terminal raw.
std::string settings_error_line(const SettingsError& error);
// A setting as the user gave it, for messages: `--time "29:00:00"` for a
// value from the entry point's option, else `VGAFX_TIME="29:00:00"`.
std::string setting_as_given(const Settings& settings, const std::string& variable, const std::string& value);
// The entry point's option for a variable ("--replay" for VGAFX_REPLAY), or
// nullptr when it has none.
const char* flag_of(const std::string& variable);
std::string escaped(const std::string& text);

}  // namespace host

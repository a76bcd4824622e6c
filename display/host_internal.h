// host_internal.h - the host's shared state, seen by the three faces
// (mode13h.cpp, linegfx.cpp, console.cpp) and the backends. Not for programs.
//
// The folder is named display/ although it holds more than the display: it is
// the host, the display faces the programs draw through and everything else
// they need of the machine (clocks, keyboard, memory, the terminal, signals,
// capture and recording). The faces are what a program sees; the name says so.
//
//   settings.cpp        the VGAFX_* settings and the key script (settings.h)
//   host.cpp            clocks, keys and the frame boundary; the exit paths
//   capture.cpp         the display as a PNG
//   png_file.cpp        PNG files: rows, the window's picture
//   screenshot_line.cpp the line saying where a screenshot went
//   recorder.cpp        the display as an animated GIF
//   window_sdl.cpp      the window (SDL2); window_none.cpp in a build without
//                       SDL; window_web.cpp on the page
//   platform_posix.cpp  clocks, the terminal and signals on POSIX;
//                       platform_web.cpp and terminal_none.cpp in the browser
//
// One display stands behind all faces: text mode, or one of three graphics
// kinds, each with its own picture. The window backend shows it; the capture
// and the recorder take it at every frame boundary (a keyboard poll).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording.h"
#include "settings.h"

struct png_color_struct;  // libpng's palette entry

namespace host {

enum class DisplayKind { Text, Mode13h, LineGraphics, TrueColour };

struct Display {
  DisplayKind kind = DisplayKind::Text;
  uint8_t visible[64000] = {};          // mode 13h image
  uint8_t dac[768] = {};                // mode 13h palette, 6-bit
  uint8_t line_screen[640 * 480] = {};  // 16-colour screen, one index a byte
  uint32_t true_pixels[64000] = {};     // true-colour console, 0x00RRGGBB as shown
};

extern Display g_display;
extern const uint8_t kVgaDefaultPalette[768];
extern const uint8_t kStandard16Colours[16][3];  // 8-bit RGB

const Settings& settings();

// Reads the settings once; exits with status 2 on a malformed one.
void ensure_init();

// Switches the display. enter_graphics returns false when no display can be
// opened (the window backend found none); the caller takes its failure path.
bool enter_graphics(DisplayKind kind);
void enter_text_mode();

// A keyboard poll: the frame boundary of the capture, the recorder, the key
// script, the clocks and the window. Call before answering the poll.
void frame_boundary();

// Key queue.
bool key_queued();
int pop_key();  // the next code; waits (window) or follows the script (headless)
bool esc_held();

// Waits, in the virtual clock headless, sleeping in a window.
void wait_ms(unsigned milliseconds);
void wait_next_retrace();

// Clock reads (each one counts as a read of its own clock).
uint32_t clock_ticks();
uint32_t clock_hundredths();
uint32_t clock_tod_seconds();

// Called after the display's picture changed outside a frame boundary
// (present, palette load), so that the window can show it soon.
void display_changed();

// The display as 8-bit RGB, for the window, screenshots and the recorder.
int display_width();
int display_height();

// A 6-bit DAC level as the 8-bit level shown: the top bits repeat into the
// bottom ones, so 0 stays 0 and 63 becomes 255.
constexpr uint8_t dac_to_8bit(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The palette of a paletted display in 8-bit RGB: the 256 DAC entries in
// mode 13h, the 16 standard colours on the 16-colour screen (the other
// entries black). Returns the number of entries in use: 256, 16, or 0 for
// text and the true-colour console.
int display_palette_rgb(uint8_t rgb[256][3]);
int display_palette_rgb(const Display& d, uint8_t rgb[256][3]);
// A graphics display as 0xFFRRGGBB pixels, its width x height of them (text: nothing).
void display_to_argb(const Display& d, uint32_t* out);

// Program name for window titles and file names.
const char* program_name();

// A new file in the save folder (VGAFX_SAVE_DIR, else the working folder),
// as a whole path: the program's name, the local date and time, a counter and
// the ending (".png", ".gif"). The counter runs through the process and skips
// names that exist, so two saves never get one name.
std::string new_save_path(const std::string& ending);

// Ends the program after its display went away (the X server died, the
// window was destroyed by another client): one line, the terminal restored
// first, the recordings finished, exit status kDisplayLostStatus. Nothing
// calls back into the display on the way out.
constexpr int kDisplayLostStatus = 1;
[[noreturn]] void display_lost();

// Writes a small text file whole (temporary file, renamed into place); on
// failure one line naming the file and the reason, and false.
bool write_text_file(const std::string& path, const std::string& text);

// The show's launcher (VGAFX_SHOW_CONTROL): writes WORD ("next",
// "previous") and a newline to the control file, then presses Esc as one
// window close does.
void show_control(const char* word);

// --- capture.cpp ---
// Writes the current display as a PNG, whole or not at all; false (with
// why set to the reason) on failure.
// four_three: enlarged to 4:3 as the videos are (whole-number widths, rows
// repeated), for screenshots.
bool write_display_png(const std::string& path, std::string* why, bool four_three = false);

// --- png_file.cpp ---
// The picture as the window shows it, as an RGB PNG; false (with why) when
// no window shows one or the file cannot be written.
bool write_window_png(const std::string& path, std::string* why);
// Rows of w x h pixels (palette indices when colours > 0, else RGB) as a
// PNG file, whole or not at all.
bool write_rows_png(const std::string& path, const uint8_t* const* rows, int w, int h, const png_color_struct* palette,
                    int colours, std::string* why);
// Writes width x height RGB pixels (three bytes each, rows top first) as a
// PNG, whole or not at all; rows is room for `height` row pointers.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, const uint8_t** rows,
                   std::string* why);

// --- view_capture.cpp ---
// VGAFX_CAPTURE_VIEW: at frame boundary `poll`, the named view of the views
// the program offered (views.h) as FOLDER/NAME-NNNNNN.png. Ends the run with
// one line and status 2 when the program has no view of that name.
void capture_view_frame(long poll, const std::string& view_name, const std::string& folder);

// --- recorder.cpp ---
// A recording in the format of the file's ending. threaded: frames are
// encoded on a thread of their own (the window), else on the caller's.
// fresh: the name is one the host made up, so the file must not exist yet.
// nullptr (with why) when the ending is unknown or the file cannot be made.
struct Recorder;
Recorder* recorder_open(const std::string& path, RecordSize size, bool threaded, bool fresh, std::string* why);
// False (with why) once a write has failed; the recording is then dead.
bool recorder_add_frame(Recorder* r, long long time_ns, std::string* why);
// Finishes the file and puts it at its name; false (with why) when it could
// not be, and the unfinished file is removed (what was at the name stays).
// replaced: the words naming a file the recording replaced, if any.
bool recorder_close(Recorder* r, long long end_time_ns, std::string* why, std::string* replaced = nullptr);
// The recording thread has fallen behind the program (frames are waiting).
bool recorder_behind(const Recorder* r);

// --- instant_replay.cpp ---
// The window keeps the last 30 seconds it showed; a save writes them as a
// video (the format of the file's ending) on a thread of its own and prints
// the outcome. False (with why) when nothing can be saved now.
void instant_replay_add_frame(long long time_ns);
bool instant_replay_save(const std::string& path, RecordSize size, std::string* why);
bool instant_replay_saving();
// Waits for a save under way; cancel: stops it and removes its file (the run
// ends on a signal or a lost display, and must end soon).
void instant_replay_finish(bool cancel);

// --- host.cpp ---
// A window recording (VGAFX_RECORD, F9 or a replay being saved) is falling
// behind: the status line shows it.
bool encoder_behind();

// --- window backend (window_sdl.cpp, window_none.cpp or window_web.cpp) ---
bool window_open(DisplayKind kind);  // false when no display can be opened
void window_close();
bool window_is_open();
void window_show();  // shows the current display now
// Handles window events: keys into the queue (through the callbacks below).
void window_pump_events();
// Sleeps until a window event comes or timeout_ms pass, then handles them all.
void window_wait_events(int timeout_ms);
void window_shutdown();
// The picture as the window shows it (its size and look, no overlay) as
// 0x00RRGGBB pixels; false without one.
bool window_picture(std::vector<uint32_t>& pixels, int* w, int* h);
// Natively the calls above go to one of two backends (window_backend.cpp):
// the program's own SDL window (window_sdl.cpp, or window_none.cpp without
// SDL), or a viewer showing it (window_engine.cpp) when VGAFX_ENGINE is set.
bool sdl_window_open(DisplayKind kind);
void sdl_window_close();
bool sdl_window_is_open();
void sdl_window_show();
void sdl_window_pump_events();
void sdl_window_wait_events(int timeout_ms);
void sdl_window_shutdown();
bool sdl_window_picture_pixels(std::vector<uint32_t>& pixels, int* w, int* h);
// The viewer's own: a picture it drew (its text screen, the menu) as w x h
// ARGB pixels, kept by the caller while shown; the window's title set again
// from program_name(); a hook that sees each SDL event first (true: taken).
void sdl_window_show_picture(const uint32_t* argb, int w, int h);
void sdl_window_retitle();
using WindowEventHook = bool (*)(const void* sdl_event);
void sdl_window_set_event_hook(WindowEventHook hook);
struct PictureRect;                // overlay.h
PictureRect sdl_window_picture();  // where the picture was drawn last
// Edit and continue (engine_link.h): the session so far was copied (poll:
// the frame it ends at, -1: it could not be), and a continued run's replay
// reached its last frame: true when the run is to be held there, paused.
// Only a viewer is told; a window of the program's own goes on running.
void window_session_copied(long poll);
bool window_reached_cut(long poll);
void engine_window_session_copied(long poll);
bool engine_window_reached_cut(long poll);
bool engine_window_open(DisplayKind kind);
void engine_window_close();
bool engine_window_is_open();
void engine_window_show();
void engine_window_pump_events();
void engine_window_wait_events(int timeout_ms);
void engine_window_shutdown();
// Asks the viewer to save its window's picture with the next frame.
void engine_window_screenshot(const std::string& path, long frame);
// Under a viewer the picture as seen is in the viewer's window: asks it to
// save that (it says where); false when the program shows its own window.
bool window_screenshot_by_viewer(const std::string& path, long frame);
#ifdef __EMSCRIPTEN__
void window_frame_shown(long frame);  // the page: frame N is the picture just shown
bool platform_virtual_clock();        // the page shows the frames of a headless run
#else
inline bool platform_virtual_clock() { return false; }  // virtual exactly when headless
#endif

// --- the platform under the clocks (platform_posix.cpp, or the web's) ---
long long platform_monotonic_ns();
long long platform_time_of_day_ns();   // local time of day now
void platform_sleep_ns(long long ns);  // sleeps; on the web it yields to the browser
void platform_yield();                 // lets the browser run; nothing natively

// Where standard output and standard error reach the same place and the
// program's text left its line open, a newline on standard error, so that
// what comes next starts a line. Every write to standard error does this
// first; the host calls it at exit, for whatever prints after the program.
void end_open_line();

// The terminal on standard input (platform_posix.cpp; terminal_none.cpp on
// the web). terminal_take makes it raw (no echo, no line buffering) when it
// is a terminal and the program is in the foreground; terminal_restore puts
// it back; terminal_read_keys reads what it has now without waiting (0 in the
// background or when it is not raw).
void terminal_take();
bool terminal_is_raw();
void terminal_restore();
int terminal_read_keys(unsigned char* buffer, int size);
// Gives standard input's terminal these settings, even from the background
// (POSIX only: the menu puts the terminal back with it after a program).
void terminal_set(const struct termios& settings);
// The keys n bytes from the terminal stand for, into keys (room for n);
// returns how many. A two-code key (an arrow) is 0 and then its scan code.
struct TerminalKey {
  int code;
  bool two_codes;
};
int terminal_keys(const unsigned char* bytes, int n, TerminalKey* keys);

// Signals: SIGINT and SIGTERM are noted (signal_pending returns the number
// until exit; a second one, or two seconds without a host call, ends the
// program at once with the terminal restored); SIGUSR1 asks for Esc.
// SIGHUP counts as SIGTERM; SIGPIPE is ignored, so a broken standard output
// ends printing, not the program. signals_finishing is called as the exit
// path starts to finish the recordings: from then on further signals wait
// for it, bounded by a fresh two seconds when a signal is what ends the run.
void signals_install();
int signal_pending();
bool esc_request_take();  // true once per SIGUSR1
void signals_finishing();

// Callbacks from the window backend into the host.
void queue_key(int code);
void queue_key_pair(int scan_code);  // 0, then the scan code
void set_esc_pressed();
void set_esc_released();
void window_close_requested();
void window_clicked();  // a left click in the window (the viewer's; a program ignores it)
void toggle_window_recording();
bool recording_on();  // a recording (VGAFX_RECORD or F9) is being written
void save_screenshot();
void save_instant_replay();  // Ctrl+R
void take_screenshot();      // the frame now, named and printed
// The line that says where a screenshot of the given frame went, or why not.
void report_screenshot(const std::string& path, bool written, const std::string& why, long frame);
// The viewer asks for the session so far (VGAFX_SESSION_COPY): written at
// the frame boundary the program stands at, else at its next one.
void copy_session_for_viewer();

}  // namespace host

// run.h - the run as a whole: its settings, its name, the files it saves and
// the ways it ends.
//
// settings() reads the VGAFX_* settings on first use (ensure_init does it
// explicitly); everything else here is for the host's own parts, not for
// programs (they have host.h).
#pragma once

#include <string>

#include "settings.h"

namespace host {

const Settings& settings();

// Reads the settings once; exits with status 2 on a malformed one.
void ensure_init();

// Program name for window titles and file names.
const char* program_name();

// A new file in the save folder (VGAFX_SAVE_DIR, else the working folder),
// as a whole path: the program's name, the local date and time, a counter and
// the ending (".png", ".gif"). The counter runs through the process and skips
// names that exist, so two saves never get one name.
std::string new_save_path(const std::string& ending);

// Writes a small text file whole (temporary file, renamed into place); on
// failure one line naming the file and the reason, and false.
bool write_text_file(const std::string& path, const std::string& text);

// Ends the program after its display went away (the X server died, the
// window was destroyed by another client): one line, the terminal restored
// first, the recordings finished, exit status kDisplayLostStatus. Nothing
// calls back into the display on the way out.
constexpr int kDisplayLostStatus = 1;
[[noreturn]] void display_lost();

// The show's launcher (VGAFX_SHOW_CONTROL): writes WORD ("next",
// "previous") and a newline to the control file, then presses Esc as one
// window close does.
void show_control(const char* word);

}  // namespace host

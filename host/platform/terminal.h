// terminal.h - the terminal on standard input (platform_posix.cpp;
// terminal_none.cpp on the web).
//
// terminal_take makes it raw (no echo, no line buffering) when it is a
// terminal and the program is in the foreground; terminal_restore puts it
// back; terminal_read_keys reads what it has now without waiting (0 in the
// background or when it is not raw), and terminal_keys turns those bytes
// into keys.
#pragma once

struct termios;

namespace host {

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

}  // namespace host

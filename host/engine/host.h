// host.h - what the programs need of the machine beyond the three display faces.
//
// The host reads its settings from the VGAFX_* environment variables the first
// time any display, keyboard or clock service is used (or at host_init), and
// restores the terminal, closes the window and finishes a recording on every
// exit path (normal return, exit(), SIGINT, SIGTERM, SIGHUP, a lost display).
//
// Text output: programs print with the C streams on standard output as usual;
// host_clear_text_screen() is the "clear the text screen" of a DOS program.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the settings now (exits with status 2 on a malformed one). Optional:
// every service calls it on first use.
void host_init();

// True when the headless backend is in use.
bool host_headless();

// Clears the terminal (when standard output is one) and homes the cursor.
void host_clear_text_screen();

// Seconds since midnight of the time of day (local time in a window, the
// virtual clock headless). Used to seed random generators.
uint32_t host_time_of_day_seconds();

// Memory for the program's fixed buffers. Returns nullptr when the allocation
// fails, and also for the k-th call when VGAFX_FAIL_ALLOC=k is set, so tests can
// exercise the out-of-memory paths. The memory is never freed before exit
// (host_release is there for programs that release explicitly).
void* host_allocate(std::size_t bytes);
void host_release(void* block);

// The run-time library's error exit of the Pascal-era programs: prints one line
// on standard error naming the error number and what failed, exits with that
// status (203 heap overflow, 2 file not found, 100 disk read error, ...).
[[noreturn]] void runtime_error_exit(int code, const char* what);

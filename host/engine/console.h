// console.h - the 320 x 200 true-colour video console.
//
// A console kit of the mid-90s kind: construct a console from the command line
// (which may name a display mode), open it, create a 32-bit ARGB8888 surface in
// ordinary memory, lock it once, and every frame unlock it and update the
// console from it. The kit shows the pixels through the display format it
// opened (direct colour, 16-bit, 15-bit, indexed, or the emulated "fake" mode).
// console_key() is the frame boundary.
//
//   Console* con = console_construct(320, 200, argc, argv, -1, -1, -1);
//   if (!console_is_open(con) && !console_open(con, 320, 200, 1127, -1, -1, -1))
//     { console_report_error(con, "Error initializing video mode"); ... }
//   Surface* surf = surface_create(con, 320, 200, kFormatARGB8888, kMemoryOrdinary, -1, -1, -1);
//   uint32_t* pixels = (uint32_t*)surface_lock(surf, 1);
//   while (!console_key(con)) { ...draw...; surface_unlock(surf); console_update(con, surf); }
//   console_close(con); surface_destroy(surf); console_destroy(con);
#pragma once

#include <cstdint>

constexpr int kRequestBestDirect = 1127;  // best direct-colour mode available
constexpr int kFormatARGB8888 = 1000;
constexpr int kMemoryOrdinary = 30;

struct Console;
struct Surface;

// The display formats a console can show its surface through.
enum class ConsoleFormat { ARGB8888, RGB888, RGB565, RGB555, RGB332, Indexed, Fake };

// Parses a mode name of the command line: a mode number (0-6, the order of
// ConsoleFormat), a format name ("ARGB8888", "RGB888", "RGB565", "RGB555",
// "RGB332"), "DIRECT" (ARGB8888), "INDEXED" or "FAKEMODE". Case does not
// matter. Returns false for anything else.
bool console_parse_mode(const char* name, ConsoleFormat* format);

// Width, height, argument count, arguments, three values left at -1. With a
// known mode name as the first argument the console opens at once.
Console* console_construct(int width, int height, int argc, char** argv, int a, int b, int c);
bool console_is_open(const Console* console);
// Opens the console with a request code (1127: best direct colour).
bool console_open(Console* console, int width, int height, int request, int a, int b, int c);
// Closes the console (text mode back) and prints "ptc error: %s\n" on stdout.
void console_report_error(Console* console, const char* message);

Surface* surface_create(Console* console, int width, int height, int format, int memory, int row_order, int alignment,
                        int layout);
bool surface_valid(const Surface* surface);
int surface_pitch(const Surface* surface);  // bytes per row (1280)
void* surface_lock(Surface* surface, int flag);
void surface_unlock(Surface* surface);

// Converts the surface to the console's format and shows it.
void console_update(Console* console, Surface* surface);
// True when a keystroke waits; it stays queued. A frame boundary.
bool console_key(Console* console);
void console_close(Console* console);
void surface_destroy(Surface* surface);
void console_destroy(Console* console);

// The format the console shows through (for tests).
ConsoleFormat console_format(const Console* console);

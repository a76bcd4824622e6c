// linegfx.h - the 640 x 480 x 16-colour line-graphics library.
//
// A small graphics library of the kind DOS compilers shipped: start graphics,
// pick a colour, move and draw solid one-pixel lines, clear, close. Lines go
// straight onto the screen (no off-screen buffer); the keyboard and the clocks
// are the services of mode13h.h, and key_waiting() is the frame boundary.
//
//   int driver = kVgaDriver, mode = kVgaHiMode;
//   initgraph(&driver, &mode, "");
//   if (graphresult() != kGrOk) { printf("%s", grapherrormsg(graphresult())); ... }
//   setcolor(14); moveto(10, 10); lineto(630, 470);
//   closegraph();
#pragma once

#include <cstdint>

constexpr int kVgaDriver = 9;  // VGA
constexpr int kVgaHiMode = 2;  // 640 x 480, 16 colours
constexpr int kLineScreenWidth = 640;
constexpr int kLineScreenHeight = 480;

// Result codes of graphresult().
constexpr int kGrOk = 0;
constexpr int kGrNotDetected = -2;
constexpr int kGrInvalidMode = -10;

// Enters 640 x 480 x 16 graphics (the only driver and mode offered); the screen
// is cleared to colour 0, the colour set to 15 and the position to (0, 0).
// The driver path is accepted and ignored: no driver file is needed.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);

// The result of the last initgraph (0 on success); reading it resets it to 0.
int graphresult();

// The message text for a result code.
const char* grapherrormsg(int errorcode);

void setcolor(int colour);  // 0-15
void moveto(int x, int y);  // sets the current position
void lineto(int x, int y);  // Bresenham line, both ends, clipped
void clearviewport();       // the whole screen to colour 0, position (0, 0)
void closegraph();          // back to text mode

// The 640 x 480 screen, one colour index 0-15 per byte (for tests and the host).
const uint8_t* linegfx_screen();

// capture.h - pictures as PNG files: the display, the window's picture, any
// RGB image, and the views a program offers.
//
// Each write is whole or not at all (a temporary file renamed into place);
// false with the reason in *why on failure.
#pragma once

#include <cstdint>
#include <string>

#include "display.h"

struct png_color_struct;  // libpng's palette entry

namespace host {

// Writes the current display (or d) as a PNG (capture.cpp).
// four_three: enlarged to 4:3 as the videos are (whole-number widths, rows
// repeated), for screenshots.
bool write_display_png(const std::string& path, std::string* why, bool four_three = false,
                       const Display& d = g_display);
// The files themselves (png_file.cpp).
// The picture as the window shows it, as an RGB PNG; false (with why) when
// no window shows one or the file cannot be written.
bool write_window_png(const std::string& path, std::string* why);
// Rows of w x h pixels (palette indices when colours > 0, else RGB) as a
// PNG file.
bool write_rows_png(const std::string& path, const uint8_t* const* rows, int w, int h, const png_color_struct* palette,
                    int colours, std::string* why);
// Writes width x height RGB pixels (three bytes each, rows top first) as a
// PNG; rows is room for `height` row pointers.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, const uint8_t** rows,
                   std::string* why);

// The line that says where a screenshot of the given frame went, or why not
// (screenshot_line.cpp: a program's host and the viewer say it alike).
void report_screenshot(const std::string& path, bool written, const std::string& why, long frame);

// VGAFX_CAPTURE_VIEW: at frame boundary `poll`, the named view of the views
// the program offered (views.h) as FOLDER/NAME-NNNNNN.png. Ends the run with
// one line and status 2 when the program has no view of that name.
void capture_view_frame(long poll, const std::string& view_name, const std::string& folder);

}  // namespace host

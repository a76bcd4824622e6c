// bumpmap_driver.h - what phongbump and lightbump share around the bump-map
// unit, where it meets the host: buffers from the host's allocator, the data
// files read or the program ended with the run-time error, the frame loop;
// and the two programs.
//
//   output_picture = allocate_buffer(kScreenBytes, "the output picture");
//   height_map = allocate_buffer(kScreenBytes, "the height map");
//   load_height_map("TEXTURE.RAW");    // or ends with the run-time error
//   run_frame_loop(render_phong);      // returns once Esc is down
//
//   return bumpmap::run_phongbump();   // a whole program, from its main
//
// The arithmetic is the unit's (bumpmap.h, phong.h, light.h); only these
// files reach the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bumpmap.h"

namespace bumpmap {

// A zero-filled buffer from the host; out of memory ends the program with 203.
uint8_t* allocate_buffer(std::size_t bytes, const char* what);

// Ends the program with run-time error `code` for the named file: the report
// "NAME: REASON" on standard error, the code as exit status.
[[noreturn]] void data_file_error_exit(const char* name, int code, const char* reason);

// read_height_map, ending the program with the run-time error on failure.
void load_height_map(const char* name);

// Render, wait for the retrace, present, step the path, test Esc; until Esc is
// down. At least one frame is shown.
void run_frame_loop(RenderFrame render);

// The programs: each returns its exit status (0); a run-time error ends it
// before that.
int run_phongbump();
int run_lightbump();

}  // namespace bumpmap

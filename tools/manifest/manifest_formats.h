// manifest_formats.h - the manifest as the rest of the project reads it,
// written by vgafx-manifest at configure time into the build folder:
//
//   programs.sh     bash: PROGRAMS=(names...) and PROGRAM_<COLUMN>[name]=value
//                   (source it: the entry point, the site, the shell tests)
//   programs.json   {"programs": [{"name": ..., "clip": {"first": ...}, ...}]}
//                   (the browser tests)
//   programs.cmake  VGAFX_PROGRAMS and VGAFX_PROGRAM_<name>_<COLUMN> (CMake)
//
//   std::string text = manifest::as_shell(programs);
#pragma once

#include <string>
#include <vector>

#include "manifest.h"

namespace manifest {

std::string as_shell(const std::vector<Program>& programs);
std::string as_json(const std::vector<Program>& programs);
std::string as_cmake(const std::vector<Program>& programs);

}  // namespace manifest

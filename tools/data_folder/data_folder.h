// data_folder.h - a program's data folder: whether it needs its generated
// set, and writing it with the program's generator (build/bin/datagen-NAME).
// The launcher (./vgafx run), the collection's commands and the viewer's menu
// all write data folders through it.
//
//   if (data_folder::needs_data(dir) && !data_folder::write(bin, "volblob", dir, false, run_quietly)) ...
//                                        // said on stderr; run_quietly runs the generator (below)
//
// The generator writes every file whole or not at all and keeps a file of
// the same name already there unless force; what goes wrong it says in one
// line on standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace data_folder {

bool has_generator(const std::string& bin, const std::string& name);

// A folder that does not exist or holds nothing but hidden entries (what a
// generator killed outright leaves) needs its generated set.
bool needs_data(const std::string& dir);

// Runs the generator EXE with ARGS, its standard input from /dev/null and
// its standard output dropped, to its end: its exit status (128 + N after
// signal N). Each caller runs children its own way (passing on a signal,
// keeping a window answering meanwhile).
using RunGenerator = std::function<int(const std::string& exe, const std::vector<std::string>& args)>;

// Writes NAME's generated files into DIR (an empty folder for a program
// without a generator). False when it could not be: the reason is on
// standard error ("vgafx: DIR is not a folder", the generator's line).
bool write(const std::string& bin, const std::string& name, const std::string& dir, bool force,
           const RunGenerator& run);

}  // namespace data_folder

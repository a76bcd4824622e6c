// data_folder.h - what the converters share: writing into a program's data
// folder that runs at once (--into DIR), and refusing outputs that are the
// input or each other.
//
//   convert_common::DataFolder into;
//   if (!into.open("mine", "lumaric", {"mask.vtx", ...}, &why)) ...  // a copy of the generated set
//   files = {{into.path("mask.vtx"), ...}, ...};
//   if (!fileio::write_files(files, &why) || !into.close(&why)) ...
//   std::printf("%s\n", into.run_command().c_str());  // ./vgafx run lumaric --data mine
//   into.added()                                    // what an existing "mine" lacked and was given
//
// A folder that does not exist yet is made complete beside its final place
// (the program's generator writes its set there, the converted files replace
// theirs) and renamed into place only when everything was written; an
// existing folder gets the converted files, and the files of the generated
// set it lacks (a file already there is never replaced but by a converted one).
// From open() until close(), or the converter's exit, Ctrl+C, SIGTERM and
// SIGHUP are held: every temporary is removed before a stop ends it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fileio.h"

namespace convert_common {

class DataFolder {
 public:
  DataFolder() = default;
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  // dir: the folder the user named; program: whose data set it holds;
  // converted: the names of the files the converter writes into it.
  bool open(const std::string& dir, const std::string& program, const std::vector<std::string>& converted,
            std::string* why);
  // Where a converted file of that name goes for now.
  std::string path(const std::string& name) const { return work_ + "/" + name; }
  const std::string& folder() const { return work_; }
  // Moves a newly made folder into place (nothing to do for an existing one).
  bool close(std::string* why);
  std::string run_command() const;
  // What to tell the user after close(): the files an existing folder was
  // given, then the command that runs it (lines, each ending in a newline).
  std::string run_hint() const;
  // The files of the generated set an existing folder lacked and was given.
  const std::vector<std::string>& added() const { return added_; }

 private:
  bool fill_in(const std::vector<std::string>& converted, std::string* why);
  std::string dir_, program_, work_;
  std::vector<std::string> added_;
  bool staged_ = false;                        // work_ is a temporary folder of our own
  std::unique_ptr<fileio::HeldSignals> held_;  // stops wait until the temporaries are gone
};

// Runs build/bin/datagen-PROGRAM (beside this converter) into folder, its
// report silenced. False with why when it cannot start or fails.
bool run_generator(const std::string& program, const std::string& folder, std::string* why);

// The first of the outputs that is one of the inputs or an output before it
// (by file identity, so "a.png", "./a.png" and a hard link all count), as
// "OUTPUT is the same file as OTHER"; empty when all are distinct.
std::string clashing_output(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

}  // namespace convert_common

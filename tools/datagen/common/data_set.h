// data_set.h - how every generator writes its program's data folder: whole
// or not at all, and never over files of the user's own unless asked.
//
//   int main(int argc, char** argv) {
//     data_set::Request request = data_set::request(argc, argv, "volblob");  // OUTDIR [--force]
//     ... make the bytes ...
//     return data_set::write(request, {{"texture2.raw", texture}, {"texture.pal", palette}});
//   }
//
// The folder is made when missing. The files are written into a hidden
// temporary folder inside it, so that each one is moved into place by a
// rename on the same filesystem: every file of the set is either whole or
// absent, whatever happens (a full disk leaves the folder as it was). A file
// of the same name already there is kept unless --force is given (a folder
// in its place always is), and the kept ones are named in one line. Ctrl+C,
// SIGTERM and SIGHUP while the files are written take effect once the
// temporary folder is gone. Every failure is one line on standard error,
// "datagen-NAME: ...", and exit status 1; wrong arguments exit 2.
#pragma once

#include <string>
#include <vector>

#include "fileio.h"

namespace data_set {

struct Request {
  std::string program;  // whose set it is ("volblob")
  std::string folder;   // where it goes
  bool force = false;   // replace files of the same name already there
};

// The request the command line makes, or exits 2 with the usage.
Request request(int argc, char** argv, const std::string& program);

// Writes the files (paths are names inside the folder) as above; the exit
// status for main: 0, or 1 after the one line saying why.
int write(const Request& request, const std::vector<fileio::FileBytes>& files);

}  // namespace data_set

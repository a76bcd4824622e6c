// fileio.h - opening and writing files safely, for programs and tools alike.
//
// Nothing here touches the host: effect cores, drivers and tools all link it.
//
//   FILE* f = fileio::open_data_file("texture.raw", &why);   // a regular file only
//   int fd  = fileio::create_data_file("debug.dat", &why);    // never through a symlink
//
//   fileio::SafeWriter out("mask.vtx");        // writes mask.vtx.tmp-XXXXXX beside it
//   std::fwrite(..., out.file());
//   if (!out.commit(&why)) ...                 // flush, fsync, close, rename: all checked
//
//   // Several files that belong together: none is renamed into place unless
//   // every one was written, flushed and closed.
//   if (!fileio::write_files({{"dir/a.raw", bytes_a}, {"dir/a.pal", bytes_b}}, &why)) ...
//
//   fileio::same_file("in.png", "./in.png")   // one file, by identity, not by name
//
// Every function that can fail sets *why to a short reason ("not a regular
// file", "No space left on device", ...) for one-line messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fileio {

// Opens an existing file for reading. A FIFO, device or folder is refused at
// once (no blocking open), with why = "not a regular file" and errno EISDIR
// for a folder, EINVAL for anything else. nullptr on failure (errno and why
// from the open otherwise).
std::FILE* open_data_file(const char* path, std::string* why = nullptr);

// Creates or truncates a file for writing without following a symbolic link:
// a symlink in its place is refused (why = "is a symbolic link"), as is
// anything that is not a regular file. Returns the descriptor, or -1.
int create_data_file(const char* path, std::string* why = nullptr);

// A file written under a temporary name beside its target and renamed into
// place by commit() only when every write, the flush and the close succeeded.
// Destroyed without commit(), the temporary file is removed and the target is
// left as it was. With synced false the data is not forced to the disk before
// the rename (the file is still always whole to a reader): for files written
// many times a second, such as captured frames. A target that exists and is
// neither a regular file nor a symbolic link (a device, FIFO, socket or
// folder) is refused at once: ok() false, error() "not a regular file".
class SafeWriter {
 public:
  explicit SafeWriter(std::string target, bool synced = true);
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  bool ok() const { return file_ != nullptr; }  // the temporary file is open
  std::FILE* file() const { return file_; }
  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }  // why opening failed

  // Flushes, syncs and closes the temporary file, then renames it over the
  // target. False (with why) when any step failed; the temporary is removed.
  bool commit(std::string* why = nullptr) { return finish(why) && publish(why); }
  // The two halves of commit(), for several files committed together:
  // finish() flushes, syncs and closes (the temporary stays, or is removed
  // on failure); publish() renames a finished temporary over the target.
  bool finish(std::string* why = nullptr);
  bool publish(std::string* why = nullptr);
  // Closes and removes the temporary file; the target is untouched.
  void abandon();

 private:
  std::string target_, temp_, error_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  bool synced_ = true;
};

// A whole file's content and where it goes.
struct FileBytes {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// Writes every file under a temporary name and renames them into place only
// after all of them were written, flushed and closed; on any failure no
// target is touched and why = "PATH: reason"; stops are held meanwhile
// (HeldSignals below). (The renames themselves come
// one after another: a rename failing half-way, which a full disk cannot
// cause, leaves the earlier ones in place.)
bool write_files(const std::vector<FileBytes>& files, std::string* why = nullptr);

// Ctrl+C, SIGTERM and SIGHUP held while an object lives, so that the
// temporary files and folders of a write are removed before a stop takes
// effect: when it goes, a stop that came meanwhile ends the program by its
// own action (status 128 + n). Objects may nest; the outermost one's end
// lets the signals through. release_stop_signals() lets them through at
// once, for an exit handler that has removed what was left.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool were_held_ = false;
};
void release_stop_signals();

// True when both paths name the same file: the same device and inode when
// both exist; for a path that does not exist yet, the same folder (by
// identity) and the same last component.
bool same_file(const std::string& a, const std::string& b);

}  // namespace fileio

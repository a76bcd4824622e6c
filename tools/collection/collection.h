// collection.h - what the collection's commands (vgafx-show, vgafx-gallery)
// share: the programs of the manifest, a --programs list, the data folders
// the generators write, settings from options, and child programs that an
// interrupt of the command ends too.
//
//   collection::Place at = collection::place(argv[0], root, data_root);
//   auto programs = collection::load_programs(at);              // ends with status 2 when unreadable
//   auto picked = collection::pick(programs, "dotwave,flatblob"); // ends with status 2 on a misspelt name
//   collection::watch_signals();                                  // Ctrl+C, SIGTERM, SIGHUP
//   pid_t child = collection::start(at.bin + "/flatblob", {}, folder, env, collection::Quiet::No);
//   collection::wait_for(child, deadline_ns);                     // the status, or -1 while it runs
//
// On an interrupt, SIGTERM or SIGHUP the command ends the child it waits
// for (SIGTERM, then waits for it), removes its temporary files, says
// "vgafx: stopped" and exits with 128 + the signal's number.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "manifest.h"

namespace collection {

struct Place {
  std::string root;  // the source folder (programs.tsv, docs/)
  std::string bin;   // the built programs and generators (this tool's folder)
  std::string data;  // the data folders, DATA/NAME
};
Place place(const std::string& root, const std::string& data);

[[noreturn]] void die(const std::string& line);  // "vgafx: LINE", status 2
void say(const std::string& line);               // "vgafx: LINE"

std::vector<manifest::Program> load_programs(const Place& at);
const manifest::Program* find(const std::vector<manifest::Program>& programs, const std::string& name);
// The programs a --programs list names, in its order; all without a list.
std::vector<std::string> pick(const std::vector<manifest::Program>& programs, const std::string& list);

// --- data folders (data_folder.h, with the generators beside this tool) ---
bool has_generator(const Place& at, const std::string& name);
bool needs_data(const std::string& dir);
// Writes NAME's generated files into DIR; a signal meanwhile ends the
// generator and the command. False (said on stderr) when it could not be.
bool write_data(const Place& at, const std::string& name, const std::string& dir, bool force = false);

// --- settings ---
// VGAFX_* settings from options: --look VALUE sets VGAFX_LOOK, and
// VGAFX_FROM_FLAGS lists what options set, so that a message names the option.
struct FlagEnv {
  std::vector<std::pair<std::string, std::string>> vars;
  void set(const std::string& name, const std::string& value);
  void from_flag(const std::string& option, const std::string& value);
  bool holds(const std::string& name, const std::string& value) const;
};
// The settings these and the environment make, checked as every program
// checks them; false after the programs' one-line refusal.
bool settings_ok(const FlagEnv& env);

// --- children ---
// What of a child's standard output and error goes to /dev/null.
enum class Quiet { No, Output, All };
// Starts EXE with ARGS in FOLDER (empty: here) with ENV added, standard input
// from /dev/null. -1 (said) when it could not be.
pid_t start(const std::string& exe, const std::vector<std::string>& args, const std::string& folder,
            const FlagEnv& env, Quiet quiet);
// Waits until the child ends or the monotonic clock passes deadline_ns (0:
// for as long as it runs): its status (128 + N after signal N), or -1.
int wait_for(pid_t child, long long deadline_ns = 0);
long long now_ns();

void watch_signals();
// A signal that came since watch_signals ends the command now, as above.
void check_signals();
// A file or folder removed on every way out of the command.
void remove_at_exit(const std::string& path);
void remove_temps();

}  // namespace collection

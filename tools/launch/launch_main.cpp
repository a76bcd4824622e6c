// launch_main.cpp - vgafx-launch: ./vgafx run NAME [options] [-- ARGS] once
// the entry point has built NAME, its generator, the viewer and this.
//
//   vgafx-launch ROOT DATA NAME [options] [-- ARGS]
//   vgafx-launch ROOT DATA --help
//
// ROOT is the source folder (programs.tsv), DATA the data folders' folder;
// the programs, the generators and the viewer are beside this tool. It
// reads the options into VGAFX_* settings (VGAFX_FROM_FLAGS names those an
// option set, so that a refusal names the option), checks them with the
// programs' own parser, writes a missing or empty data folder, enters it and
// becomes the viewer showing NAME (vgafx-viewer run [--watch BUILD] NAME
// ARGS), or headless NAME itself. Paths are taken from the folder it is
// started in, which is where F12 and F9 save (VGAFX_SAVE_DIR). Exit status:
// the program's; 2 on a wrong option or setting, 1 when the data folder
// could not be written, 130 (143, 129) after Ctrl+C (SIGTERM, SIGHUP)
// while it is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collection.h"

namespace {

const char kUsage[] =
    "usage: ./vgafx run NAME [options] [-- ARGS]\n"
    "  brings NAME up to date (a rebuild after edits) and runs it in its data folder\n"
    "      --headless            no window; virtual time\n"
    "      --frames N            end after N frames (Esc at poll N)\n"
    "      --keys SCRIPT         key script, e.g. 100:space,200:esc\n"
    "      --capture DIR         write every frame as DIR/frame-NNNNNN.png\n"
    "      --capture-view VIEW DIR  write the view VIEW of every frame as DIR/VIEW-NNNNNN.png\n"
    "                            (./vgafx list --views names each program's views)\n"
    "      --record FILE         record the run: FILE.gif, .mp4, .mkv or .webm\n"
    "      --record-size SIZE    raw (the screen's own pixels) or 4:3\n"
    "      --replay-format FMT   what Ctrl+R saves the last 30 seconds as: gif, mp4, mkv or webm\n"
    "      --session FILE        write the run's session (its keys and times) to FILE\n"
    "      --replay FILE         play a recorded session again\n"
    "      --look LOOK           sharp, crt or square\n"
    "      --time HH:MM:SS       start time of the virtual clock (headless)\n"
    "      --scale N             window scale, 1 to 16\n"
    "      --fullscreen          start in full screen\n"
    "      --no-pace             let unpaced programs run flat out in the window\n"
    "      --watch               rebuild NAME when one of its sources changes and go on\n"
    "                            with the new build at the frame shown (in the window)\n"
    "      --data DIR            an existing folder to use as the program's data folder\n"
    "      -h, --help            this text\n"
    "  Paths are taken from the folder you run the command in; F12 screenshots and\n"
    "  F9 recordings are written there too.\n";

// The folder the command was started in, as the shell named it ($PWD when
// it is this folder, so a path through a symbolic link keeps its name).
std::string caller_folder() {
  const char* pwd = std::getenv("PWD");
  struct stat named, here;
  if (pwd && pwd[0] == '/' && stat(pwd, &named) == 0 && stat(".", &here) == 0 && named.st_dev == here.st_dev &&
      named.st_ino == here.st_ino)
    return pwd;
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

std::string absolute(const std::string& caller, const std::string& path) {
  return path[0] == '/' ? path : caller + "/" + path;
}

// The data folder a user named: it must exist and be a folder.
void check_user_folder(const std::string& option, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
    collection::die(option + ": the folder " + path + " does not exist");
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) collection::die(option + ": " + path + " is not a folder");
}

bool is_view_name(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

struct Run {
  std::string name;
  std::vector<std::string> args;  // after --
  std::string data;               // --data, absolute; empty: DATA/NAME
  bool watch = false;
  collection::FlagEnv env;
};

// The options of ./vgafx run NAME, in the order given; a wrong one ends the
// command with its line and status 2.
Run parse(const std::string& caller, const std::vector<std::string>& words) {
  Run run;
  run.name = words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& a = words[i];
    const size_t left = words.size() - i - 1;  // the words after this one
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--headless") {
      run.env.set("VGAFX_HEADLESS", "1");
    } else if (a == "--watch") {
      run.watch = true;
    } else if (a == "--fullscreen") {
      run.env.set("VGAFX_FULLSCREEN", "1");
    } else if (a == "--no-pace") {
      run.env.set("VGAFX_PACE", "0");
    } else if (a == "--frames" || a == "--keys" || a == "--capture" || a == "--record" || a == "--record-size" ||
               a == "--session" || a == "--replay" || a == "--replay-format" || a == "--look" || a == "--time" ||
               a == "--scale" || a == "--data") {
      if (left < 1 || words[i + 1].empty()) collection::die(a + " needs a value");
      const std::string& value = words[++i];
      if (a == "--capture" || a == "--record" || a == "--session" || a == "--replay") {
        run.env.from_flag(a, absolute(caller, value));
      } else if (a == "--data") {
        run.data = absolute(caller, value);
        check_user_folder(a, run.data);
      } else {
        run.env.from_flag(a, value);
      }
    } else if (a == "--capture-view") {
      if (left < 2 || !is_view_name(words[i + 1]) || words[i + 2].empty())
        collection::die("--capture-view needs a view's name and a folder");
      run.env.set("VGAFX_CAPTURE_VIEW", words[i + 1] + ":" + absolute(caller, words[i + 2]));
      i += 2;
    } else if (a == "--") {
      run.args.assign(words.begin() + static_cast<long>(i) + 1, words.end());
      break;
    } else {
      collection::die("unknown option '" + a + "' (./vgafx run --help)");
    }
  }
  return run;
}

bool headless(const Run& run) {
  const char* set = std::getenv("VGAFX_HEADLESS");
  return run.env.holds("VGAFX_HEADLESS", "1") || (set && std::strcmp(set, "1") == 0);
}

[[noreturn]] void exec(const std::vector<std::string>& command, const collection::FlagEnv& env) {
  for (const auto& [n, v] : env.vars) setenv(n.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  collection::say("cannot run " + command[0] + ": " + std::strerror(errno));
  std::exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vgafx-launch ROOT DATA NAME [options] [-- ARGS] (./vgafx run starts it)\n");
    return 2;
  }
  const std::vector<std::string> words(argv + 3, argv + argc);
  if (words.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (words[0] == "-h" || words[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const collection::Place at = collection::place(argv[1], argv[2]);
  if (!collection::find(collection::load_programs(at), words[0]))
    collection::die("unknown program '" + words[0] + "' (./vgafx list shows them)");
  const std::string caller = caller_folder();
  Run run = parse(caller, words);
  const bool no_window = headless(run);
  if (run.watch && no_window)
    collection::die("--watch rebuilds the program and continues it in its window; it cannot be used with --headless");
  if (!collection::settings_ok(run.env)) return 2;

  // In a window the viewer shows the program, which runs as its engine; with
  // --watch it also rebuilds it in the build folder when its sources change.
  // Without the viewer (no SDL to build it with) a program opens its own window.
  std::vector<std::string> command;
  const std::string viewer = at.bin + "/vgafx-viewer";
  if (!no_window && (run.watch || access(viewer.c_str(), X_OK) == 0)) {
    command = {viewer, "run"};
    if (run.watch) command.insert(command.end(), {"--watch", at.bin.substr(0, at.bin.rfind('/'))});
  }
  command.push_back(at.bin + "/" + run.name);
  command.insert(command.end(), run.args.begin(), run.args.end());

  collection::watch_signals();
  const std::string data = run.data.empty() ? at.data + "/" + run.name : run.data;
  if (collection::needs_data(data)) {
    if (!collection::write_data(at, run.name, data)) return 1;
    if (collection::has_generator(at, run.name)) collection::say("wrote the generated data set into " + data);
  }
  if (chdir(data.c_str()) != 0) {
    collection::say("cannot enter " + data + ": " + std::strerror(errno));
    return 1;
  }
  collection::check_signals();
  run.env.set("VGAFX_SAVE_DIR", caller);
  run.env.set("VGAFX_LAUNCHER", "1");
  exec(command, run.env);
}

// show_main.cpp - vgafx-show: ./vgafx show. The programs one after another,
// each for its seconds: in the viewer's one window when there is a display,
// headless here (--headless), and the gallery instead when there is no
// display to show them on.
//
//   vgafx-show ROOT DATA [--seconds S] [--programs a,b] [--loop] [--headless]
//              [--look L] [--scale N] [--fullscreen] [--no-pace]
//
// ROOT is the source folder (programs.tsv), DATA the data folders' folder;
// the programs and generators are beside this tool. A missing data folder
// is written by its generator first; a program whose folder cannot be is
// left out. Headless, each program is told through a control file of its
// own whether PageDown or PageUp asked for the next or the previous one;
// its time up, it gets Esc (SIGUSR1, which all nine listen to) and up to
// 10 s to end by itself. Exit status: the last program's, 130 after Ctrl+C
// (143 after SIGTERM, 129 after SIGHUP), 2 on a malformed option or
// setting or when every program of a looping pass failed at once.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "collection.h"
#include "show_sequence.h"

namespace {

constexpr long long kGraceNs = 10000000000LL;  // after the show's Esc

struct Options {
  show::Plan plan;
  std::string only;  // --programs
  bool headless = false;
  collection::FlagEnv env;
};

bool whole_seconds(const char* text, long* out) {
  const size_t n = std::strlen(text);
  if (n < 1 || n > 9 || std::strspn(text, "0123456789") != n) return false;
  *out = std::strtol(text, nullptr, 10);
  return *out >= 1;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc && argv[i + 1][0];
    if (a == "--seconds") {
      if (i + 1 >= argc || !whole_seconds(argv[i + 1], &o.plan.seconds))
        collection::die("--seconds needs a whole number from 1");
      ++i;
    } else if (a == "--programs") {
      if (!has_value) collection::die("--programs needs a list");
      o.only = argv[++i];
    } else if (a == "--loop") {
      o.plan.loop = true;
    } else if (a == "--headless") {
      o.headless = true;
      o.env.set("VGAFX_HEADLESS", "1");
    } else if (a == "--fullscreen") {
      o.env.set("VGAFX_FULLSCREEN", "1");
    } else if (a == "--no-pace") {
      o.env.set("VGAFX_PACE", "0");
    } else if (a == "--look" || a == "--scale") {
      if (!has_value) collection::die(a + " needs a value");
      o.env.from_flag(a, argv[++i]);
    } else if (a == "--frames" || a == "--keys" || a == "--capture" || a == "--record" || a == "--time" ||
               a == "--data" || a == "--session" || a == "--replay") {
      collection::die(a + " is an option of run, not of show");
    } else {
      collection::die("unknown option '" + a + "' (./vgafx --help)");
    }
  }
  return o;
}

bool have_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

[[noreturn]] void exec(const std::string& exe, const std::vector<std::string>& args, const collection::FlagEnv& env) {
  for (const auto& [n, v] : env.vars) setenv(n.c_str(), v.c_str(), 1);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  collection::say("cannot run " + exe + ": " + std::strerror(errno));
  std::exit(127);
}

// What the program's host wrote into its control file: "next", "previous" or nothing.
std::string step_asked(const std::string& control) {
  std::ifstream in(control);
  char text[17] = {};
  in.read(text, 16);
  std::string step;
  for (char c : std::string(text)) {
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') step += c;
  }
  return step;
}

// One program headless for its seconds, then Esc and its own end.
show::Played play_headless(const collection::Place& at, const Options& o, const std::string& control,
                           const show::Turn& turn) {
  const std::string& name = o.plan.programs[turn.index];
  std::ofstream(control, std::ios::trunc).close();
  collection::FlagEnv env = o.env;
  env.set("VGAFX_SHOW_CONTROL", control);
  env.set("VGAFX_SHOW_STATUS", turn.status);
  env.set("VGAFX_SHOW_SECONDS", std::to_string(o.plan.seconds));
  const pid_t child = collection::start(at.bin + "/" + name, {}, at.data + "/" + name, env, collection::Quiet::No);
  if (child < 0) return {127, false, ""};
  int status = collection::wait_for(child, collection::now_ns() + o.plan.seconds * 1000000000LL);
  if (status < 0) {
    kill(child, SIGUSR1);
    status = collection::wait_for(child, collection::now_ns() + kGraceNs);
  }
  if (status < 0) {
    collection::say("show: " + name + " did not end within 10 s of its Esc; ended it");
    kill(child, SIGTERM);
    status = collection::wait_for(child);
  }
  return {status, false, step_asked(control)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vgafx-show ROOT DATA [OPTIONS] (./vgafx show starts it)\n");
    return 2;
  }
  const collection::Place at = collection::place(argv[1], argv[2]);
  collection::watch_signals();
  Options o = parse(argc, argv);
  const std::vector<manifest::Program> programs = collection::load_programs(at);
  o.plan.programs = collection::pick(programs, o.only);
  o.plan.bin = at.bin;
  o.plan.data = at.data;
  if (!o.headless && !have_display()) {
    collection::say("no display to show the collection on; writing the gallery instead");
    exec(at.bin + "/vgafx-gallery", {at.root, at.data}, {});
  }
  if (!collection::settings_ok(o.env)) return 2;

  if (!o.headless) {
    // In a window the viewer runs the show: one window throughout. The data
    // folders are written first; a program whose folder cannot be is left out.
    std::vector<std::string> args{"show", "--bin", at.bin, "--data", at.data, "--seconds", std::to_string(o.plan.seconds)};
    if (o.plan.loop) args.push_back("--loop");
    size_t ready = 0;
    for (const std::string& name : o.plan.programs) {
      const std::string folder = at.data + "/" + name;
      if (collection::needs_data(folder) && !collection::write_data(at, name, folder)) continue;
      args.push_back(name);
      ++ready;
    }
    if (!ready) collection::die("no program of the show has its data");
    exec(at.bin + "/vgafx-viewer", args, o.env);
  }

  std::string pattern = std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                        "/vgafx-show-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) collection::die("cannot make a file in " + pattern.substr(0, pattern.rfind('/')));
  close(fd);
  const std::string control_file = name.data();
  collection::remove_at_exit(control_file);
  auto ready = [&](int i) {
    const std::string& p = o.plan.programs[i];
    const std::string folder = at.data + "/" + p;
    return !collection::needs_data(folder) || collection::write_data(at, p, folder);
  };
  const int status = show::play_all(o.plan, ready, [&](const show::Turn& turn) {
    return play_headless(at, o, control_file, turn);
  });
  collection::remove_temps();
  return status;
}

// collection.cpp - the collection's commands' shared pieces.
#include "collection.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "data_folder.h"
#include "settings.h"

namespace collection {
namespace {

// Gives the collection's commands their manifest lookups, option settings and child processes, and
// makes an interrupt clean up after itself. The handler only records the signal in g_signal;
// start, wait_for and check_signals act on it through stop_if_signalled, so killing and deleting
// happen in ordinary code. g_child and g_temps tell that cleanup what to end and remove. Settings
// gathered in a FlagEnv can be checked by settings_ok and are put into the child's environment by
// start.
volatile sig_atomic_t g_signal = 0;
// Holds only the latest child: start sets it and wait_for clears it once that child is reaped. It
// stays set when wait_for gives up at a deadline, so a later signal still ends the child.
pid_t g_child = -1;  // the child waited for, which a signal ends first
std::vector<std::string> g_temps;

void on_signal(int sig) { g_signal = sig; }

// After a signal: the child ended, the temporaries removed, "stopped".
void stop_if_signalled() {
  const int sig = g_signal;
  if (!sig) return;
  if (g_child > 0) {
    kill(g_child, SIGTERM);
    // A second Ctrl+C can interrupt this wait, so it is retried. The child must be gone before its
    // files are removed, or it could go on writing them.
    while (waitpid(g_child, nullptr, 0) < 0 && errno == EINTR) {
    }
    g_child = -1;
  }
  remove_temps();
  say("stopped");
  // SIGINT, number 2, gives 130.
  std::exit(128 + sig);
}

std::string upper(std::string s) {
  // Turns an option's spelling into a variable's: "capture-view" becomes "CAPTURE_VIEW". Only
  // ASCII letters change.
  for (char& c : s) c = c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

}  // namespace

Place place(const std::string& root, const std::string& data) {
  std::error_code ignored;
  // The link names the running binary whatever argv[0] or the current folder says. If it cannot be
  // read, bin is empty.
  std::string bin = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
  return {root, bin, data};
}

void say(const std::string& line) { std::fprintf(stderr, "vgafx: %s\n", line.c_str()); }

void die(const std::string& line) {
  say(line);
  remove_temps();
  std::exit(2);
}

std::vector<manifest::Program> load_programs(const Place& at) {
  std::string why;
  auto programs = manifest::read_programs(at.root + "/programs.tsv", &why);
  if (!programs) die(why);
  return *programs;
}

// The pointer leads into the caller's vector and holds only while that vector lives unchanged.
const manifest::Program* find(const std::vector<manifest::Program>& programs, const std::string& name) {
  for (const manifest::Program& p : programs)
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<std::string> pick(const std::vector<manifest::Program>& programs, const std::string& list) {
  std::vector<std::string> picked;
  if (list.empty()) {
    for (const manifest::Program& p : programs) picked.push_back(p.name);
    return picked;
  }
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    // For "dotwave,flatblob" the comma is at 7, giving the first 7 characters; from becomes 8, and
    // the next round takes the rest.
    picked.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // A trailing comma names nothing more, as bash's read -a splits it.
  if (picked.size() > 1 && picked.back().empty()) picked.pop_back();
  // Only one trailing comma is forgiven: "dotwave,," still leaves an empty name and ends the
  // command. Repeated names are kept.
  for (const std::string& name : picked) {
    if (name.empty()) die("--programs '" + list + "' has an empty name (names are separated by single commas)");
    if (!find(programs, name)) die("unknown program '" + name + "' (./vgafx list shows them)");
  }
  return picked;
}

bool has_generator(const Place& at, const std::string& name) { return data_folder::has_generator(at.bin, name); }

bool needs_data(const std::string& dir) { return data_folder::needs_data(dir); }

bool write_data(const Place& at, const std::string& name, const std::string& dir, bool force) {
  return data_folder::write(at.bin, name, dir, force, [](const std::string& exe, const std::vector<std::string>& args) {
    const pid_t child = start(exe, args, "", FlagEnv{}, Quiet::Output);
    // A generator that could not be forked reports 127, the same status as one that could not be
    // executed.
    return child > 0 ? wait_for(child) : 127;
  });
}

void FlagEnv::set(const std::string& name, const std::string& value) {
  for (auto& [n, v] : vars)
    if (n == name) {
      v = value;
      return;
    }
  vars.emplace_back(name, value);
}

void FlagEnv::from_flag(const std::string& option, const std::string& value) {
  // Drops the leading "--", so option must have at least two characters.
  const std::string variable = "VGAFX_" + upper(option.substr(2));
  set(variable, value);
  std::string from;
  for (const auto& [n, v] : vars)
    if (n == "VGAFX_FROM_FLAGS") from = v;
  set("VGAFX_FROM_FLAGS", from.empty() ? variable : from + " " + variable);
}

bool FlagEnv::holds(const std::string& name, const std::string& value) const {
  for (const auto& [n, v] : vars)
    if (n == name) return v == value;
  return false;
}

bool settings_ok(const FlagEnv& env) {
  // Options win over the environment, as they do in start, so the check sees the values a child
  // would get.
  host::ParsedSettings parsed = host::parse_settings([&env](const char* name) -> const char* {
    for (const auto& [n, v] : env.vars)
      if (n == name) return v.c_str();
    return std::getenv(name);
  });
  if (parsed.ok) return true;
  std::fputs(host::settings_error_line(parsed.error).c_str(), stderr);
  return false;
}

pid_t start(const std::string& exe, const std::vector<std::string>& args, const std::string& folder,
            const FlagEnv& env, Quiet quiet) {
  stop_if_signalled();
  // Writes out buffered text first, so that it appears before anything the child prints.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    say("cannot start " + exe + ": " + std::strerror(errno));
    return -1;
  }
  if (child == 0) {
    // Until execv the child still has the parent's handler, which would merely note a signal; the
    // default action ends it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
      std::fprintf(stderr, "vgafx: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
      // _exit skips the parent's exit handlers and stdio buffers, which the fork copied.
      _exit(127);
    }
    for (const auto& [n, v] : env.vars) setenv(n.c_str(), v.c_str(), 1);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    if (quiet != Quiet::No) {
      const int null_out = open("/dev/null", O_WRONLY);
      if (null_out >= 0) {
        dup2(null_out, STDOUT_FILENO);
        if (quiet == Quiet::All) dup2(null_out, STDERR_FILENO);
      }
    }
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // There is no PATH search, and a relative exe is resolved after the chdir above. execv returns
    // only on failure; under Quiet::All the message below goes to /dev/null.
    execv(exe.c_str(), argv.data());
    std::fprintf(stderr, "vgafx: cannot run %s: %s\n", exe.c_str(), std::strerror(errno));
    _exit(127);
  }
  g_child = child;
  return child;
}

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

int wait_for(pid_t child, long long deadline_ns) {
  for (;;) {
    stop_if_signalled();
    int status = 0;
    // Polling without blocking lets the loop look at g_signal and the deadline between checks.
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) {
      if (g_child == child) g_child = -1;
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    if (r < 0 && errno != EINTR) return 127;
    // Tested after waitpid, so a child that has already ended gives its status even when the
    // deadline is past.
    if (deadline_ns && now_ns() >= deadline_ns) return -1;
    // 20 ms between polls; a caught signal cuts the sleep short.
    timespec pause{0, 20000000};
    nanosleep(&pause, nullptr);
  }
}

void check_signals() { stop_if_signalled(); }

void watch_signals() {
  // Zeroed flags leave out SA_RESTART, so a signal interrupts a blocking waitpid instead of
  // letting it resume.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void remove_at_exit(const std::string& path) { g_temps.push_back(path); }

// Errors are ignored so that one stubborn path does not keep the others, and a path already gone
// is no error. Clearing the list makes a second call harmless.
void remove_temps() {
  for (const std::string& t : g_temps) {
    std::error_code ignored;
    std::filesystem::remove_all(t, ignored);
  }
  g_temps.clear();
}

}  // namespace collection

// tool_runs.h - running the tools the way the converter and writer tests
// need beyond testkit::run_program: the peak memory of one run, and a run on
// a full disk.
//
//   auto m = tool_runs::measure(testkit::bin("convert-mesh"), {"big.obj", out});
//   EXPECT_LT(m.peak_kb, 512 * 1024);
//   auto r = tool_runs::on_full_disk(dir, "cp good/* $DISK/ && exec CMD $DISK/out");
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit.h"

namespace tool_runs {

// Memory bounds hold for the release build (see testkit.h).
using testkit::memory_is_measurable;

struct Measured {
  int status = -1;
  long peak_kb = 0;  // the largest resident set of that one run
};

// Runs exe with its output thrown away; wait4 gives that child's own peak.
inline Measured measure(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> storage{exe};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0), dup2(null_fd, 1), dup2(null_fd, 2);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  Measured m;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) == pid) {
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m.peak_kb = usage.ru_maxrss;
  }
  return m;
}

// Whether a small tmpfs can be mounted here (root, in a mount namespace of
// its own so that nothing outlives the run).
inline bool can_mount_tmpfs() {
  static int answer = -1;
  if (answer < 0)
    answer =
        testkit::run_program("/usr/bin/unshare", "/", {}, {"-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"})
            .status == 0;
  return answer == 1;
}

// Runs the shell script with $DISK a fresh tmpfs of size_kb that the script
// itself fills up; the mount lives only as long as the script.
inline testkit::RunResult on_full_disk(const std::string& cwd, int size_kb, const std::string& script) {
  std::string disk = testkit::temp_dir("full-disk");
  std::string body = "mount -t tmpfs -o size=" + std::to_string(size_kb) + "k tmpfs '" + disk + "' || exit 99\nDISK='" +
                     disk + "'\n" + script;
  return testkit::run_program("/usr/bin/unshare", cwd, {}, {"-m", "sh", "-c", body});
}

}  // namespace tool_runs

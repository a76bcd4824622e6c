// The main of vgafx-bench, which holds every core's benchmarks. With --table it
// prints the summary of ./vgafx bench: for every program of the manifest the
// time of one frame of its effect core, frames per second and the ratio to
// the floor (a 64000-byte copy plus a clear) measured in the same run, and
// its headless run of 1000 frames as a whole process (wall time and peak
// memory); then the recordings' encoding speed (video_bench.cpp).
//
//   vgafx-bench [Google Benchmark flags]
//   vgafx-bench --table BIN_DIR DATA_ROOT [flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_programs.h"

namespace {

// Collects the real time of every benchmark run, in nanoseconds.
class Collector : public benchmark::BenchmarkReporter {
 public:
  std::map<std::string, double> ns;
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        ns[r.benchmark_name()] = r.GetAdjustedRealTime() *
                                 (r.time_unit == benchmark::kMicrosecond   ? 1e3
                                  : r.time_unit == benchmark::kMillisecond ? 1e6
                                  : r.time_unit == benchmark::kSecond      ? 1e9
                                                                           : 1.0);
  }
};

// The frame benchmark of a program: BM_NAME_frame, else the first BM_NAME_*
// that is not a reference kernel.
const double* frame_time(const Collector& c, const std::string& program) {
  auto exact = c.ns.find("BM_" + program + "_frame");
  if (exact != c.ns.end()) return &exact->second;
  for (const auto& [name, ns] : c.ns)
    if (name.rfind("BM_" + program + "_frame", 0) == 0 && name.find("reference") == std::string::npos)
      return &ns;
  return nullptr;
}

struct ProcessRun {
  bool ran = false;
  int status = 0;
  double seconds = 0;
  long peak_kb = 0;
};

ProcessRun run_headless(const std::string& bin_dir, const std::string& data_root, const std::string& program) {
  ProcessRun result;
  std::string exe = bin_dir + "/" + program;
  if (access(exe.c_str(), X_OK) != 0) return result;
  std::string dir = data_root + "/" + program;
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    setenv("VGAFX_HEADLESS", "1", 1);
    setenv("VGAFX_FRAMES", "1000", 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  result.ran = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.seconds = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  result.peak_kb = usage.ru_maxrss;
  return result;
}

// The recordings' encoding speed (video_bench.cpp), from the same run.
void print_encoding(const Collector& c) {
  bool any = false;
  for (const auto& [name, ns] : c.ns) {
    if (name.rfind("BM_encode_", 0) != 0) continue;
    if (!any) std::printf("\n| recording | frame (ms) | frames/s |\n|---|---:|---:|\n");
    any = true;
    std::string what = name.substr(10, name.find('/') - 10);
    std::printf("| %s | %.2f | %.0f |\n", what.c_str(), ns / 1e6, 1e9 / ns);
  }
}

int print_table(int argc, char** argv, const std::string& bin_dir, const std::string& data_root) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto floor = collector.ns.find("BM_floor_copy_and_clear");
  double floor_ns = floor == collector.ns.end() ? 0 : floor->second;
  std::printf("\nfloor: one 64000-byte copy + one 64000-byte clear = %.2f us\n\n", floor_ns / 1e3);
  std::printf("| program | frame (us) | frames/s | x floor | 1000 frames headless (s) | peak memory (MB) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const char* p : bench::kPrograms) {
    const double* ns = frame_time(collector, p);
    ProcessRun run = run_headless(bin_dir, data_root, p);
    char frame[32] = "-", fps[32] = "-", ratio[32] = "-", wall[48] = "-", peak[32] = "-";
    if (ns) {
      std::snprintf(frame, sizeof frame, "%.1f", *ns / 1e3);
      std::snprintf(fps, sizeof fps, "%.0f", 1e9 / *ns);
      if (floor_ns > 0) std::snprintf(ratio, sizeof ratio, "%.1f", *ns / floor_ns);
    }
    if (run.ran) {
      std::snprintf(wall, sizeof wall, "%.2f%s", run.seconds,
                    run.status == 0 || (std::strcmp(p, "twirlix") == 0 && run.status == 1) ? "" : " (failed)");
      std::snprintf(peak, sizeof peak, "%.1f", run.peak_kb / 1024.0);
    }
    std::printf("| %s | %s | %s | %s | %s | %s |\n", p, frame, fps, ratio, wall, peak);
  }
  print_encoding(collector);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--table") == 0) {
    std::string bin_dir = argv[2], data_root = argv[3];
    std::vector<char*> rest{argv[0]};
    for (int i = 4; i < argc; ++i) rest.push_back(argv[i]);
    int n = static_cast<int>(rest.size());
    return print_table(n, rest.data(), bin_dir, data_root);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

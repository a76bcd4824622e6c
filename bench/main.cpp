// The main of vgafx-bench, which holds every core's benchmarks. With --table it
// prints the summary of ./vgafx bench: for every program of the manifest the
// time of one frame of its effect core, frames per second and the ratio to
// the floor (a 64000-byte copy plus a clear) measured in the same run, and
// its headless run of 1000 frames as a whole process (wall time and peak
// memory, measured from a small fresh process: vgafx-peak); then every fast
// kernel against its reference, the recordings' encoding speed
// (video_bench.cpp), and twirlix's run with each recording format and its PNG
// capture against the run without.
//
//   vgafx-bench [Google Benchmark flags]
//   vgafx-bench --table BIN_DIR DATA_ROOT [--quick] [flags]
//
// --quick (for testing the table itself) runs each kernel briefly and the
// processes a tenth as long. BIN_DIR and DATA_ROOT may be relative to the
// folder it is started in.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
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
        ns[r.benchmark_name()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond   ? 1e3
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
    if (name.rfind("BM_" + program + "_frame", 0) == 0 && name.find("reference") == std::string::npos) return &ns;
  return nullptr;
}

struct ProcessRun {
  bool ran = false;
  int status = 0;
  double seconds = 0;
  long peak_kb = 0;
};

// Runs exe in dir with the settings given (headless), its output dropped,
// through vgafx-peak: the program is forked from that small fresh process,
// so its peak memory is its own and not this process's.
ProcessRun run_measured(const std::string& bin_dir, const std::string& exe, const std::string& dir,
                        const std::vector<std::pair<const char*, std::string>>& settings) {
  ProcessRun result;
  std::string peak = bin_dir + "/vgafx-peak";
  if (access(exe.c_str(), X_OK) != 0 || access(peak.c_str(), X_OK) != 0) return result;
  int report[2];
  if (pipe(report) != 0) return result;
  timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    dup2(report[1], 3);
    setenv("VGAFX_HEADLESS", "1", 1);
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
    execl(peak.c_str(), peak.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(report[1]);
  char line[64] = {};
  ssize_t n = read(report[0], line, sizeof line - 1);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (n <= 0 || std::sscanf(line, "%d %ld", &result.status, &result.peak_kb) != 2) return result;
  result.ran = true;
  result.seconds = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
  return result;
}

ProcessRun run_headless(const std::string& bin_dir, const std::string& data_root, const std::string& program,
                        int frames) {
  return run_measured(bin_dir, bin_dir + "/" + program, data_root + "/" + program,
                      {{"VGAFX_FRAMES", std::to_string(frames)}});
}

bool ended_well(const char* program, int status) {
  return status == 0 || (std::strcmp(program, "twirlix") == 0 && status == 1);  // twirlix ends with 1
}

// twirlix (the dearest picture to encode: true colour, all of it moving)
// headless for 300 frames: without anything written (the floor), with its
// PNG capture and with each recording format, as whole processes. The files
// go to a temporary folder, removed after. False when a run failed.
bool print_recording_runs(const std::string& bin_dir, const std::string& data_root, int frames) {
  const char* program = "twirlix";
  std::string exe = bin_dir + "/" + program, data = data_root + "/" + program;
  if (access(exe.c_str(), X_OK) != 0) return true;  // not built: no rows
  char scratch[] = "/tmp/vgafx-bench-XXXXXX";
  if (!mkdtemp(scratch)) return false;
  struct Row {
    const char* what;
    const char* variable;
    const char* file;
  };
  const Row rows[] = {
      {"nothing written (the floor)", nullptr, nullptr},
      {"PNG capture", "VGAFX_CAPTURE", "cap"},
      {"GIF", "VGAFX_RECORD", "run.gif"},
      {"MP4", "VGAFX_RECORD", "run.mp4"},
      {"MKV", "VGAFX_RECORD", "run.mkv"},
      {"WebM", "VGAFX_RECORD", "run.webm"},
  };
  std::printf("\n| %s, %d frames headless | frames/s | x floor (time) | peak memory (MB) |\n|---|---:|---:|---:|\n",
              program, frames);
  double floor_s = 0;
  bool all_ran = true;
  for (const Row& row : rows) {
    std::vector<std::pair<const char*, std::string>> settings{{"VGAFX_FRAMES", std::to_string(frames)}};
    std::string path = std::string(scratch) + "/" + (row.file ? row.file : "");
    if (row.variable) settings.push_back({row.variable, path});
    ProcessRun run = run_measured(bin_dir, exe, data, settings);
    if (row.file) std::system(("rm -rf '" + path + "'").c_str());
    if (!run.ran || !ended_well(program, run.status)) {
      std::printf("| %s | (failed) | | |\n", row.what);
      all_ran = false;
      continue;
    }
    if (!row.variable) floor_s = run.seconds;
    std::printf("| %s | %.0f | %.2f | %.1f |\n", row.what, frames / run.seconds,
                floor_s > 0 ? run.seconds / floor_s : 0.0, run.peak_kb / 1024.0);
  }
  rmdir(scratch);
  return all_ran;
}

// Every fast kernel beside its straightforward reference (BM_X and
// BM_X_reference, each with the same arguments after a '/'), from the same run.
void print_kernels(const Collector& c) {
  const std::string suffix = "_reference";
  bool any = false;
  for (const auto& [name, reference_ns] : c.ns) {
    const size_t slash = std::min(name.find('/'), name.size());
    const std::string head = name.substr(0, slash), arguments = name.substr(slash);
    if (head.size() <= suffix.size() || head.compare(head.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    auto fast = c.ns.find(head.substr(0, head.size() - suffix.size()) + arguments);
    if (fast == c.ns.end()) continue;
    if (!any) std::printf("\n| kernel | fast (us) | reference (us) | reference / fast |\n|---|---:|---:|---:|\n");
    any = true;
    std::printf("| %s | %.1f | %.1f | %.2f |\n", fast->first.substr(3).c_str(), fast->second / 1e3,
                reference_ns / 1e3, reference_ns / fast->second);
  }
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

int print_table(int argc, char** argv, const std::string& bin_dir, const std::string& data_root, bool quick) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto floor = collector.ns.find("BM_floor_copy_and_clear");
  double floor_ns = floor == collector.ns.end() ? 0 : floor->second;
  std::printf("\nfloor: one 64000-byte copy + one 64000-byte clear = %.2f us\n\n", floor_ns / 1e3);
  const int frames = quick ? 100 : 1000;
  std::printf("| program | frame (us) | frames/s | x floor | %d frames headless (s) | peak memory (MB) |\n", frames);
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  bool all_ran = true;
  for (const char* p : bench::kPrograms) {
    const double* ns = frame_time(collector, p);
    ProcessRun run = run_headless(bin_dir, data_root, p, frames);
    char frame[32] = "-", fps[32] = "-", ratio[32] = "-", wall[48] = "-", peak[32] = "-";
    if (ns) {
      std::snprintf(frame, sizeof frame, "%.1f", *ns / 1e3);
      std::snprintf(fps, sizeof fps, "%.0f", 1e9 / *ns);
      if (floor_ns > 0) std::snprintf(ratio, sizeof ratio, "%.1f", *ns / floor_ns);
    }
    if (run.ran) {
      std::snprintf(wall, sizeof wall, "%.2f%s", run.seconds, ended_well(p, run.status) ? "" : " (failed)");
      std::snprintf(peak, sizeof peak, "%.1f", run.peak_kb / 1024.0);
      all_ran = all_ran && ended_well(p, run.status);
    } else if (access((bin_dir + "/" + p).c_str(), X_OK) == 0) {  // built, but it could not be measured
      std::snprintf(wall, sizeof wall, "(failed to start)");
      all_ran = false;
    }
    std::printf("| %s | %s | %s | %s | %s | %s |\n", p, frame, fps, ratio, wall, peak);
  }
  print_kernels(collector);
  print_encoding(collector);
  all_ran = print_recording_runs(bin_dir, data_root, quick ? 30 : 300) && all_ran;
  return all_ran ? 0 : 1;
}

// PATH as an absolute path: the programs run in their data folders, so a
// path relative to the starting folder would no longer lead anywhere.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return path;
  return std::string(here) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--table") == 0) {
    std::string bin_dir = absolute(argv[2]), data_root = absolute(argv[3]);
    bool quick = false;
    static char short_runs[] = "--benchmark_min_time=0.01";
    std::vector<char*> rest{argv[0]};
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--quick") == 0) quick = true;
      else rest.push_back(argv[i]);
    }
    if (quick) rest.insert(rest.begin() + 1, short_runs);  // a flag given after it still wins
    int n = static_cast<int>(rest.size());
    return print_table(n, rest.data(), bin_dir, data_root, quick);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

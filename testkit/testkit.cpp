// testkit.cpp - running programs and reading their capture files in tests.
#include "testkit.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

// Runs a program as a child process and hands back its text, exit status and peak memory, with
// helpers that prepare its folders and read the pictures it leaves. Folders come from temp_dir,
// which registers each with a test listener for removal at the end of the program; data_set builds
// on both, running a generator into such a folder and remembering the path. Failures to set up a
// run or open a file for writing throw, while missing input reads as empty or false.
extern char** environ;

namespace testkit {

std::string bin(const std::string& name) { return std::string(VGAFX_BIN_DIR) + "/" + name; }

namespace {

// The folders temp_dir made, removed when the test program ends: all of
// them, unless a test failed and VGAFX_KEEP_TEMP=1 asks to keep them (they
// are then named). A static made in one test may hand a folder to the next,
// so none goes before the last test has run.
class TemporaryFolders : public ::testing::EmptyTestEventListener {
 public:
  // No lock guards the list, so calls to temp_dir must not overlap across threads.
  void add(const std::string& path) { made_.push_back(path); }

  void OnTestProgramEnd(const ::testing::UnitTest& tests) override {
    const char* keep = std::getenv("VGAFX_KEEP_TEMP");
    // Keeping needs both a failed test and exactly "1"; a value of "0" still removes the folders.
    bool kept = tests.Failed() && keep && std::strcmp(keep, "1") == 0;
    for (const std::string& path : made_) {
      if (kept) {
        std::fprintf(stderr, "testkit: kept %s\n", path.c_str());
        continue;
      }
      // With an error code remove_all reports failure without throwing, so one stubborn folder
      // does not stop the rest from being removed.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    made_.clear();
  }

 private:
  std::vector<std::string> made_;
};

// Built on first use, so a static in another source file may call temp_dir before g_folders is
// initialised.
TemporaryFolders& temporary_folders() {
  // The listener list owns it once appended.
  static TemporaryFolders* folders = [] {
    auto* f = new TemporaryFolders;
    ::testing::UnitTest::GetInstance()->listeners().Append(f);
    return f;
  }();
  return *folders;
}

// Made before main, so that the listener is in place before the first test.
[[maybe_unused]] TemporaryFolders& g_folders = temporary_folders();

}  // namespace

std::string temp_dir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vgafx-" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a zero
  // byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  temporary_folders().add(buffer.data());
  return buffer.data();
}

RunResult run_program(const std::string& exe, const std::string& cwd, const Env& env,
                      const std::vector<std::string>& args, const std::string& input, int timeout_s, int signal_number,
                      int signal_after_ms) {
  // The child's environment: ours without VGAFX_* and without the variables
  // given, then the given ones.
  auto given = [&env](const char* entry) {
    for (const auto& [key, value] : env)
      if (std::strncmp(entry, key.c_str(), key.size()) == 0 && entry[key.size()] == '=') return true;
    return false;
  };
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VGAFX_", 6) != 0 && !given(*e)) environment.push_back(*e);
  for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
  std::vector<char*> envp;
  // These pointers aim into the strings of environment, which must not change before execve. Both
  // arrays are built before the fork because a child of a threaded process should not allocate
  // memory.
  for (auto& s : environment) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_storage{exe};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Close-on-exec, so that a child started meanwhile from another thread holds
  // no end of these pipes (dup2 clears the flag on the child's own 0, 1, 2).
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child cannot throw to the caller, so its failures come back as a status: 126 for the
    // folder, 127 for a program that would not start.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (input.empty()) {
      int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      dup2(null_fd, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(in_pipe[1]);
    // The child leads a process group of its own, so the timeout can kill its descendants along
    // with it.
    setpgid(0, 0);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or the reads below would never see end of
  // file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (!input.empty()) {
    ssize_t w = write(in_pipe[1], input.data(), input.size());
    (void)w;
  }
  // Closing this end gives the child end of file once it has read the input.
  close(in_pipe[1]);

  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  time_t deadline = time(nullptr) + timeout_s;
  timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);
  // With no signal asked for, it counts as already sent.
  bool signalled = signal_number == 0;
  bool killed = false;
  char buffer[65536];
  while (open_fds > 0) {
    int left_ms = static_cast<int>((deadline - time(nullptr)) * 1000);
    if (left_ms <= 0) {
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    // Waits last a second at most, so the deadline is checked regularly. A pending signal shortens
    // them: due at 300 ms with 40 elapsed, the wait is 260.
    int wait_ms = left_ms < 1000 ? left_ms : 1000;
    if (!signalled) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long elapsed = (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
      if (elapsed >= signal_after_ms) {
        // This goes to the program alone, unlike the timeout's kill, which goes to the group.
        kill(pid, signal_number);
        signalled = true;
      } else if (signal_after_ms - elapsed < wait_ms) {
        wait_ms = static_cast<int>(signal_after_ms - elapsed);
      }
    }
    int n = poll(fds, 2, wait_ms);
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is also handled by reading, so text still in the pipe is collected before read
      // returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where getrusage would give the largest of all
  // children so far.
  wait4(pid, &status, 0, &usage);
  result.peak_kb = usage.ru_maxrss;
  if (killed) result.err += "\n[testkit: killed after timeout]\n";
  // A child ended by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Callers share the returned folder, so a test that alters the data should copy it first. The path
// is remembered only after the generator succeeds; a failed one is run again at the next call.
std::string data_set(const std::string& program) {
  static std::map<std::string, std::string> made;
  auto it = made.find(program);
  if (it != made.end()) return it->second;
  std::string dir = temp_dir("data-" + program);
  RunResult r = run_program(bin("datagen-" + program), dir, {}, {dir});
  if (r.status != 0) throw std::runtime_error("datagen-" + program + " failed: " + r.err);
  made[program] = dir;
  return dir;
}

// An existing target is accepted, and a missing source leaves the target without new files.
void copy_folder(const std::string& from, const std::string& to) {
  mkdir(to.c_str(), 0777);
  DIR* d = opendir(from.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    std::string path = from + "/" + name;
    struct stat st;
    // Subfolders, "." and ".." fail the regular-file test; stat follows links, so a link to a file
    // is copied as its contents.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) write_file(to + "/" + name, read_file(path));
  }
  closedir(d);
}

// A missing file and an empty one both give no bytes; file_exists tells them apart.
std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// True for folders as well as files.
bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> frame_files(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind("frame-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png")
      names.push_back(name);
  }
  closedir(d);
  // readdir has no fixed order. Sorting by name gives frame order because the numbers are
  // zero-padded: 000009 comes before 000010.
  std::sort(names.begin(), names.end());
  return names;
}

bool read_png(const std::string& path, Png& png) {
  png = Png{};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // libpng reports errors by jumping back here, so this must precede the first reading call. The
  // picture may be half filled by then and is emptied again.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    std::fclose(f);
    png = Png{};
    return false;
  }
  png_init_io(p, f);
  png_read_info(p, info);
  int width = static_cast<int>(png_get_image_width(p, info));
  int height = static_cast<int>(png_get_image_height(p, info));
  int color = png_get_color_type(p, info);
  int depth = png_get_bit_depth(p, info);
  // Other valid PNGs, such as RGBA or 16-bit ones, are refused too, before any field of png is
  // set.
  if (depth != 8 || (color != PNG_COLOR_TYPE_PALETTE && color != PNG_COLOR_TYPE_RGB)) {
    png_destroy_read_struct(&p, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png.width = width;
  png.height = height;
  png.paletted = color == PNG_COLOR_TYPE_PALETTE;
  int channels = png.paletted ? 1 : 3;
  png.pixels.resize(static_cast<size_t>(width) * height * channels);
  std::vector<png_bytep> rows(height);
  // Rows are packed without padding: at width 320, row 2 starts at byte 640 when paletted and 1920
  // in RGB.
  for (int y = 0; y < height; ++y) rows[y] = png.pixels.data() + static_cast<size_t>(y) * width * channels;
  png_read_image(p, rows.data());
  if (png.paletted) {
    png_colorp palette;
    int count = 0;
    png_get_PLTE(p, info, &palette, &count);
    for (int i = 0; i < count; ++i) png.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  }
  png_destroy_read_struct(&p, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace testkit

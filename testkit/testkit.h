// testkit.h - what the tests need to drive the programs from outside.
//
//   auto dir = testkit::temp_dir("flatblob");
//   auto r = testkit::run_program(testkit::bin("flatblob"), dir,
//                                 {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "3"},
//                                  {"VGAFX_CAPTURE", dir + "/cap"}});
//   testkit::Png png;  testkit::read_png(dir + "/cap/frame-000001.png", png);
//
// run_program inherits the environment without any VGAFX_* variable, then sets
// the ones given (in place of inherited ones of the same name). data_set(NAME) writes a fresh generated data folder
// once per test binary and returns its path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct RunResult {
  int status = -1;   // exit status, or 128 + signal number
  std::string out;   // standard output
  std::string err;   // standard error
  long peak_kb = 0;  // the largest resident set of that one run
};

// Whether peak memory means what it says: the sanitizers' shadow memory
// multiplies every figure.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_is_measurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memory_is_measurable = false;
#else
constexpr bool memory_is_measurable = true;
#endif
#else
constexpr bool memory_is_measurable = true;
#endif

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs exe in cwd with the given environment additions, arguments and
// standard input (empty: /dev/null). Kills it after timeout_s seconds. With
// signal_number set, sends that signal once after signal_after_ms.
RunResult run_program(const std::string& exe, const std::string& cwd, const Env& env,
                      const std::vector<std::string>& args = {}, const std::string& input = "", int timeout_s = 120,
                      int signal_number = 0, int signal_after_ms = 0);

// build/bin/NAME
std::string bin(const std::string& name);

// A fresh, empty folder under TMPDIR (/tmp), vgafx-PREFIX-XXXXXX. It and
// everything in it are removed when the test program ends; with
// VGAFX_KEEP_TEMP=1 a program with a failed test keeps them and names them.
std::string temp_dir(const std::string& prefix);

// A folder with the program's generated data set (datagen-NAME), made once per process.
std::string data_set(const std::string& program);

// Copies every regular file of one folder into another.
void copy_folder(const std::string& from, const std::string& to);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);
// Names of the files in a folder matching frame-*.png, sorted.
std::vector<std::string> frame_files(const std::string& dir);

struct Png {
  int width = 0, height = 0;
  bool paletted = false;
  std::vector<uint8_t> pixels;  // indices (paletted) or RGB triples
  std::vector<std::array<uint8_t, 3>> palette;
};
// Reads a PNG; returns false (and leaves png empty) when it is not one.
bool read_png(const std::string& path, Png& png);

// The DAC value v (0-63) as the capture writes it: the top bits repeat into
// the bottom ones, so 0 stays 0 and 63 becomes 255. The host's own widening
// is checked against this one level by level (host/engine/tests/settings_test.cpp).
constexpr uint8_t dac_to_8bit(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace testkit

// frame_digest_test.cpp - every program's output held to pinned digests.
//
// Each program of programs.tsv runs headless through the host with its
// generated data, as a user would run it, in a few cases (plain; lumaric with
// the gallery's Space presses and through its whole show; twirlix in other
// console modes; the bump programs with a data file missing or short). Each
// captured frame is hashed as shown: its size, its pixels (indices or RGB) and
// its palette. tests/frame_digests.tsv holds, per program and case, the
// digests of a few chosen frames, one of every frame in order ("all") and one
// of the exit status, the text and the number of frames ("exit").
//
// The expected values come from that file alone, never from the code it
// guards. After a change that is meant to alter the output, re-take it:
//
//   build/bin/frame_digest_tests --retake tests/frame_digests.tsv
//
// (the tests never do that themselves).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "fileio.h"
#include "manifest.h"
#include "testkit.h"

namespace {

const std::string kSource = VGAFX_SOURCE_DIR;
const std::string kTable = kSource + "/tests/frame_digests.tsv";

// --- the hash ---------------------------------------------------------------

// 64-bit FNV-1a: small, and a change of any byte changes the digest.
class Fnv1a {
 public:
  void add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      h_ ^= p[i];
      h_ *= 0x100000001b3ULL;
    }
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  void add_u64(uint64_t v) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (8 * i));
    add(bytes, 8);
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// A frame as shown: its size, its kind, its pixels and its palette.
uint64_t frame_digest(const testkit::Png& png) {
  Fnv1a h;
  h.add_u64(uint64_t(png.width));
  h.add_u64(uint64_t(png.height));
  h.add(png.paletted ? "P" : "R");
  h.add(png.pixels.data(), png.pixels.size());
  h.add_u64(png.palette.size());
  for (const auto& entry : png.palette) h.add(entry.data(), entry.size());
  return h.value();
}

// --- the cases ----------------------------------------------------------------

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::vector<manifest::Program> manifest_programs() {
  std::string why;
  auto programs = manifest::read_programs(kSource + "/programs.tsv", &why);
  if (!programs) throw std::runtime_error(why);
  return *programs;
}

// How one run is made: its settings, its arguments and what is spoilt in its data.
struct Case {
  std::string program, name;
  testkit::Env env;
  std::vector<std::string> args;
  std::string spoil_file;    // a data file removed or cut short; empty: none
  long spoil_size = -1;      // -1: removed; otherwise its new size
  std::vector<long> frames;  // the frames pinned one by one (retake)
  bool to_the_end = false;   // the program ends by itself: its last frame is pinned too
};

void add_frames(std::vector<long>& frames, std::initializer_list<long> more) {
  for (long f : more)
    if (f > 0) frames.push_back(f);
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const manifest::Program& p : manifest_programs()) {
    // Plain: to the end of the gallery clip or the still, whichever is later.
    Case plain{p.name, "plain", {}, {}, "", -1, {}};
    add_frames(plain.frames, {1, 2, 3, p.still, p.clip.first, p.clip.still, p.clip.last});
    const long last = std::max(p.still, p.clip.last);
    plain.env.push_back({"VGAFX_FRAMES", std::to_string(last)});
    all.push_back(plain);

    if (p.name == "lumaric") {
      // The whole show, and the gallery's Space presses: each stage change
      // takes two frames after its key.
      Case show{p.name, "show", {}, {}, "", -1, plain.frames, true};
      all.push_back(show);
      Case keys{p.name, "keys", {{"VGAFX_KEYS", p.clip_keys}}, {}, "", -1, {}, true};
      add_frames(keys.frames, {1, p.clip.first, p.clip.still, p.clip.last});
      for (const auto& item : split(p.clip_keys, ',')) {
        const long poll = std::stol(item);
        add_frames(keys.frames, {poll, poll + 1, poll + 2, poll + 3});
      }
      all.push_back(keys);
    }
    if (p.name == "twirlix") {
      for (const char* mode : {"RGB565", "INDEXED"}) {
        Case moded = plain;
        moded.name = mode;
        moded.args = {mode};
        all.push_back(moded);
      }
    }
    if (p.name == "phongbump" || p.name == "lightbump") {
      const testkit::Env three{{"VGAFX_FRAMES", "3"}};
      all.push_back({p.name, "texture-missing", three, {}, "TEXTURE.RAW", -1, {}});
      all.push_back({p.name, "texture-short", three, {}, "TEXTURE.RAW", 63999, {}});
      if (p.name == "phongbump") {
        all.push_back({p.name, "light-map-missing", three, {}, "PHONG.MAP", -1, {}});
        all.push_back({p.name, "light-map-short", three, {}, "PHONG.MAP", 40000, {1, 2, 3}});
      }
    }
  }
  return all;
}

// --- running a case -------------------------------------------------------

// A folder removed with everything in it when the test is done with it.
struct Scratch {
  std::string path = testkit::temp_dir("digests");
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// What a case gave: every frame's digest in order, and the exit's.
struct Outcome {
  std::vector<uint64_t> frames;
  uint64_t exit = 0;
  std::string error;  // a frame that could not be read, or the data not made
};

uint64_t all_digest(const std::vector<uint64_t>& frames) {
  Fnv1a h;
  for (uint64_t d : frames) h.add_u64(d);
  return h.value();
}

// The data set of each program with a generator, made into the scratch folder.
std::string data_folder(const std::string& program, const std::string& scratch) { return scratch + "/data-" + program; }
std::string make_data(const std::vector<Case>& all, const std::string& scratch) {
  for (const Case& c : all) {
    const std::string generator = testkit::bin("datagen-" + c.program);
    const std::string dir = data_folder(c.program, scratch);
    if (testkit::file_exists(dir) || !testkit::file_exists(generator)) continue;
    const auto r = testkit::run_program(generator, scratch, {}, {dir});
    if (r.status != 0) return "datagen-" + c.program + " failed: " + r.err;
  }
  return "";
}

Outcome run_case(const Case& c, const std::string& scratch) {
  Outcome o;
  const std::string data = data_folder(c.program, scratch);
  const std::string dir = scratch + "/" + c.program + "-" + c.name;
  std::filesystem::create_directory(dir);
  testkit::copy_folder(data, dir);
  if (!c.spoil_file.empty()) {
    const std::string path = dir + "/" + c.spoil_file;
    if (c.spoil_size < 0) {
      std::filesystem::remove(path);
    } else {
      auto bytes = testkit::read_file(path);
      bytes.resize(size_t(c.spoil_size));
      testkit::write_file(path, bytes);
    }
  }
  const std::string capture = dir + "/capture";
  testkit::Env env = c.env;
  env.push_back({"VGAFX_HEADLESS", "1"});
  env.push_back({"VGAFX_CAPTURE", capture});
  const auto r = testkit::run_program(testkit::bin(c.program), dir, env, c.args, "", 60);
  for (const auto& file : testkit::frame_files(capture)) {
    testkit::Png png;
    if (!testkit::read_png(capture + "/" + file, png)) {
      o.error = file + " is not a PNG the capture writes";
      break;
    }
    o.frames.push_back(frame_digest(png));
  }
  Fnv1a h;
  h.add("status " + std::to_string(r.status) + "\nframes " + std::to_string(o.frames.size()));
  h.add("\nout\n" + r.out + "\nerr\n" + r.err);
  o.exit = h.value();
  std::filesystem::remove_all(dir);
  return o;
}

// Every case, a few at a time; the outcomes in the order of the cases.
std::vector<Outcome> run_all(const std::vector<Case>& all, const std::string& scratch) {
  std::vector<Outcome> outcomes(all.size());
  const std::string error = make_data(all, scratch);
  if (!error.empty()) {
    for (Outcome& o : outcomes) o.error = error;
    return outcomes;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < all.size();) outcomes[i] = run_case(all[i], scratch);
    });
  for (auto& worker : workers) worker.join();
  return outcomes;
}

// --- the table --------------------------------------------------------------

// program, case, frame ("all", "exit" or a number) -> digest
using Table = std::map<std::tuple<std::string, std::string, std::string>, std::string>;

Table read_table(const std::string& path) {
  std::ifstream in(path);
  Table table;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    if (f.size() != 4) throw std::runtime_error(path + ": not program, case, frame, digest: " + line);
    table[{f[0], f[1], f[2]}] = f[3];
  }
  return table;
}

int retake(const std::string& path) {
  Scratch scratch;
  std::ostringstream out;
  out << "# The pinned output of every program: digests of frames captured headless\n"
         "# with the generated data (tests/frame_digest_test.cpp says how they are made).\n"
         "# frame: a frame number; all: every frame of the run in order; exit: the exit\n"
         "# status, the text printed and the number of frames.\n"
         "# Re-take only after a change meant to alter the output:\n"
         "#   build/bin/frame_digest_tests --retake tests/frame_digests.tsv\n"
         "# program\tcase\tframe\tdigest\n";
  const std::vector<Case> all = cases();
  const std::vector<Outcome> outcomes = run_all(all, scratch.path);
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    const Outcome& o = outcomes[i];
    if (!o.error.empty()) {
      std::fprintf(stderr, "%s %s: %s\n", c.program.c_str(), c.name.c_str(), o.error.c_str());
      return 1;
    }
    std::vector<long> frames = c.frames;
    if (c.to_the_end) add_frames(frames, {long(o.frames.size())});
    for (long f : frames) {
      if (f > long(o.frames.size())) {
        std::fprintf(stderr, "%s %s: frame %ld was never shown\n", c.program.c_str(), c.name.c_str(), f);
        return 1;
      }
      out << c.program << '\t' << c.name << '\t' << f << '\t' << hex(o.frames[size_t(f - 1)]) << '\n';
    }
    if (!o.frames.empty()) out << c.program << '\t' << c.name << "\tall\t" << hex(all_digest(o.frames)) << '\n';
    out << c.program << '\t' << c.name << "\texit\t" << hex(o.exit) << '\n';
  }
  const std::string text = out.str();
  std::string why;
  if (!fileio::write_files({{path, std::vector<uint8_t>(text.begin(), text.end())}}, &why)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  std::printf("%s: written\n", path.c_str());
  return 0;
}

// --- the check ----------------------------------------------------------------

TEST(FrameDigests, EveryCaseShowsItsPinnedFramesAndExit) {
  const Table table = read_table(kTable);
  ASSERT_FALSE(table.empty()) << kTable << " is missing or empty";
  std::set<std::pair<std::string, std::string>> pinned_cases, run_cases;
  for (const auto& [key, digest] : table) pinned_cases.insert({std::get<0>(key), std::get<1>(key)});

  Scratch scratch;
  const std::vector<Case> all = cases();
  const std::vector<Outcome> outcomes = run_all(all, scratch.path);
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    const Outcome& o = outcomes[i];
    const std::string who = c.program + " " + c.name;
    run_cases.insert({c.program, c.name});
    const auto pinned = [&](const std::string& frame) -> const std::string* {
      auto it = table.find({c.program, c.name, frame});
      return it == table.end() ? nullptr : &it->second;
    };
    const std::string* exit = pinned("exit");
    if (!exit) {
      ADD_FAILURE() << who << ": nothing pinned (re-take the table after adding a program)";
      continue;
    }
    if (!o.error.empty()) {
      ADD_FAILURE() << who << ": " << o.error;
      continue;
    }
    EXPECT_EQ(hex(o.exit), *exit) << who << ": the exit status, the text or the number of frames (" << o.frames.size()
                                  << ") differs";
    bool named = false;
    for (const auto& [key, digest] : table) {
      if (std::get<0>(key) != c.program || std::get<1>(key) != c.name) continue;
      const std::string& frame = std::get<2>(key);
      if (frame == "all" || frame == "exit") continue;
      const long n = std::stol(frame);
      if (n > long(o.frames.size())) {
        ADD_FAILURE() << who << " frame " << n << ": never shown (the run had " << o.frames.size() << ")";
        named = true;
        continue;
      }
      const std::string got = hex(o.frames[size_t(n - 1)]);
      EXPECT_EQ(got, digest) << who << " frame " << n << " differs";
      named = named || got != digest;
    }
    if (const std::string* all = pinned("all")) {
      EXPECT_EQ(hex(all_digest(o.frames)), *all)
          << who << ": frames 1-" << o.frames.size() << " differ" << (named ? "" : " (in a frame not pinned alone)");
    } else {
      EXPECT_TRUE(o.frames.empty()) << who << ": frames shown where none were pinned";
    }
  }
  for (const auto& c : pinned_cases)
    EXPECT_TRUE(run_cases.count(c)) << c.first << " " << c.second << ": pinned but no longer run";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--retake") return retake(argv[i + 1]);
  return RUN_ALL_TESTS();
}

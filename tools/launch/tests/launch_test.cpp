// launch_test.cpp - vgafx-launch, the launcher behind ./vgafx run: wrong
// command lines refused in one line before anything is written, the data
// folder written when it is missing or empty and left alone when it holds
// files, and a headless run that needs no viewer. The launcher runs from a
// folder of its own holding copies of it, two programs and one generator,
// and no viewer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// The launcher's folder: what it runs is beside it, as in build/bin.
const std::string& bin_copy() {
  static const std::string dir = [] {
    const std::string d = testkit::temp_dir("launch-bin");
    for (const char* exe : {"vgafx-launch", "flatblob", "volblob", "datagen-volblob", "datagen-lumaric"})
      fs::copy_file(testkit::bin(exe), d + "/" + exe);
    return d;
  }();
  return dir;
}

struct Launch {
  std::string caller = testkit::temp_dir("launch-caller");  // where it is started
  std::string data = testkit::temp_dir("launch-data");      // the data folders' folder

  // signal_number: sent once, signal_after_ms into the run.
  testkit::RunResult run(const std::vector<std::string>& words, const testkit::Env& env = {}, int signal_number = 0,
                         int signal_after_ms = 0) const {
    std::vector<std::string> args{VGAFX_SOURCE_DIR, data};
    args.insert(args.end(), words.begin(), words.end());
    testkit::Env no_display{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    no_display.insert(no_display.end(), env.begin(), env.end());
    return testkit::run_program(bin_copy() + "/vgafx-launch", caller, no_display, args, "", 60, signal_number,
                                signal_after_ms);
  }
};

bool empty_folder(const std::string& dir) { return fs::is_empty(dir); }

TEST(Launch, AWrongCommandLineIsRefusedInOneLineBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> words;
    testkit::Env env;
    std::string line;  // the start of its one line on stderr
  };
  Launch l;
  testkit::write_file(l.caller + "/notes.txt", {'x'});
  const std::string& c = l.caller;
  const Case cases[] = {
      {{"nosuch"}, {}, "vgafx: unknown program 'nosuch' (./vgafx list shows them)"},
      {{"volblob", "--frames"}, {}, "vgafx: --frames needs a value"},
      {{"volblob", "--keys", ""}, {}, "vgafx: --keys needs a value"},
      {{"volblob", "--data"}, {}, "vgafx: --data needs a value"},
      {{"volblob", "--capture-view", "dots"}, {}, "vgafx: --capture-view needs a view's name and a folder"},
      {{"volblob", "--capture-view", "Dots", "d"}, {}, "vgafx: --capture-view needs a view's name and a folder"},
      {{"volblob", "--bogus"}, {}, "vgafx: unknown option '--bogus' (./vgafx run --help)"},
      {{"volblob", "stray"}, {}, "vgafx: unknown option 'stray' (./vgafx run --help)"},
      {{"volblob", "--data", "nosuch"}, {}, "vgafx: --data: the folder " + c + "/nosuch does not exist"},
      {{"volblob", "--data", "notes.txt"}, {}, "vgafx: --data: " + c + "/notes.txt is not a folder"},
      {{"volblob", "--watch", "--headless"},
       {},
       "vgafx: --watch rebuilds the program and continues it in its window; it cannot be used with --headless"},
      {{"volblob", "--watch"},
       {{"VGAFX_HEADLESS", "1"}},
       "vgafx: --watch rebuilds the program and continues it in its window; it cannot be used with --headless"},
      {{"volblob", "--headless", "--time", "29:00:00"}, {}, "vgafx: --time \"29:00:00\" is malformed: "},
      {{"volblob", "--headless", "--frames", "3", "--frames", "0"}, {}, "vgafx: --frames \"0\" is malformed: "},
      {{"volblob", "--headless"}, {{"VGAFX_SCALE", "20"}}, "vgafx: VGAFX_SCALE=\"20\" is malformed: "},
  };
  for (const Case& k : cases) {
    std::string command;
    for (const std::string& w : k.words) command += " " + w;
    SCOPED_TRACE(command);
    const testkit::RunResult r = l.run(k.words, k.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(k.line, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_TRUE(empty_folder(l.data)) << "a refused run wrote a data folder";
}

TEST(Launch, TheUsageOnHelpAndWithoutAProgram) {
  Launch l;
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"}, {"-h"}, {"volblob", "--help"},
                                                {"volblob", "--frames", "2", "-h"}}) {
    const testkit::RunResult r = l.run(words);
    EXPECT_EQ(r.status, 0) << words.back();
    EXPECT_EQ(r.out.rfind("usage: ./vgafx run NAME [options] [-- ARGS]\n", 0), 0u) << r.out;
  }
  const testkit::RunResult r = l.run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("usage: ./vgafx run NAME", 0), 0u) << r.err;
  EXPECT_TRUE(empty_folder(l.data));
}

TEST(Launch, AMissingOrEmptyDataFolderIsWrittenOneWithFilesIsLeftAlone) {
  Launch l;
  // Missing: written, and said.
  testkit::RunResult r = l.run({"volblob", "--headless", "--frames", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("vgafx: wrote the generated data set into " + l.data + "/volblob\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(testkit::file_exists(l.data + "/volblob/texture.pal"));

  // Holding only what a generator killed outright leaves: written.
  const std::string killed = l.caller + "/killed";
  fs::create_directories(killed + "/.volblob.new-AbCdEf");
  r = l.run({"volblob", "--headless", "--frames", "2", "--data", "killed"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testkit::file_exists(killed + "/texture.pal"));

  // A folder of the user's with a file in it is theirs: nothing is added,
  // and the program says what it misses.
  const std::string own = l.caller + "/own";
  fs::create_directories(own);
  testkit::write_file(own + "/notes.txt", {'n'});
  r = l.run({"volblob", "--headless", "--frames", "2", "--data", "own"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("texture"), std::string::npos) << r.out;
  EXPECT_EQ(testkit::read_file(own + "/notes.txt"), std::vector<uint8_t>{'n'});
  EXPECT_FALSE(testkit::file_exists(own + "/texture.pal"));

  // A program without a generator gets an empty folder, and nothing is said.
  r = l.run({"flatblob", "--headless", "--frames", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_TRUE(fs::is_directory(l.data + "/flatblob"));

  // A data folder's place taken by a file: one line, status 1.
  Launch taken;
  testkit::write_file(taken.data + "/volblob", {'f'});
  r = taken.run({"volblob", "--headless", "--frames", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vgafx: " + taken.data + "/volblob is not a folder\n");
}

// Ctrl+C while lumaric's generator (about a second) writes the folder: the
// generator is ended, the command says so with the interrupt's status, and
// neither the program starts nor a temporary folder stays.
TEST(Launch, AnInterruptWhileTheDataFolderIsWrittenEndsTheCommand) {
  Launch l;
  const testkit::RunResult r = l.run({"lumaric", "--headless", "--frames", "1"}, {}, SIGINT, 150);
  if (r.status == 0) GTEST_SKIP() << "the generator finished within 150 ms, before the interrupt";
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("vgafx: stopped\n"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << "the program ran: " << r.out;
  // A generator left running would finish the set a moment later.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (fs::exists(l.data + "/lumaric")) {
    for (const auto& entry : fs::directory_iterator(l.data + "/lumaric"))
      EXPECT_NE(entry.path().filename().string()[0], '.') << "left " << entry.path();
    EXPECT_FALSE(testkit::file_exists(l.data + "/lumaric/mask.vtx")) << "the generator went on after the interrupt";
  }
}

TEST(Launch, AHeadlessRunNeedsNoViewerAndTakesPathsFromTheCaller) {
  Launch l;
  ASSERT_FALSE(testkit::file_exists(bin_copy() + "/vgafx-viewer"));
  testkit::RunResult r = l.run({"flatblob", "--headless", "--frames", "3", "--capture", "caps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::frame_files(l.caller + "/caps").size(), 3u);
  // In a window, without the viewer, the program opens its own: here there
  // is no display, and it says so in the entry point's words.
  r = l.run({"flatblob"});
  EXPECT_NE(r.err.find("vgafx: no display could be opened; use --headless to run without one"), std::string::npos)
      << r.err;
}

}  // namespace

// engine_process_test.cpp - a program run as an engine: its frames arrive
// whole, the keys sent reach it, and its end is told as it happened.
#include "engine_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "testkit.h"

namespace viewer {
namespace {

using std::chrono::milliseconds;

// Polls until done() or the time is up; false on the time.
template <typename Done>
bool within(int ms, Done done) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return done();
}

struct Engine {
  host::Display display;  // large: the fixture lives on the heap
  Figures figures;
  EngineProcess process{[] {}};
  std::string printed;
  Ending end;
  bool ended() {
    printed += process.take_output();
    return process.ended(&end);
  }
};

std::unique_ptr<Engine> start(const std::string& program, std::vector<std::string> args,
                              std::vector<std::string> env = {}) {
  auto e = std::make_unique<Engine>();
  std::string why;
  EXPECT_TRUE(e->process.start({program, std::move(args), "", std::move(env)}, &why)) << why;
  return e;
}

TEST(EngineProcess, FramesArriveWholeAndKeysReachTheProgram) {
  // Unpaced, the program draws its next frame as soon as it may.
  auto e = start(testkit::bin("hostprobe"), {"frames", "1000000"}, {"VGAFX_PACE=0"});
  int frames = 0, torn = 0;
  ASSERT_TRUE(within(10000, [&] {
    if (e->process.take_frame(&e->display, &e->figures) && e->display.kind == host::DisplayKind::Mode13h) {
      ++frames;
      for (uint8_t v : e->display.visible) torn += v != e->display.visible[0];
    }
    return frames >= 200;
  }));
  EXPECT_EQ(torn, 0) << "a frame mixed two of the program's";
  EXPECT_GT(e->figures.time.frame, 0);
  e->process.send(host::EngineMessage::kKey, 'a');
  ASSERT_TRUE(within(5000, [&] {
    e->printed += e->process.take_output();
    return e->printed.find("key 97") != std::string::npos;
  })) << e->printed;
  e->process.send(host::EngineMessage::kKey, 27);
  ASSERT_TRUE(within(5000, [&] { return e->ended(); }));
  EXPECT_FALSE(e->end.signalled);
  EXPECT_EQ(e->end.code, 0);
  EXPECT_NE(e->printed.find("key 27"), std::string::npos) << e->printed;
}

TEST(EngineProcess, HowItEnded) {
  struct Case {
    const char* what;
    std::vector<std::string> script;
    bool kill_hung;
    bool signalled, hung;
    int code;
    std::string last_error;
  };
  const Case cases[] = {
      {"its own error line",
       {"-c", "echo first >&2; echo 'volblob: texture.pal is shorter' >&2; exit 3"},
       false,
       false,
       false,
       3,
       "volblob: texture.pal is shorter"},
      {"a line on standard output when none on error",
       {"-c", "echo 'cannot open x'; exit 1"},
       false,
       false,
       false,
       1,
       "cannot open x"},
      {"a line without its newline", {"-c", "printf 'half a line' >&2; exit 2"}, false, false, false, 2, "half a line"},
      {"its own error before the host's notices",
       {"-c",
        "echo 'volblob: texture.pal is shorter' >&2; echo 'vgafx: saved /x/shot.png (frame 3)' >&2; "
        "echo 'vgafx: recording /x/run.gif' >&2; printf 'vgafx: recording stopped' >&2; exit 1"},
       false,
       false,
       false,
       1,
       "volblob: texture.pal is shorter"},
      {"nothing but the host's notices",
       {"-c",
        "echo 'vgafx: saving the last 30 seconds as /x/r.mp4' >&2; echo 'vgafx: saved the replay /x/r.mp4' >&2; "
        "echo 'vgafx: flatblob has no views' >&2; exit 4"},
       false,
       false,
       false,
       4,
       ""},
      {"a signal", {"-c", "kill -SEGV $$"}, false, true, false, SIGSEGV, ""},
      // The shell waits for a child of its own, which holds the output too.
      {"ended as one that stopped answering", {"-c", "echo up; sleep 30"}, true, true, true, SIGKILL, "up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = start("/bin/sh", c.script);
    if (c.kill_hung) {
      ASSERT_TRUE(within(5000, [&] {
        e->printed += e->process.take_output();
        return e->printed.find("up") != std::string::npos;
      }));
      e->process.kill_hung();
    }
    ASSERT_TRUE(within(5000, [&] { return e->ended(); }));
    EXPECT_EQ(e->end.signalled, c.signalled);
    EXPECT_EQ(e->end.hung, c.hung);
    EXPECT_EQ(e->end.code, c.code);
    EXPECT_EQ(e->end.last_error, c.last_error);
  }
}

// twirlix ends with status 1 after its key, as it always did, and prints its
// frame count and rate: that is no reason for its end. (The host's notices
// are the table's above; under a viewer F12's line is the viewer's own.)
TEST(EngineProcess, AProgramThatShowedPicturesEndsWithoutItsResultsForAReason) {
  auto e = std::make_unique<Engine>();
  std::string why;
  ASSERT_TRUE(e->process.start({testkit::bin("twirlix"), {}, testkit::data_set("twirlix"), {}}, &why)) << why;
  ASSERT_TRUE(within(10000, [&] { return e->process.take_frame(&e->display, &e->figures); }));
  e->process.send(host::EngineMessage::kKey, 'x');
  ASSERT_TRUE(within(10000, [&] { return e->ended(); }));
  EXPECT_EQ(e->end.code, 1);
  EXPECT_NE(e->printed.find("fps"), std::string::npos) << e->printed;
  EXPECT_EQ(e->end.last_error, "");
  EXPECT_EQ(ending_line("twirlix", e->end, false), "twirlix ended with status 1");
}

// volblob reports a short palette on its text screen, as it always did,
// before it has shown a picture: that line is the reason.
TEST(EngineProcess, AFailedStartIsToldByTheLineThatReportedIt) {
  const std::string data = testkit::temp_dir("short-palette");
  testkit::copy_folder(testkit::data_set("volblob"), data);
  std::vector<uint8_t> palette = testkit::read_file(data + "/texture.pal");
  palette.resize(100);
  testkit::write_file(data + "/texture.pal", palette);
  auto e = std::make_unique<Engine>();
  std::string why;
  ASSERT_TRUE(e->process.start({testkit::bin("volblob"), {}, data, {}}, &why)) << why;
  ASSERT_TRUE(within(10000, [&] { return e->ended(); }));
  EXPECT_EQ(e->end.code, 1);
  EXPECT_NE(e->end.last_error.find("texture.pal"), std::string::npos) << e->end.last_error;
}

TEST(EndingLine, SaysWhatHappened) {
  struct Case {
    bool signalled;
    int code;
    bool hung;
    const char* last_error;
    bool signal_passed_on;
    const char* line;
  };
  const Case cases[] = {
      {false, 0, false, "", false, ""},
      {false, 130, false, "", false, ""},  // the user's Ctrl+C
      {false, 1, false, "volblob: texture.pal is shorter than 768 bytes", false,
       "volblob: texture.pal is shorter than 768 bytes"},
      {false, 1, false, "", false, "volblob ended with status 1"},
      {true, 11, false, "", false, "volblob ended with signal 11"},
      {true, 15, false, "", true, ""},
      {false, 143, false, "", true, ""},
      {false, 143, false, "", false, "volblob ended with status 143"},
      {true, 9, true, "", false, "volblob stopped answering (no frame for 5 s) and was ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Ending end{c.signalled, c.code, c.hung, c.last_error};
    EXPECT_EQ(ending_line("volblob", end, c.signal_passed_on), c.line);
  }
}

// Edit and continue between two engines: the first, held, copies its session
// at a frame; the second replays it unseen, says it reached that frame with
// the same text printed, and on kContinue shows that very frame, held there.
TEST(EngineProcess, ACopiedSessionContinuesInASecondEngineAtItsLastFrame) {
  const std::string dir = testkit::temp_dir("continue");
  const std::string copy = "VGAFX_SESSION_COPY=" + dir + "/cut.session";
  auto first = start(testkit::bin("hostprobe"), {"frames", "1000000"}, {"VGAFX_SESSION=" + dir + "/a.session", copy});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(within(5000, [&] { return first->process.take_frame(&first->display, &first->figures); }));
  first->process.send(host::EngineMessage::kKey, 'x');
  ASSERT_TRUE(within(10000, [&] {
    first->process.take_frame(&first->display, &first->figures);
    return first->figures.time.frame >= 140;
  }));
  first->process.send(host::EngineMessage::kPause);
  first->process.send(host::EngineMessage::kSessionCopy);
  long cut = 0;
  ASSERT_TRUE(within(5000, [&] {
    first->process.take_frame(&first->display, &first->figures);
    return first->process.take_session_copied(&cut);
  }));
  ASSERT_GE(cut, 140);
  // Held at the frame the copy ends at: that frame is the one on the screen.
  ASSERT_TRUE(within(5000,
                     [&] {
                       first->process.take_frame(&first->display, &first->figures);
                       return first->figures.time.paused && first->figures.time.frame == cut;
                     }))
      << "held at frame " << first->figures.time.frame << ", the copy ends at " << cut;
  const double first_ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const EngineProcess::Printed printed = first->process.printed_so_far();
  EXPECT_GT(printed.bytes, 0) << "the key's line";

  auto second = std::make_unique<Engine>();
  std::string why;
  const auto replay_started = std::chrono::steady_clock::now();
  ASSERT_TRUE(second->process.start(
      {testkit::bin("hostprobe"),
       {"frames", "1000000"},
       "",
       {"VGAFX_SESSION=" + dir + "/b.session", copy, "VGAFX_REPLAY=" + dir + "/cut.session", "VGAFX_CONTINUE=1"},
       true},
      &why))
      << why;
  long reached = 0;
  ASSERT_TRUE(within(10000, [&] { return second->process.take_cut(&reached); }));
  const double replayed = std::chrono::duration<double>(std::chrono::steady_clock::now() - replay_started).count();
  EXPECT_EQ(reached, cut);
  EXPECT_TRUE(second->process.printed_so_far() == printed) << "the two runs printed other text";
  EXPECT_LT(replayed, first_ran / 2) << "the replay was paced, not fast";
  second->process.send(host::EngineMessage::kContinue, 1);
  ASSERT_TRUE(within(5000, [&] { return second->process.take_frame(&second->display, &second->figures); }));
  EXPECT_EQ(second->figures.time.frame, cut);
  EXPECT_TRUE(second->figures.time.paused);
  EXPECT_EQ(second->display.visible[0], first->display.visible[0]) << "the frame shown is not the one held";
}

// A continued run that takes another path through its clocks than the
// session it replays (here: a read the program never makes) ends at once,
// saying where, rather than going on as if it continued the run.
TEST(EngineProcess, AContinuedRunThatLeavesItsSessionsPathEndsSayingWhere) {
  const std::string dir = testkit::temp_dir("diverge");
  const std::string session = dir + "/other.session";
  {
    auto probe = start(testkit::bin("hostprobe"), {"frames", "1000000"},
                       {"VGAFX_SESSION=" + dir + "/a.session", "VGAFX_SESSION_COPY=" + dir + "/cut.session"});
    ASSERT_TRUE(within(10000, [&] {
      probe->process.take_frame(&probe->display, &probe->figures);
      return probe->figures.time.frame >= 10;
    }));
    probe->process.send(host::EngineMessage::kSessionCopy);
    long cut = 0;
    ASSERT_TRUE(within(5000, [&] { return probe->process.take_session_copied(&cut); }));
    // The copy with one clock read after its third frame.
    const std::vector<uint8_t> copy = testkit::read_file(dir + "/cut.session");
    const std::string text(copy.begin(), copy.end());
    std::string out;
    int frames = 0;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = text.substr(at, end - at);
      if (line.rfind("end ", 0) == 0) {
        long long f_count, keys, reads;
        ASSERT_EQ(std::sscanf(line.c_str(), "end %lld %lld %lld", &f_count, &keys, &reads), 3);
        line = "end " + std::to_string(f_count) + " " + std::to_string(keys) + " " + std::to_string(reads + 1);
      }
      out += line + "\n";
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && ++frames == 3) out += "t 1\n";
    }
    testkit::write_file(session, std::vector<uint8_t>(out.begin(), out.end()));
  }
  auto e = start(testkit::bin("hostprobe"), {"frames", "1000000"},
                 {"VGAFX_SESSION=" + dir + "/b.session", "VGAFX_REPLAY=" + session, "VGAFX_CONTINUE=1"});
  ASSERT_TRUE(within(10000, [&] { return e->ended(); }));
  EXPECT_EQ(e->end.code, 1);
  EXPECT_EQ(e->end.last_error, "vgafx: the program no longer follows the run it continues, at frame 4");
  long reached = 0;
  EXPECT_FALSE(e->process.take_cut(&reached)) << "it said it reached frame " << reached;
}

TEST(EngineProcess, AProgramThatCannotStartSaysSo) {
  auto e = start("/nonexistent/program", {});
  ASSERT_TRUE(within(5000, [&] { return e->ended(); }));
  EXPECT_EQ(e->end.code, 127);
  EXPECT_NE(e->end.last_error.find("cannot run /nonexistent/program"), std::string::npos) << e->end.last_error;
}

}  // namespace
}  // namespace viewer

// Host behaviour seen from outside: settings, key script, queue, clocks,
// capture and the three faces, through the hostprobe program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "display.h"
#include "terminal.h"
#include "settings.h"
#include "testkit.h"

namespace {

testkit::RunResult probe(const std::vector<std::string>& args, testkit::Env env = {}, const std::string& dir = "") {
  env.push_back({"VGAFX_HEADLESS", "1"});
  std::string cwd = dir.empty() ? testkit::temp_dir("probe") : dir;
  return testkit::run_program(testkit::bin("hostprobe"), cwd, env, args);
}

std::vector<long long> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<long long> v;
  long long x;
  while (in >> x) v.push_back(x);
  return v;
}

TEST(KeyScript, KeysEnterJustBeforeTheirPollIsAnswered) {
  auto r = probe({"polls", "4"}, {{"VGAFX_KEYS", "3:a"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0011\n");  // queued at poll 3 and still there at poll 4
}

TEST(KeyScript, FramesSettingAddsEsc) {
  auto r = probe({"escape", "5"}, {{"VGAFX_FRAMES", "3"}});
  EXPECT_EQ(r.out, "00111\n");
}

TEST(KeyScript, EscapeDownSeesOnlyEsc) {
  auto r = probe({"escape", "5"}, {{"VGAFX_KEYS", "1:a,2:space,3:enter,4:f1,5:esc"}});
  EXPECT_EQ(r.out, "00001\n");
}

TEST(KeyScript, ReadKeyTakesScriptItemsAtOnceThenEsc) {
  // Items for the same poll apply in the order written; function and arrow
  // keys queue 0 and their scan code; a used-up script answers 27.
  auto r = probe({"readkeys", "8"}, {{"VGAFX_KEYS", "50:x,9:f1,9:comma,20:up"}});
  EXPECT_EQ(numbers(r.out), (std::vector<long long>{0, 59, 44, 0, 72, 120, 27, 27}));
}

TEST(KeyScript, TheQueueHolds256KeysInOrderAndDropsTheRest) {
  // 300 keys at poll 1: the 256 the queue holds come out in the order they
  // went in, across the end of its ring; the 44 that found it full are lost,
  // as with the BIOS, and the empty queue then answers Esc.
  std::string script;
  std::vector<long long> want;
  for (int i = 0; i < 300; ++i) {
    char key = static_cast<char>('a' + i % 26 + (i / 26 % 2 ? 'A' - 'a' : 0));
    script += (i ? ",1:" : "1:") + std::string(1, key);
    want.push_back(i < 256 ? key : 27);
  }
  auto r = probe({"pollread", "300"}, {{"VGAFX_KEYS", script}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(numbers(r.out), want);
}

TEST(TerminalKeys, TheTerminalsBytesBecomeThePcsKeyCodes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<int, bool>> keys;  // code, two codes
  };
  const Case cases[] = {
      {"letters as they are", "aZ", {{'a', false}, {'Z', false}}},
      {"Enter's newline is a carriage return", "\n", {{13, false}}},
      {"Backspace's DEL is backspace", "\x7f", {{8, false}}},
      {"Ctrl+H is backspace too", "\b", {{8, false}}},
      {"arrows, after a key",
       "x\x1b[A\x1b[B\x1b[C\x1b[D",
       {{'x', false}, {0x48, true}, {0x50, true}, {0x4D, true}, {0x4B, true}}},
      {"Esc alone", "\x1b", {{27, false}}},
      {"Esc and a bracket cut short", "\x1b[", {{27, false}, {'[', false}}},
      {"another sequence is its bytes", "\x1b[Z", {{27, false}, {'[', false}, {'Z', false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<host::TerminalKey> keys(c.bytes.size());
    int n = host::terminal_keys(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                static_cast<int>(c.bytes.size()), keys.data());
    std::vector<std::pair<int, bool>> got;
    for (int i = 0; i < n; ++i) got.push_back({keys[i].code, keys[i].two_codes});
    EXPECT_EQ(got, c.keys);
  }
}

TEST(KeyScript, KeyThatOnlyAPollSawStaysQueuedAtExit) {
  std::string dir = testkit::temp_dir("left");
  auto r = probe({"polls", "3"}, {{"VGAFX_KEYS", "2:q,3:f2"}, {"VGAFX_KEYS_LEFT", dir + "/left.txt"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  auto left = testkit::read_file(dir + "/left.txt");
  EXPECT_EQ(std::string(left.begin(), left.end()), "113 0 60\n");
}

TEST(Messages, WhereOutputAndErrorsShareAPlaceTheHostStartsItsLinesOnALineOfTheirOwn) {
  std::string dir = testkit::temp_dir("openline");
  std::string capture = dir + "/cap";
  mkdir(capture.c_str(), 0777);
  mkdir((capture + "/frame-000002.png").c_str(), 0777);  // frame 2 cannot be written
  auto together = [&](const testkit::Env& env) {
    testkit::Env all = env;
    all.push_back({"VGAFX_HEADLESS", "1"});
    return testkit::run_program("/bin/sh", dir, all, {"-c", "exec \"$0\" openline 3 2>&1", testkit::bin("hostprobe")});
  };
  // A message during the run, while the program's line is open.
  auto r = together({{"VGAFX_CAPTURE", capture}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Initializing....\nvgafx: cannot write " + capture + "/frame-000002.png: ", 0), 0u) << r.out;
  // The program's last line, left open, is ended for whatever prints next.
  r = together({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Initializing....bye\n");
  // Apart, each stream has exactly what was written to it.
  r = probe({"openline", "3"}, {}, dir);
  EXPECT_EQ(r.out, "Initializing....bye");
  EXPECT_EQ(r.err, "");
}

TEST(Settings, AMalformedValueEndsTheProgramWithStatusTwoBeforeAnythingRuns) {
  // Which values are malformed is settings_test's; this is the way out.
  for (const char* name : {"VGAFX_KEYS", "VGAFX_RECORD"}) {
    auto r = testkit::run_program(testkit::bin("hostprobe"), testkit::temp_dir("bad"), {{name, "x"}}, {"polls", "1"});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran before the error";
  }
}

TEST(Clock, ReadClockKeepsIncreasingAcrossMidnight) {
  auto r = probe({"clock", "30", "100"}, {{"VGAFX_TIME", "23:59:59"}});
  auto v = numbers(r.out);
  ASSERT_EQ(v.size(), 30u);
  EXPECT_GE(v.front(), 8639800);
  for (size_t i = 1; i < v.size(); ++i) EXPECT_GT(v[i], v[i - 1]) << "reading " << i;
  EXPECT_GT(v.back(), 8640000 + 150);  // past midnight by about two seconds
  // Steps of one BIOS tick (about 5.5 hundredths): 100 ms is 1 or 2 ticks,
  // and the day's last, shorter tick ends at midnight, 8,640,000.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i] - v[i - 1], 16);
  EXPECT_NE(std::find(v.begin(), v.end(), 8640000), v.end());
}

TEST(Clock, SpinningOnTheTickCountGetsWhereItWaits) {
  // Each read that repeats the previous value moves the virtual clock 1 ms,
  // so about 55 reads pass one tick; 12:00:00 is tick 786521 of the day.
  auto r = probe({"ticks", "200"});
  auto v = numbers(r.out);
  ASSERT_EQ(v.size(), 200u);
  EXPECT_EQ(v.front(), 786521);
  EXPECT_GE(v.back(), 786523);
  EXPECT_LE(v.back(), 786525);
}

TEST(Clock, TimeOfDayStartsAtTheSetting) {
  auto r = probe({"clock", "1", "0"}, {{"VGAFX_TIME", "08:30:00"}});
  // 30600 s = 557119 ticks, 3059998 hundredths (the DOS clock runs in ticks).
  auto v = numbers(r.out);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], 3059998);
}

TEST(Mode13h, PresentRectWidensColumnsToGroupsOfFour) {
  struct Case {
    int x0, y0, x1, y1;
    const char* expect;
  };
  const Case cases[] = {
      {5, 10, 8, 12, "columns 4 7 rows 10 12\n"},
      {4, 0, 4, 0, "columns -1 -1 rows -1 -1\n"},  // x1 rounded up is 4: nothing
      {0, 199, 319, 199, "columns 0 319 rows 199 199\n"},
      {317, 3, 318, 3, "columns 316 319 rows 3 3\n"},
  };
  for (const Case& c : cases) {
    auto r = probe({"rect", std::to_string(c.x0), std::to_string(c.y0), std::to_string(c.x1), std::to_string(c.y1)});
    EXPECT_EQ(r.out, c.expect) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
  }
}

TEST(Capture, LoadDacPaletteScalesByLevelAndWidensToEightBits) {
  for (int level : {0, 32, 63, 64}) {
    std::string dir = testkit::temp_dir("levels");
    auto r = probe({"levels", std::to_string(level)}, {{"VGAFX_CAPTURE", dir + "/cap"}}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    testkit::Png png;
    ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000001.png", png));
    ASSERT_TRUE(png.paletted);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      int v = (i % 64) * level / 64;
      EXPECT_EQ(png.palette[i][0], testkit::dac_to_8bit(v)) << "entry " << i << " level " << level;
    }
  }
}

TEST(Capture, TextModePollsWriteNoFileButCountAPoll) {
  std::string dir = testkit::temp_dir("textpoll");
  auto r = probe({"textpoll"}, {{"VGAFX_CAPTURE", dir + "/cap"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::frame_files(dir + "/cap"), (std::vector<std::string>{"frame-000002.png", "frame-000004.png"}));
  testkit::Png second, fourth;
  ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000002.png", second));
  ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000004.png", fourth));
  EXPECT_EQ(second.width, 320);
  EXPECT_EQ(second.height, 200);
  EXPECT_EQ(second.pixels[0], 15);
  EXPECT_EQ(fourth.pixels[0], 0) << "a mode switch clears the image";
  // The default palette: entry 15 white, entry 1 blue, 248 black.
  EXPECT_EQ(second.palette[15], (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(second.palette[1], (std::array<uint8_t, 3>{0, 0, 170}));
  EXPECT_EQ(second.palette[248], (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(LineGraphics, LinesAreClippedBresenhamWithBothEnds) {
  std::string dir = testkit::temp_dir("lines");
  auto r = probe({"lines"}, {{"VGAFX_CAPTURE", dir + "/cap"}}, dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  testkit::Png png;
  ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000001.png", png));
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  ASSERT_EQ(png.palette.size(), 16u);
  EXPECT_EQ(png.palette[14], (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));
  // Walk the same line here: the on-screen part of (-5,-5)-(100,50).
  std::vector<uint8_t> expect(640 * 480, 0);
  int x0 = -5, y0 = -5, x1 = 100, y1 = 50, dx = 105, dy = -55, err = dx + dy;
  for (;;) {
    if (x0 >= 0 && y0 >= 0) expect[y0 * 640 + x0] = 14;
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      ++x0;
    }
    if (e2 <= dx) {
      err += dx;
      ++y0;
    }
  }
  for (int x = 600; x <= 639; ++x) expect[479 * 640 + x] = 9;
  EXPECT_EQ(png.pixels, expect);
}

TEST(Console, CaptureIsRgbOfThePixelsShownThroughTheFormat) {
  struct Case {
    const char* mode;
    uint32_t (*show)(uint32_t);
  };
  const Case cases[] = {
      {"", [](uint32_t p) { return p; }},
      {"RGB565",
       [](uint32_t p) {
         uint32_t r = (p >> 16) & 0xF8, g = (p >> 8) & 0xFC, b = p & 0xF8;
         return ((r | r >> 5) << 16) | ((g | g >> 6) << 8) | (b | b >> 5);
       }},
      {"garbage", [](uint32_t p) { return p; }},  // an unknown name is no argument
  };
  for (const Case& c : cases) {
    std::string dir = testkit::temp_dir("console");
    std::vector<std::string> args{"console"};
    if (*c.mode) args.push_back(c.mode);
    auto r = probe(args, {{"VGAFX_CAPTURE", dir + "/cap"}}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    testkit::Png png;
    ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000001.png", png)) << c.mode;
    ASSERT_FALSE(png.paletted);
    for (int y : {0, 77, 199})
      for (int x : {0, 100, 319}) {
        uint32_t p = (static_cast<uint32_t>(x * 255 / 319) << 16) | (y << 8) | 0x5A;
        uint32_t want = c.show(p);
        const uint8_t* got = &png.pixels[(y * 320 + x) * 3];
        EXPECT_EQ((got[0] << 16) | (got[1] << 8) | got[2], static_cast<int>(want)) << c.mode << " " << x << "," << y;
      }
  }
}

TEST(Recording, GifOfTheRunIsWrittenAndValid) {
  std::string dir = testkit::temp_dir("record");
  auto r = probe({"polls", "10"}, {{"VGAFX_RECORD", dir + "/run.gif"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  auto gif = testkit::read_file(dir + "/run.gif");
  ASSERT_GT(gif.size(), 20u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  EXPECT_EQ(gif.back(), 0x3B) << "the trailer is written";
  EXPECT_EQ(gif[6] | (gif[7] << 8), 320);
  EXPECT_EQ(gif[8] | (gif[9] << 8), 200);
}

// The GIF's last byte is its trailer: the recording was finished.
bool gif_finished(const std::string& path) {
  auto gif = testkit::read_file(path);
  return gif.size() > 20 && gif.back() == 0x3B;
}

// Runs a bash script with the probe as $0, headless.
testkit::RunResult probe_in_shell(const std::string& script, testkit::Env env, const std::string& dir) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program("/bin/bash", dir, env, {"-c", script, testkit::bin("hostprobe")});
}

TEST(Signals, SigintSigtermAndSighupEndCleanlyWithTheRecordingFinished) {
  // The signal comes once the recording is under way (its temporary is
  // there), however long a loaded machine takes to get that far.
  for (const char* sig : {"INT", "TERM", "HUP"}) {
    std::string dir = testkit::temp_dir("signal");
    std::string script =
        "\"$0\" polls 2000000000 >/dev/null & p=$!; until compgen -G 'run.gif.tmp-*' >/dev/null; do sleep 0.02; "
        "done; sleep 0.1; kill -" +
        std::string(sig) + " $p; wait $p; echo \"status $?\"";
    auto r = probe_in_shell(script, {{"VGAFX_RECORD", dir + "/run.gif"}}, dir);
    int number = std::string(sig) == "INT" ? SIGINT : std::string(sig) == "TERM" ? SIGTERM : SIGHUP;
    EXPECT_EQ(r.out, "status " + std::to_string(128 + number) + "\n") << sig << ": " << r.err;
    EXPECT_TRUE(gif_finished(dir + "/run.gif")) << sig;
  }
}

TEST(Signals, TheRecordingIsFinishedWhateverHappensAroundIt) {
  struct Case {
    const char* what;
    const char* script;
    const char* want;
  };
  const Case cases[] = {
      // The reader is gone before the probe prints its line at the end: the
      // printing ends, not the program.
      {"a broken standard output", "\"$0\" polls 1000 | true; echo \"status ${PIPESTATUS[0]}\"", "status 0\n"},
      // The second signal comes while the first is being handled (the
      // recording is under way once its temporary is there).
      {"two signals back to back",
       "\"$0\" untilkey & p=$!; until compgen -G 'run.gif.tmp-*' >/dev/null; do sleep 0.02; done; sleep 0.2; kill -INT "
       "$p; kill -INT $p; wait $p; echo \"status $?\"",
       "status 130\n"},
  };
  for (const Case& c : cases) {
    std::string dir = testkit::temp_dir("finish");
    auto r = probe_in_shell(c.script, {{"VGAFX_RECORD", dir + "/run.gif"}}, dir);
    EXPECT_EQ(r.out, c.want) << c.what << ": " << r.err;
    EXPECT_TRUE(gif_finished(dir + "/run.gif")) << c.what;
  }
}

TEST(Signals, Sigusr1PressesEsc) {
  std::string dir = testkit::temp_dir("usr1");
  auto r = testkit::run_program(testkit::bin("hostprobe"), dir, {{"VGAFX_HEADLESS", "1"}}, {"untilkey"}, "", 60,
                                SIGUSR1, 300);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "27\n");
}

TEST(Capture, FrameRangeLimitsCaptureAndRecording) {
  std::string dir = testkit::temp_dir("range");
  auto r = probe({"polls", "10"}, {{"VGAFX_CAPTURE", dir + "/cap"}, {"VGAFX_FRAME_RANGE", "4-6"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testkit::frame_files(dir + "/cap"),
            (std::vector<std::string>{"frame-000004.png", "frame-000005.png", "frame-000006.png"}));
}

TEST(Capture, ASecondRunIntoTheSameFolderIsRefused) {
  // The first holds the folder once it has written a frame; the second runs
  // then, and the first is ended once the second has.
  std::string dir = testkit::temp_dir("lock");
  auto r = probe_in_shell(
      "\"$0\" polls 2000000000 >/dev/null & p=$!; until [ -e cap/frame-000001.png ]; do sleep 0.01; done; "
      "VGAFX_FRAME_RANGE= \"$0\" polls 5 >second.out 2>second.err; echo \"second $?\"; "
      "kill -TERM $p; wait $p; echo \"first $?\"",
      {{"VGAFX_CAPTURE", dir + "/cap"}, {"VGAFX_FRAME_RANGE", "1-2"}}, dir);
  EXPECT_EQ(r.out, "second 1\nfirst " + std::to_string(128 + SIGTERM) + "\n") << r.err;
  const auto err = testkit::read_file(dir + "/second.err");
  const std::string second_err(err.begin(), err.end());
  EXPECT_NE(second_err.find("another run is capturing into this folder"), std::string::npos) << second_err;
  EXPECT_EQ(std::count(second_err.begin(), second_err.end(), '\n'), 1) << second_err;
  EXPECT_TRUE(testkit::read_file(dir + "/second.out").empty());
  EXPECT_EQ(testkit::frame_files(dir + "/cap"), (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
  // Once the first has ended the folder is free again.
  EXPECT_EQ(probe({"polls", "1"}, {{"VGAFX_CAPTURE", dir + "/cap"}}, dir).status, 0);
}

TEST(Capture, AFrameThatCannotBeWrittenLeavesNoPartOfItAndSaysWhy) {
  // Files may not grow past 1 KB: the true-colour frame (a gradient, about
  // 1.7 KB) does not fit.
  std::string dir = testkit::temp_dir("full");
  auto r = probe_in_shell("ulimit -f 1; trap '' XFSZ; exec \"$0\" console", {{"VGAFX_CAPTURE", dir + "/cap"}}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vgafx: cannot write " + dir + "/cap/frame-000001.png: File too large\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/cap")) left.push_back(e.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST(Settings, AViewCaptureOfAProgramWithoutViewsIsRefusedAtItsFirstFrame) {
  std::string dir = testkit::temp_dir("noviews");
  auto r = probe({"polls", "3"}, {{"VGAFX_CAPTURE_VIEW", "field:" + dir + "/v"}}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("VGAFX_CAPTURE_VIEW=\"field\": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("has no view of that name (it has no views)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/v"));
}

TEST(Settings, AnUnusableFolderOrFileGivesTheReasonNotMalformed) {
  std::string dir = testkit::temp_dir("unusable");
  testkit::write_file(dir + "/file", {'x'});
  struct Case {
    const char* variable;
    std::string value, reason;
  };
  const Case cases[] = {
      {"VGAFX_CAPTURE", dir + "/file/cap", "cannot create the folder: Not a directory"},
      {"VGAFX_CAPTURE", dir + "/file", "not a folder"},
      {"VGAFX_RECORD", dir + "/file/run.gif", "cannot write the file: Not a directory"},
  };
  for (const Case& c : cases) {
    auto r = probe({"polls", "1"}, {{c.variable, c.value}}, dir);
    EXPECT_EQ(r.status, 1) << c.value;
    EXPECT_EQ(r.err, std::string("vgafx: ") + c.variable + "=\"" + c.value + "\": " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Window, UnderTheEntryPointEveryFaceFirstSaysTheSameLine) {
  // The 256-colour face then exits 1 without its own line; the other two
  // take their own failure paths after it.
  const std::string line = "vgafx: no display could be opened; use --headless to run without one\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    bool own_line_after;
  };
  const Case cases[] = {
      {{"polls", "1"}, 1, false},
      {{"lines"}, 1, true},
      {{"console"}, 255, true},
  };
  for (const Case& c : cases) {
    auto r = testkit::run_program(
        testkit::bin("hostprobe"), testkit::temp_dir("launcher"),
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"VGAFX_LAUNCHER", "1"}}, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
    ASSERT_EQ(r.err.substr(0, line.size()), line) << c.args[0];
    EXPECT_EQ(r.err.find("VGAFX_HEADLESS"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.size() > line.size() || !r.out.empty(), c.own_line_after) << c.args[0] << ": " << r.err << r.out;
  }
}

TEST(Window, NoDisplayMeansOneLineNamingHeadlessAndStatusOne) {
  // With no display variable at all SDL would pick a driver that shows
  // nothing; the host counts that as no display too.
  std::vector<testkit::Env> cases{
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}},
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
      {{"DISPLAY", ":59"}, {"SDL_VIDEODRIVER", ""}},
  };
  for (const auto& env : cases) {
    auto r = testkit::run_program(testkit::bin("hostprobe"), testkit::temp_dir("nodisplay"), env, {"polls", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("VGAFX_HEADLESS=1"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace

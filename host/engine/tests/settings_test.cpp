// The settings and the key script, parsed in process from a table of
// variables; and the DAC widening every picture of the host goes through.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <string>

#include "display.h"
#include "recording.h"
#include "settings.h"
#include "testkit.h"

namespace {

using Vars = std::map<std::string, std::string>;

// The map passed in is often a temporary that dies at the end of the calling statement, while the
// tests read the result afterwards, so the character pointers handed out below serve only during
// the parse itself.
host::ParsedSettings parse(const Vars& vars) {
  return host::parse_settings([&vars](const char* name) -> const char* {
    auto it = vars.find(name);
    // An absent variable gives nullptr and one set to nothing gives an empty string. The two must
    // stay distinct: an empty VGAFX_CAPTURE is an error, while an unset one is fine.
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

TEST(SettingsParse, NothingSetGivesTheDefaults) {
  auto p = parse({});
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.settings.headless);
  EXPECT_TRUE(p.settings.pace);
  // Scale 0 stands for "not set". It cannot be asked for, since a written 0 is refused as outside
  // 1 to 16.
  EXPECT_EQ(p.settings.scale, 0);
  // The default start is noon, counted in nanoseconds since midnight. The LL suffix matters: 43200
  // times 1000000000 does not fit in 32 bits.
  EXPECT_EQ(p.settings.start_time_ns, 12LL * 3600 * 1000000000LL);
  EXPECT_TRUE(p.settings.script.empty());
  EXPECT_TRUE(p.settings.capture_dir.empty());
  EXPECT_TRUE(p.settings.capture_view.empty());
}

// The switches are given the opposite of what they would otherwise be where the defaults test
// shows one (headless on, pace off), so a variable that was never read would show up here. Scale
// 16 is the highest value allowed.
TEST(SettingsParse, WellFormedValues) {
  auto p = parse({{"VGAFX_HEADLESS", "1"},
                  {"VGAFX_PACE", "0"},
                  {"VGAFX_INSTANT_REPLAY", "0"},
                  {"VGAFX_FULLSCREEN", "1"},
                  {"VGAFX_SCALE", "16"},
                  {"VGAFX_TIME", "23:59:59"},
                  {"VGAFX_FAIL_ALLOC", "3"},
                  {"VGAFX_FRAME_RANGE", "4-6"},
                  {"VGAFX_CAPTURE", "cap"},
                  {"VGAFX_RECORD", "a.gif"},
                  {"VGAFX_KEYS_LEFT", "left.txt"},
                  {"VGAFX_SHOW_STATUS", "program 3 of 9 \u2014 volblob"},
                  {"VGAFX_SHOW_SECONDS", "20"},
                  {"VGAFX_CAPTURE_VIEW", "field:views/a:b"}});
  ASSERT_TRUE(p.ok) << p.error.variable;
  const host::Settings& s = p.settings;
  EXPECT_TRUE(s.headless);
  EXPECT_FALSE(s.pace);
  EXPECT_FALSE(s.instant_replay);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.scale, 16);
  // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day; 24:00:00 is refused.
  EXPECT_EQ(s.start_time_ns, 86399LL * 1000000000LL);
  EXPECT_EQ(s.fail_alloc, 3);
  EXPECT_EQ(s.first_frame, 4);
  EXPECT_EQ(s.last_frame, 6);
  EXPECT_EQ(s.capture_dir, "cap");
  EXPECT_EQ(s.capture_view, "field");  // the name ends at the first colon; the folder may hold more
  EXPECT_EQ(s.capture_view_dir, "views/a:b");
  EXPECT_EQ(s.record_file, "a.gif");
  EXPECT_EQ(s.keys_left_file, "left.txt");
  EXPECT_EQ(s.show_status, "program 3 of 9 \u2014 volblob");
  EXPECT_EQ(s.show_seconds, 20);
}

TEST(SettingsParse, EveryLookByName) {
  const std::pair<const char*, host::Look> looks[] = {
      {"sharp", host::Look::Sharp}, {"crt", host::Look::Crt}, {"square", host::Look::Square}};
  // Sharp is also what an unset variable gives, so the first row alone could not tell a parsed
  // name from the default; the other two rows can.
  EXPECT_EQ(parse({}).settings.look, host::Look::Sharp);
  for (const auto& [name, look] : looks) {
    auto p = parse({{"VGAFX_LOOK", name}});
    ASSERT_TRUE(p.ok) << name;
    EXPECT_EQ(p.settings.look, look) << name;
  }
}

// Switches, numbers, the time and the key script fall back to their defaults when empty. Variables
// that must name a file or folder do not: empty values of those are in the table of malformed
// ones.
TEST(SettingsParse, EmptyValuesCountAsUnsetWhereNoNameIsNeeded) {
  auto p = parse({{"VGAFX_PACE", ""},
                  {"VGAFX_SCALE", ""},
                  {"VGAFX_TIME", ""},
                  {"VGAFX_KEYS", ""},
                  {"VGAFX_FRAMES", ""},
                  {"VGAFX_HEADLESS", ""}});
  ASSERT_TRUE(p.ok) << p.error.variable;
  EXPECT_TRUE(p.settings.pace);
  EXPECT_FALSE(p.settings.headless);
  EXPECT_EQ(p.settings.scale, 0);
  EXPECT_TRUE(p.settings.script.empty());
}

TEST(SettingsParse, KeyScriptItemsAreSortedByPollKeepingTheWrittenOrder) {
  // Five written items and one from VGAFX_FRAMES make six. The three written for poll 9 keep their
  // order (f1, comma, esc) although 50:x stands before them and 20:up between them, so the sort
  // has to be a stable one. VGAFX_FRAMES=9 then adds an Esc of its own at poll 9.
  auto p = parse({{"VGAFX_KEYS", "50:x,9:f1,9:comma,20:up,9:esc"}, {"VGAFX_FRAMES", "9"}});
  ASSERT_TRUE(p.ok) << p.error.why;
  // A plain key is one code, such as 44 for the comma. An extended key is two, a 0 and then the
  // scan code, such as 0x48 for up. In rows with a count of 1, c1 is only a filler.
  struct Want {
    long poll;
    int count, c0, c1;
    bool esc;
  };
  const Want want[] = {
      {9, 2, 0, 0x3B, false},  {9, 1, 44, 0, false},
      {9, 1, 27, 0, true},     {9, 1, 27, 0, true},  // VGAFX_FRAMES comes after the script's own items
      {20, 2, 0, 0x48, false}, {50, 1, 'x', 0, false},
  };
  // This has to stop the test on a mismatch, because the loop below indexes the script by the
  // length of the wanted table.
  ASSERT_EQ(p.settings.script.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const host::ScriptItem& it = p.settings.script[i];
    EXPECT_EQ(it.poll, want[i].poll) << i;
    EXPECT_EQ(it.count, want[i].count) << i;
    EXPECT_EQ(it.codes[0], want[i].c0) << i;
    // The second code is compared only where the item has one, so the test asks nothing of its
    // value for a plain key.
    if (it.count == 2) {
      EXPECT_EQ(it.codes[1], want[i].c1) << i;
    }
    EXPECT_EQ(it.esc, want[i].esc) << i;
  }
}

// Each row sets a single variable, so the error can only be about that one. Many rows sit just
// outside a limit or one character away from a good value: scale 0 and 17 around 1 to 16, a
// trailing comma, a format in capitals, an ending with no file name before it.
TEST(SettingsParse, MalformedValuesNameTheVariableAndTheValue) {
  struct Case {
    const char* name;
    const char* value;
    // Only a fragment of the reason, looked up anywhere in the message, so the wording around it
    // may change without touching the table.
    const char* why;
  };
  const Case cases[] = {
      {"VGAFX_HEADLESS", "yes", "0 or 1"},
      {"VGAFX_PACE", "2", "0 or 1"},
      {"VGAFX_INSTANT_REPLAY", "no", "0 or 1"},
      {"VGAFX_FULLSCREEN", "on", "0 or 1"},
      {"VGAFX_FRAMES", "0", "from 1"},
      {"VGAFX_FRAMES", "12x", "from 1"},
      {"VGAFX_FRAMES", "99999999999", "from 1"},
      {"VGAFX_KEYS", "1:escape", "unknown key"},
      {"VGAFX_KEYS", "a:esc", "whole number"},
      {"VGAFX_KEYS", "3", "N:KEY"},
      {"VGAFX_KEYS", "1:a,", "N:KEY"},
      {"VGAFX_KEYS", "0:a", "whole number"},
      {"VGAFX_TIME", "24:00:00", "HH:MM:SS"},
      {"VGAFX_TIME", "8:30:00", "HH:MM:SS"},
      {"VGAFX_TIME", "12:00:0x", "HH:MM:SS"},
      {"VGAFX_SCALE", "0", "1 to 16"},
      {"VGAFX_SCALE", "17", "1 to 16"},
      {"VGAFX_SCALE", "two", "1 to 16"},
      {"VGAFX_LOOK", "CRT", "sharp, crt or square"},
      {"VGAFX_LOOK", "tv", "sharp, crt or square"},
      {"VGAFX_FAIL_ALLOC", "-1", "from 1"},
      {"VGAFX_FRAME_RANGE", "6-4", "FIRST-LAST"},
      {"VGAFX_FRAME_RANGE", "4", "FIRST-LAST"},
      {"VGAFX_KEYS_LEFT", "", "file name"},
      {"VGAFX_CAPTURE", "", "folder"},
      {"VGAFX_CAPTURE_VIEW", "", "VIEW:FOLDER"},
      {"VGAFX_CAPTURE_VIEW", "field", "VIEW:FOLDER"},
      {"VGAFX_CAPTURE_VIEW", ":cap", "VIEW:FOLDER"},
      {"VGAFX_CAPTURE_VIEW", "field:", "VIEW:FOLDER"},
      {"VGAFX_RECORD", "out.png", "FILE.gif"},
      {"VGAFX_RECORD", ".gif", "FILE.gif"},
      {"VGAFX_RECORD", "run.MP4", "FILE.mp4"},
      {"VGAFX_RECORD", "out/.mkv", "FILE.mkv"},
      {"VGAFX_RECORD_SIZE", "1280x960", "raw or 4:3"},
      {"VGAFX_RECORD_SIZE", "RAW", "raw or 4:3"},
      {"VGAFX_F9_FORMAT", "avi", "gif, mp4, mkv or webm"},
      {"VGAFX_F9_FORMAT", ".gif", "gif, mp4"},
      {"VGAFX_REPLAY_FORMAT", "x/mp4", "gif, mp4"},
      {"VGAFX_SCREENSHOT", "16:10", "raw, 4:3 or window"},
      {"VGAFX_SCREENSHOT", "RAW", "raw, 4:3 or window"},
      {"VGAFX_SESSION", "", "file name"},
      {"VGAFX_REPLAY", "", "session file"},
      {"VGAFX_LAUNCHER", "yes", "0 or 1"},
      {"VGAFX_WINDOW", "1,2,3", "X,Y,W,H"},
      {"VGAFX_WINDOW", "1,2,0,4", "X,Y,W,H"},
      {"VGAFX_WINDOW", "1,2,3,4,full", "X,Y,W,H"},
      {"VGAFX_WINDOW", "a,2,3,4", "X,Y,W,H"},
      {"VGAFX_WINDOW", "1,2,3,4,", "X,Y,W,H"},
      {"VGAFX_WINDOW", "1,-,3,4", "X,Y,W,H"},
      {"VGAFX_WINDOW_OUT", "", "file name"},
      {"VGAFX_SHOW_SECONDS", "0", "seconds from 1"},
      {"VGAFX_SHOW_SECONDS", "20s", "seconds from 1"},
  };
  for (const Case& c : cases) {
    auto p = parse({{c.name, c.value}});
    // A value that is wrongly accepted ends the whole test here, so the rows after it are not
    // tried in that run.
    ASSERT_FALSE(p.ok) << c.name << "=" << c.value;
    EXPECT_EQ(p.error.variable, c.name);
    EXPECT_EQ(p.error.value, c.value);
    EXPECT_NE(p.error.why.find(c.why), std::string::npos) << c.name << "=" << c.value << ": " << p.error.why;
    std::string line = host::settings_error_line(p.error);
    // The first newline must be the last character. That rules out a second line as well as a
    // missing newline, for which find would return npos.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
  }
}

// VGAFX_FROM_FLAGS lists the variables that were filled from options, separated by commas or
// spaces. A listed one is reported as its option, with underscores turned into dashes:
// VGAFX_RECORD_SIZE becomes --record-size.
TEST(SettingsParse, AValueFromAnOptionOfTheEntryPointIsNamedByTheOption) {
  struct Case {
    Vars vars;
    const char* line;
  };
  const Case cases[] = {
      {{{"VGAFX_FROM_FLAGS", "VGAFX_TIME,VGAFX_SCALE"}, {"VGAFX_TIME", "29:00:00"}},
       "vgafx: --time \"29:00:00\" is malformed: expected HH:MM:SS\n"},
      {{{"VGAFX_FROM_FLAGS", "VGAFX_FRAMES VGAFX_SCALE"}, {"VGAFX_SCALE", "20"}},
       "vgafx: --scale \"20\" is malformed: expected a whole number from 1 to 16\n"},
      {{{"VGAFX_FROM_FLAGS", "VGAFX_RECORD_SIZE"}, {"VGAFX_RECORD_SIZE", "big"}},
       "vgafx: --record-size \"big\" is malformed: expected raw or 4:3\n"},
      // Set in the environment, not by an option: the variable.
      {{{"VGAFX_FROM_FLAGS", "VGAFX_SCALE"}, {"VGAFX_KEYS", "1:escape"}},
       "vgafx: VGAFX_KEYS=\"1:escape\" is malformed: unknown key"},
      // A variable no option sets keeps its name, listed or not.
      {{{"VGAFX_FROM_FLAGS", "VGAFX_SHOW_SECONDS"}, {"VGAFX_SHOW_SECONDS", "0"}},
       "vgafx: VGAFX_SHOW_SECONDS=\"0\" is malformed"},
  };
  for (const Case& c : cases) {
    auto p = parse(c.vars);
    ASSERT_FALSE(p.ok) << c.line;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It lets a row leave out the end of a long message.
    EXPECT_EQ(host::settings_error_line(p.error).rfind(c.line, 0), 0u) << host::settings_error_line(p.error);
  }
  // The list is kept after a successful parse too, so later messages can still name a setting the
  // way the user gave it: an option is followed by a space, a variable by an equals sign.
  auto p = parse({{"VGAFX_FROM_FLAGS", "VGAFX_REPLAY"}, {"VGAFX_REPLAY", "a b.session"}});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(host::setting_as_given(p.settings, "VGAFX_REPLAY", "a b.session"), "--replay \"a b.session\"");
  EXPECT_EQ(host::setting_as_given(p.settings, "VGAFX_CAPTURE", "cap"), "VGAFX_CAPTURE=\"cap\"");
}

// The F9 and replay formats are written without a dot and stored with one, so "mp4" gives ".mp4"
// and a written ".gif" is refused. An unset or empty size stays Default, a value separate from Raw
// and FourThree.
TEST(SettingsParse, RecordingsTakeTheirFormatFromTheEnding) {
  struct Case {
    Vars vars;
    const char *record, *f9, *replay;
    host::RecordSize size;
  };
  const Case cases[] = {
      {{}, "", ".gif", ".mp4", host::RecordSize::Default},
      {{{"VGAFX_RECORD", "a.mkv"}, {"VGAFX_RECORD_SIZE", "raw"}}, "a.mkv", ".gif", ".mp4", host::RecordSize::Raw},
      {{{"VGAFX_RECORD", "d/a.webm"},
        {"VGAFX_RECORD_SIZE", "4:3"},
        {"VGAFX_F9_FORMAT", "mp4"},
        {"VGAFX_REPLAY_FORMAT", "gif"}},
       "d/a.webm",
       ".mp4",
       ".gif",
       host::RecordSize::FourThree},
      {{{"VGAFX_RECORD_SIZE", ""}, {"VGAFX_F9_FORMAT", ""}}, "", ".gif", ".mp4", host::RecordSize::Default},
  };
  for (const Case& c : cases) {
    auto p = parse(c.vars);
    ASSERT_TRUE(p.ok) << p.error.variable << ": " << p.error.why;
    EXPECT_EQ(p.settings.record_file, c.record);
    EXPECT_EQ(p.settings.f9_ending, c.f9);
    EXPECT_EQ(p.settings.replay_ending, c.replay);
    EXPECT_EQ(p.settings.record_size, c.size);
  }
}

// Each of the two is valid alone; it is the pair that fails, and the error then names
// VGAFX_REPLAY.
TEST(SettingsParse, ARunReplaysASessionOrRecordsOneNotBoth) {
  auto p = parse({{"VGAFX_SESSION", "a.session"}, {"VGAFX_REPLAY", "b.session"}});
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(p.error.variable, "VGAFX_REPLAY");
  auto one = parse({{"VGAFX_REPLAY", "b.session"}});
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.settings.replay_file, "b.session");
}

// A run that continues another (the viewer's rebuild) replays the session so
// far and records its own; the mode means nothing without a replay.
TEST(SettingsParse, AContinuedRunReplaysAndRecordsAndNeedsItsReplay) {
  auto both = parse({{"VGAFX_CONTINUE", "1"}, {"VGAFX_SESSION", "a.session"}, {"VGAFX_REPLAY", "b.session"}});
  ASSERT_TRUE(both.ok) << both.error.why;
  EXPECT_TRUE(both.settings.continue_live);
  EXPECT_EQ(both.settings.session_file, "a.session");
  EXPECT_EQ(both.settings.replay_file, "b.session");
  auto alone = parse({{"VGAFX_CONTINUE", "1"}});
  ASSERT_FALSE(alone.ok);
  EXPECT_EQ(alone.error.variable, "VGAFX_CONTINUE");
  // The replay is given here, so the refusal can only come from the value "yes" and not from the
  // rule checked above.
  EXPECT_FALSE(parse({{"VGAFX_CONTINUE", "yes"}, {"VGAFX_REPLAY", "b.session"}}).ok);
}

// The position may be negative, while width and height start at 1. Writing the parsed geometry
// must give back the same text, including the fullscreen word, which appears only when the flag is
// set.
TEST(SettingsParse, WindowGeometryReadsBackWhatItWrites) {
  struct Case {
    const char* text;
    host::WindowGeometry want;
  };
  const Case cases[] = {
      {"10,20,640,480", {10, 20, 640, 480, false}},
      {"-1920,0,800,600,fullscreen", {-1920, 0, 800, 600, true}},
      {"0,-5,1,1", {0, -5, 1, 1, false}},
  };
  for (const Case& c : cases) {
    auto p = parse({{"VGAFX_WINDOW", c.text}});
    ASSERT_TRUE(p.ok) << c.text << ": " << p.error.why;
    const host::WindowGeometry& g = p.settings.window;
    EXPECT_EQ(std::tie(g.x, g.y, g.w, g.h, g.fullscreen),
              std::tie(c.want.x, c.want.y, c.want.w, c.want.h, c.want.fullscreen))
        << c.text;
    EXPECT_EQ(host::format_window_geometry(g), c.text);
  }
}

TEST(SettingsParse, TheValueInTheMessageIsEscaped) {
  // The literal is split before the 9 because a hex escape takes in every hex digit that follows:
  // written together, \x7f9 would be read as a single character code.
  auto p = parse({{"VGAFX_SCALE",
                   "\x1b[2J\"\\\x7f"
                   "9"}});
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(host::settings_error_line(p.error),
            "vgafx: VGAFX_SCALE=\"\\x1B[2J\\\"\\\\\\x7F9\" is malformed: expected a whole number from 1 to 16\n");
}

TEST(SettingsParse, TheFirstMalformedVariableIsTheOneReported) {
  // Both values are malformed. The parser looks variables up by name, so its own order of checks
  // decides which is reported, not the order they are written in here.
  auto p = parse({{"VGAFX_RECORD", "x.png"}, {"VGAFX_SCALE", "0"}});
  ASSERT_FALSE(p.ok);
  EXPECT_EQ(p.error.variable, "VGAFX_SCALE");
}

// Six bits become eight by shifting left by two and filling the gap with the top two bits. 16
// gives 64 + 1 = 65 and 63 gives 252 + 3 = 255, so full brightness stays full; levels below 16 get
// nothing added, as in 15 to 60.
TEST(DacWidening, TopBitsRepeatIntoTheBottomOnes) {
  const std::pair<unsigned, int> cases[] = {{0, 0},    {1, 4},    {15, 60},  {16, 65},
                                            {32, 130}, {48, 195}, {62, 251}, {63, 255}};
  for (auto [six, eight] : cases) EXPECT_EQ(host::dac_to_8bit(six), eight) << six;
}

// The tests read captured palettes with testkit's own widening: it must be
// the host's, level by level.
TEST(DacWidening, TestkitWidensAsTheHostDoes) {
  // 0 to 63 is the whole six-bit range, so a change to either copy of the widening that alters a
  // level fails here until the other follows.
  for (unsigned six = 0; six < 64; ++six) EXPECT_EQ(testkit::dac_to_8bit(six), host::dac_to_8bit(six)) << six;
}

}  // namespace

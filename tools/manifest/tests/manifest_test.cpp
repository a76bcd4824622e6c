// The manifest's reader: columns found by the header's names in any order,
// the rows it refuses and why, and the three forms written from it read
// back by bash, CMake and the real manifest's own rows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "manifest.h"
#include "manifest_formats.h"
#include "testkit.h"

namespace {

const std::string kHeader = "name\tsubsystem\tscreen\tend\tharmless\tsettle\tstill\tclip\tclip_keys\tline\tkeys\n";

// Gives nullopt when either stage refuses, with the reason in *why. Both stages get the name
// "m.tsv", which the expected messages begin with.
std::optional<std::vector<manifest::Program>> parse(const std::string& text, std::string* why) {
  std::istringstream in(text);
  auto table = manifest::parse_table(in, "m.tsv", manifest::program_columns(), why);
  if (!table) return std::nullopt;
  return manifest::programs_of(*table, "m.tsv", why);
}

TEST(Manifest, ColumnsAreFoundByTheirNames) {
  // Another order, a column the reader does not know, comments, a blank line
  // and a row ending in \r.
  const std::string text =
      "# a comment\n"
      "keys\tline\textra\tclip_keys\tclip\tstill\tsettle\tharmless\tend\tscreen\tsubsystem\tname\n\n"
      "any key\tglow\t?\t-\t2-121@40\t120\t2\t-\tx\tmode13h\tflat\tflatblob\r\n"
      "Esc\trelief\t?\t45:space\t1-256@60\t120\t3\tx\tesc\tmode13h\tbump\tphongbump\n";
  std::string why;
  auto programs = parse(text, &why);
  ASSERT_TRUE(programs) << why;
  // The comment, the header and the blank line must not count as programs.
  ASSERT_EQ(programs->size(), 2u);
  const manifest::Program& a = (*programs)[0];
  // The name is the last column here, so this also shows that the \r was dropped.
  EXPECT_EQ(a.name, "flatblob");
  EXPECT_EQ(a.subsystem, "flat");
  EXPECT_EQ(a.keys, "any key");
  EXPECT_EQ(a.line, "glow");
  EXPECT_EQ(a.still, 120);
  // 2-121@40 splits into first 2, last 121 and still 40. That still is separate from the still
  // column, which is 120 in this row.
  EXPECT_EQ(a.clip.first, 2);
  EXPECT_EQ(a.clip.last, 121);
  EXPECT_EQ(a.clip.still, 40);
  const manifest::Program& b = (*programs)[1];
  EXPECT_EQ(b.name, "phongbump");
  EXPECT_EQ(b.settle, 3);
  EXPECT_EQ(b.end, "esc");
  EXPECT_EQ(b.harmless, "x");
  EXPECT_EQ(b.clip_keys, "45:space");
}

TEST(Manifest, RefusesWhatItCannotRead) {
  // A good row in kHeader's column order, so the case that puts it under a short header can fail
  // only for the header.
  const std::string row = "flatblob\tflat\tmode13h\tx\t-\t2\t120\t2-121@40\t-\tglow\tany key\n";
  struct Case {
    std::string text, said;
  } cases[] = {
      {"", "the header row needs the columns name, subsystem"},
      {"name\tline\n" + row, "the header row needs the columns"},
      {kHeader, "m.tsv names no program"},
      {kHeader + "flatblob\tflat\tmode13h\n", "m.tsv:2: the row has too few columns"},
      {kHeader + "\tflat\tmode13h\tx\t-\t2\t120\t2-121@40\t-\tglow\tany key\n", ":2: the row has too few columns"},
      {kHeader + "flatblob\tflat\tmode13h\tx\t-\t2\t120\t2-121\t-\tglow\tany key\n", "its clip column '2-121'"},
      {kHeader + "flatblob\tflat\tmode13h\tx\t-\t2\t120\t50-121@40\t-\tglow\tany key\n", "FIRST-LAST@STILL"},
      {kHeader + "flatblob\tflat\tmode13h\tx\t-\t2\t120\t0-121@40\t-\tglow\tany key\n", "FIRST-LAST@STILL"},
      {kHeader + "flatblob\tflat\tmode13h\tx\t-\ttwo\t120\t2-121@40\t-\tglow\tany key\n",
       "flatblob: its settle column 'two' is not a whole number"},
      {kHeader + "flatblob\tflat\tmode13h\tx\t-\t2\t-1\t2-121@40\t-\tglow\tany key\n", "its still column '-1'"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so an earlier message cannot satisfy the search.
    std::string why;
    EXPECT_FALSE(parse(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.said), std::string::npos) << c.text << " said: " << why;
  }
  std::string why;
  EXPECT_FALSE(manifest::read_programs("/nonexistent/programs.tsv", &why));
  EXPECT_EQ(why, "cannot read /nonexistent/programs.tsv");
}

// A program whose texts hold what each form must quote.
manifest::Program awkward() {
  // The line text mixes what each form treats specially: quotes, $HOME and backticks for the
  // shell, the semicolon and the closing brackets ]=] and ]] for CMake, the backslash and tab for
  // JSON.
  return {.name = "odd",
          .subsystem = "odd",
          .screen = "mode13h",
          .end = "x",
          .harmless = "none",
          .settle = 2,
          .still = 7,
          .clip = {1, 9, 5},
          .clip_keys = "3:space",
          .line = "it's \"quoted\"; $HOME `date` \\ back ]=] and ]] and a tab\tend",
          .keys = "any key; × and é"};
}

std::string run_shell(const std::string& script) {
  // Bash by name, because the scripts use arrays indexed by program name.
  testkit::RunResult r = testkit::run_program("/bin/bash", ".", {}, {"-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(ManifestFormats, BashReadsBackEveryColumn) {
  const std::string dir = testkit::temp_dir("manifest");
  const manifest::Program p = awkward();
  // The unnamed stream closes at the end of the statement, so the file is complete before bash
  // sources it.
  std::ofstream(dir + "/programs.sh") << manifest::as_shell({p});
  // With set -eu an unset variable or a failed source ends the script with an error. printf
  // repeats '%s|' for each argument, hence the bar at the end of the expected text.
  const std::string out = run_shell("set -eu; source '" + dir +
                                    "/programs.sh'; printf '%s|' \"${PROGRAMS[@]}\" \"${PROGRAM_LINE[odd]}\" "
                                    "\"${PROGRAM_KEYS[odd]}\" \"${PROGRAM_CLIP[odd]}\" \"${PROGRAM_SETTLE[odd]}\"");
  EXPECT_EQ(out, "odd|" + p.line + "|" + p.keys + "|1-9@5|2|");
}

TEST(ManifestFormats, CMakeReadsBackEveryColumn) {
  const std::string dir = testkit::temp_dir("manifest");
  const manifest::Program p = awkward();
  std::ofstream(dir + "/programs.cmake") << manifest::as_cmake({p});
  std::ofstream(dir + "/print.cmake") << "include(" << dir << "/programs.cmake)\n"
                                      << "message(\"${VGAFX_PROGRAMS}|${VGAFX_PROGRAM_odd_LINE}|"
                                         "${VGAFX_PROGRAM_odd_END}|${VGAFX_PROGRAM_odd_CLIP_KEYS}\")\n";
  // -P runs the script alone, with no project to configure.
  testkit::RunResult r = testkit::run_program("/usr/bin/cmake", dir, {}, {"-P", dir + "/print.cmake"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "odd|" + p.line + "|x|3:space\n");  // message() writes to standard error
}

TEST(ManifestFormats, JsonEscapesQuotesBackslashesAndControls) {
  const std::string json = manifest::as_json({awkward()});
  EXPECT_NE(json.find(R"("line": "it's \"quoted\"; $HOME `date` \\ back ]=] and ]] and a tab\u0009end")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("settle": 2, "still": 7, )"), std::string::npos) << json;
  // The second brace closes the program's object, so clip must stay its last member.
  EXPECT_NE(json.find(R"("clip": {"first": 1, "last": 9, "still": 5}})"), std::string::npos) << json;
}

// The project's own manifest reads, and every subsystem it names is a folder.
TEST(Manifest, TheCollectionsManifestReads) {
  std::string why;
  auto programs = manifest::read_programs(std::string(VGAFX_SOURCE_DIR) + "/programs.tsv", &why);
  ASSERT_TRUE(programs) << why;
  // Looks for the folder's CMakeLists.txt, so a folder without one fails too.
  for (const manifest::Program& p : *programs)
    EXPECT_TRUE(testkit::file_exists(std::string(VGAFX_SOURCE_DIR) + "/" + p.subsystem + "/CMakeLists.txt"))
        << p.name;
}

}  // namespace

// The views of every program through the host: VGAFX_CAPTURE_VIEW writes a
// view's frames as PNGs beside the capture's, the captured frames stay what
// they are without it, a view that does not exist is refused in one line, and
// list-views names the views of every program of programs.tsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "manifest.h"
#include "testkit.h"

namespace {

// Drives the built programs as child processes and judges them by exit status, output and the
// files they leave. The expected view names and sizes come from the views catalogue, and the
// expected program names from programs.tsv under kSource. The two capture tests make a folder with
// data_for, start the program in it through run and read the results back. run fixes the length of
// a capture at four frames, a number the first test counts on.
const std::string kSource = VGAFX_SOURCE_DIR;

std::vector<std::string> manifest_programs() {
  // An unreadable manifest throws the reader's reason, so the test fails with it instead of
  // comparing against an empty list.
  std::string why;
  auto programs = manifest::read_programs(kSource + "/programs.tsv", &why);
  if (!programs) throw std::runtime_error(why);
  std::vector<std::string> names;
  for (const manifest::Program& p : *programs) names.push_back(p.name);
  return names;
}

// A folder holding the program's data: its generated set, or nothing.
std::string data_for(const std::string& program, const std::string& dir) {
  // Whether a datagen-NAME binary was built decides this. Copying gives the test its own folder,
  // so captures written into it stay out of the generated set.
  if (testkit::file_exists(testkit::bin("datagen-" + program))) testkit::copy_folder(testkit::data_set(program), dir);
  else std::filesystem::create_directory(dir);
  return dir;
}

testkit::RunResult run(const std::string& program, const std::string& dir, testkit::Env env) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  env.push_back({"VGAFX_FRAMES", "4"});
  return testkit::run_program(testkit::bin(program), dir, env, {}, "", 60);
}

std::vector<std::string> files_named(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  // The folder must exist, or the iterator throws. Its order is unspecified, hence the sort, which
  // puts zero-padded numbers in frame order.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ViewCapture, EveryViewBesideFramesThatStayTheSame) {
  for (const views::ProgramViews& p : views::views_catalogue()) {
    if (p.views.empty()) continue;
    const std::string dir = data_for(p.program, testkit::temp_dir("views-" + p.program));
    // The baseline: every view's run below uses the same folder and must match this status, output
    // and set of frames.
    const auto plain = run(p.program, dir, {{"VGAFX_CAPTURE", dir + "/plain"}});
    const std::vector<std::string> frames = testkit::frame_files(dir + "/plain");
    ASSERT_EQ(frames.size(), 4u) << p.program;
    for (const views::ViewEntry& v : p.views) {
      // Frames and pictures share one folder per view: for field, VGAFX_CAPTURE is DIR/field and
      // VGAFX_CAPTURE_VIEW is field:DIR/field.
      const std::string both = dir + "/" + v.name;
      const auto r = run(p.program, dir, {{"VGAFX_CAPTURE", both}, {"VGAFX_CAPTURE_VIEW", v.name + ":" + both}});
      ASSERT_EQ(r.status, plain.status) << p.program << " " << v.name << ": " << r.err;
      EXPECT_EQ(r.out, plain.out) << p.program << " " << v.name;
      EXPECT_EQ(r.err, plain.err) << p.program << " " << v.name;
      // The view's pictures lie in this folder too, so equality also demands that frame_files does
      // not count them as frames.
      ASSERT_EQ(testkit::frame_files(both), frames) << p.program << " " << v.name;
      for (const std::string& f : frames)
        EXPECT_EQ(testkit::read_file(both + "/" + f), testkit::read_file(dir + "/plain/" + f))
            << p.program << " " << v.name << " " << f;
      const std::vector<std::string> pictures = files_named(both, v.name + "-");
      ASSERT_EQ(pictures.size(), frames.size()) << p.program << " " << v.name;
      EXPECT_EQ(pictures.front(), v.name + "-000001.png");
      // One non-zero byte in any of the pictures is enough; a single black picture among them is
      // accepted.
      bool lit = false;
      for (const std::string& f : pictures) {
        testkit::Png png;
        ASSERT_TRUE(testkit::read_png(both + "/" + f, png)) << f;
        EXPECT_FALSE(png.paletted);
        EXPECT_EQ(png.width, v.width) << p.program << " " << v.name;
        EXPECT_EQ(png.height, v.height) << p.program << " " << v.name;
        for (uint8_t b : png.pixels) lit |= b != 0;
      }
      EXPECT_TRUE(lit) << p.program << " " << v.name << ": every picture black";
    }
  }
}

TEST(ViewCapture, AViewThatIsNotThereIsRefused) {
  struct Case {
    std::string program, view, says;
  };
  const Case cases[] = {
      {"flatblob", "dots", "flatblob has no view of that name (its views: field, blocks)"},
      {"twirlix", "layer", "twirlix has no view of that name (its views: layer1, layer2)"},
  };
  for (const Case& c : cases) {
    const views::ProgramViews* p = nullptr;
    for (const auto& entry : views::views_catalogue())
      if (entry.program == c.program) p = &entry;
    ASSERT_NE(p, nullptr);
    const std::string dir = data_for(c.program, testkit::temp_dir("noview-" + c.program));
    const auto r = run(c.program, dir, {{"VGAFX_CAPTURE_VIEW", c.view + ":" + dir + "/v"}});
    EXPECT_EQ(r.status, 2) << c.program;
    // The whole of stderr is compared, so a second line would fail as well. "layer" begins both of
    // twirlix's view names, which shows that a prefix does not count as a match.
    EXPECT_EQ(r.err, "vgafx: VGAFX_CAPTURE_VIEW=\"" + c.view + "\": " + c.says + "\n") << c.program;
    EXPECT_TRUE(files_named(dir + "/v", "").empty()) << c.program;
  }
}

TEST(ListViews, EveryProgramOfTheManifestOnALineWithItsViews) {
  const auto r = testkit::run_program(testkit::bin("list-views"), ".", {});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> listed;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string program, view;
    words >> program;
    listed.push_back(program);
    int count = 0;
    for (const auto& entry : views::views_catalogue()) {
      if (entry.program != program) continue;
      for (const auto& v : entry.views) {
        // Views must come in catalogue order: for "flatblob field blocks" the loop reads field,
        // then blocks, and count reaches 2.
        ASSERT_TRUE(words >> view && view == v.name) << line;
        ++count;
      }
    }
    EXPECT_FALSE(words >> view) << "a view listed that the program does not have: " << line;
    // A program without a catalogue entry leaves count at 0 and fails here.
    EXPECT_GE(count, 2) << line;
  }
  std::vector<std::string> wanted = manifest_programs();
  // Sorting makes the order of lines irrelevant, while a program listed twice or left out still
  // shows.
  std::sort(wanted.begin(), wanted.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, wanted);
}

}  // namespace

// End-to-end failure paths of build/bin/lumaric: the start-up failure table
// with its exact texts and status, the out-of-memory reports, the facet
// diagnostic, and the bad-input table for each of the nine data files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "testkit.h"

using namespace lumaric;

namespace {

// The tests write a folder of data files, spoil one of them or set an environment variable, run
// the program there as a child process, and judge it by exit status, standard output and the
// number of captured frames. Failing runs are compared with the whole text from failure_text,
// whose dot count shows how far the start-up got; for runs that end normally the banner and
// kClosing are checked. The second half is driven by a table: each row names a file, a function
// that turns its good bytes into bad ones, and the expected outcome. One outcome needs a second
// run on unspoiled files, so the data sets must come out alike each time.
const std::string kBanner =
    "\n\n\n\n\n\n\n\n\n   Lumaric Demo\n   a mesh in three looks, shaded, reflecting and textured";
// Looked for only at the very end of the output. The failure texts do not contain it, so their
// exact comparison also proves that a failed start-up does not print it.
const std::string kClosing = "\n\n   median-cut colours, bump-mapped light, painter's order\n   thanks for watching\n";

// What standard output holds when the start-up fails after `dots` dots.
std::string failure_text(int dots, const std::string& message) {
  // With 2 dots and a message this gives "   Initializing..", the message on the next line and the
  // prompt after it. There is no newline after the prompt, and since the whole output is compared,
  // one stray character fails the test.
  return kBanner + "\n\n   Initializing" + std::string(dots, '.') + "\n" + message +
         "\ninitialization failed. press a key to quit...";
}

// Built on the first call and then shared by reference, so the data sets of this process hold the
// same mesh. A test that needs another shape makes its own, as the facet diagnostic does.
const lumtest::MeshFiles& small_mesh() {
  static lumtest::MeshFiles mesh = lumtest::ball_mesh(8, 12);
  return mesh;
}

// The exact-file comparison calls this twice in one test and needs two separate folders, or the
// spoiled run and its reference would share their files and captures.
std::string fresh_data_set() { return lumtest::write_small_data_set(small_mesh()); }

// The environment is taken by value, so the variables added here do not reach the caller's list.
// With an empty capture path the capture variable is left unset.
testkit::RunResult run_in(const std::string& dir, testkit::Env env, const std::string& capture = "") {
  env.push_back({"VGAFX_HEADLESS", "1"});
  if (!capture.empty()) env.push_back({"VGAFX_CAPTURE", capture});
  return testkit::run_program(testkit::bin("lumaric"), dir, env);
}

// Low byte first: 980 is 0x03D4 and gives the bytes D4 03. No records follow, so a report on such
// a file comes from the count alone.
std::vector<uint8_t> count_only(int n) { return {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)}; }

// The counts 980 and 1620 are one past the limits of 979 vertices and 1619 facets. A count of 3
// normals is within the limit but differs from the vertex count, hence #4 and not #3. No frame
// limit is set, so the failure itself has to end the run.
TEST(StartupFailures, EachReportHasItsTextDotsAndStatusOne) {
  struct Case {
    const char* file;            // replaced or removed
    std::vector<uint8_t> bytes;  // empty: the file is removed
    int dots;
    const char* message;
    std::size_t frames;  // captured before the report
  } cases[] = {
      {"texture.raw", {}, 2, "   *** can't open 'texture.raw'", 0},
      {"texture.pal", {}, 2, "   *** can't open 'texture.pal'", 0},
      {"bumpmap.raw", {}, 6, "   *** can't open 'bumpmap.raw'", 0},
      {"mask.vtx", {}, 7, "   *** can't open 'mask.vtx'", 0},
      {"mask.txr", {}, 7, "   *** can't open 'mask.txr'", 0},
      {"mask.nrm", {}, 7, "   *** can't open 'mask.nrm'", 0},
      {"mask.fct", {}, 7, "   *** can't open 'mask.fct'", 0},
      {"mask.vtx", count_only(980), 7, "   *** internal error #2", 0},
      {"mask.txr", count_only(980), 7, "   *** internal error #6", 0},
      {"mask.nrm", count_only(980), 7, "   *** internal error #3", 0},
      {"mask.nrm", count_only(3), 7, "   *** internal error #4", 0},
      {"mask.fct", count_only(1620), 7, "   *** internal error #5", 0},
      {"mask.fct", lumtest::facet_file({{0, 1, 2}, {0, 2, 9999}}), 7, "   *** bad vertex number in 'mask.fct'", 0},
      // Read by the look setups, in graphics mode.
      {"vantel.raw", {}, 8, "   *** can't open 'vantel.raw'", 0},
      {"refmap.raw", {}, 8, "   *** can't open 'refmap.raw'", 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.message);
    std::string dir = fresh_data_set();
    // No bytes means removal here, so this table cannot describe a file that exists but is empty;
    // the bad-input table below covers that.
    if (c.bytes.empty()) {
      std::remove((dir + "/" + c.file).c_str());
    } else {
      testkit::write_file(dir + "/" + c.file, c.bytes);
    }
    std::string capture = dir + "/capture";
    auto r = run_in(dir, {}, capture);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, failure_text(c.dots, c.message));
    // For refmap.raw the first look has run its 512 frames before the second look's setup fails;
    // the other rows must fail before a frame is shown.
    EXPECT_EQ(testkit::frame_files(capture).size(), c.frames);
  }
}

// A data file that is not a regular file is refused at once, with the
// message of a file that cannot be opened: a FIFO (whose open would wait for
// a writer), a device, a folder; before graphics and in a look setup alike.
TEST(StartupFailures, EntriesThatAreNotRegularFilesCannotBeOpened) {
  enum Kind { kFifo, kDevice, kFolder };
  struct Case {
    const char* file;
    Kind kind;
    int dots;
  } cases[] = {
      {"texture.raw", kFifo, 2},   {"mask.fct", kFifo, 7},   {"vantel.raw", kFifo, 8},
      {"bumpmap.raw", kDevice, 6}, {"mask.vtx", kFolder, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " kind " << c.kind);
    std::string dir = fresh_data_set();
    std::string path = dir + "/" + c.file;
    // mkfifo, symlink and mkdir fail when the path exists, so the good file has to go first.
    std::remove(path.c_str());
    switch (c.kind) {
      case kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      // The link resolves to a device that yields zero bytes without end. A loader that merely
      // opened and read it would succeed, so the expected report shows that the kind of file is
      // checked.
      case kDevice: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
      // On Linux fopen can open a folder for reading and only the reads fail, so a successful open
      // alone would not tell this case from an empty file.
      case kFolder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
    }
    // Called directly because run_in has no parameters for the last three arguments.
    auto r = testkit::run_program(testkit::bin("lumaric"), dir, {{"VGAFX_HEADLESS", "1"}}, {}, "", 20);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, failure_text(c.dots, std::string("   *** can't open '") + c.file + "'"));
  }
}

// The number k both selects the refused block and appears in the expected message. One dot places
// the report ahead of texture.raw, which is missed at two dots. The last run has no files to find,
// so opening one before the blocks are allocated would change the message.
TEST(StartupFailures, OutOfMemoryNamesTheBlockAndOpensNoFile) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    std::string message = "   *** out of memory #" + std::to_string(k) + "/6, 540 kb free needed";
    auto r = run_in(fresh_data_set(), {{"VGAFX_FAIL_ALLOC", std::to_string(k)}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, failure_text(1, message));
  }
  // With no data files at all the fourth block is still what is reported.
  auto r = run_in(testkit::temp_dir("lumaric-empty"), {{"VGAFX_FAIL_ALLOC", "4"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, failure_text(1, "   *** out of memory #4/6, 540 kb free needed"));
}

TEST(FacetDiagnostic, FarFacetsFacingTheViewerAreReportedInTextMode) {
  // An inside-out ball of radius 32000: its far side faces the viewer with
  // depth keys past 79, and its near side projects partly off the screen.
  lumtest::MeshFiles mesh = lumtest::ball_mesh(8, 12, 32000);
  // Swapping two corners reverses the winding, so facets that faced away from the viewer now face
  // it. The mesh is a local one and small_mesh stays as it was.
  for (auto& f : mesh.facets) std::swap(f[1], f[2]);
  std::string dir = lumtest::write_small_data_set(mesh);
  std::string capture = dir + "/capture";
  auto r = run_in(dir, {{"VGAFX_FRAMES", "5"}}, capture);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string start = kBanner + "\n\n   Initializing........";
  // Only the beginning is compared, as the reports follow it. Eight dots mean that the start-up
  // got as far as the look setups.
  ASSERT_EQ(r.out.compare(0, start.size(), start), 0);
  // Every report is "\a\nfacet out of bin range F K" with K out of 0..79.
  std::size_t at = r.out.find("\a\nfacet out of bin range ");
  ASSERT_NE(at, std::string::npos);
  int reports = 0;
  while (at != std::string::npos) {
    int facet = -1, key = -1;
    // Both numbers must be read. A result of 1 would leave key at -1, which the range check below
    // would accept.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "\a\nfacet out of bin range %d %d", &facet, &key), 2);
    EXPECT_GE(facet, 0);
    EXPECT_LT(facet, static_cast<int>(mesh.facets.size()));
    // A key of 85 or -3 belongs in a report; a key of 40 has a bin, so reporting it would be an
    // error.
    EXPECT_TRUE(key < 0 || key >= 80) << key;
    ++reports;
    // The search resumes one character on, or it would find the same report for ever.
    at = r.out.find("\a\nfacet out of bin range ", at + 1);
  }
  EXPECT_GT(reports, 0);
  // The display went to text mode at the first report: no frame is captured
  // after that, and the show goes on to its end.
  EXPECT_LT(testkit::frame_files(capture).size(), 2u);
  // The subtraction cannot wrap: the prefix checked above is longer than kClosing.
  EXPECT_EQ(r.out.substr(r.out.size() - kClosing.size()), kClosing);
}

// ---- bad input ------------------------------------------------------------------

enum class Outcome { kRuns, kRunsAsTheExactFile, kFails };

// A null make means that the file is removed. kRuns asks for status 0 and the closing text;
// kRunsAsTheExactFile also asks for the same frames as a run on the good file. The dots and
// message are read for kFails alone, and the other rows fill them with 0 and "".
struct BadInput {
  const char* file;
  const char* what;
  std::vector<uint8_t> (*make)(const std::vector<uint8_t>& good);
  Outcome outcome;
  int dots;             // kFails: dots before the report
  const char* message;  // kFails
};

// Unlike a missing file this one opens, but gives neither a count nor data.
std::vector<uint8_t> empty_file(const std::vector<uint8_t>&) { return {}; }
// The palette's 96 bytes become 64. In a mesh file the count now promises more records than there
// are; the missing ones stay zero, and a facet of zeros names vertex 0, which is valid.
std::vector<uint8_t> short_file(const std::vector<uint8_t>& good) {
  // Cut inside the data (mesh files: inside the records, the count kept).
  return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
}
// The tail lies past the fixed size of a picture, map or palette, or past the counted records of a
// mesh file. It must not be read into the data.
std::vector<uint8_t> oversized_file(const std::vector<uint8_t>& good) {
  auto bytes = good;
  bytes.resize(good.size() + 7000, 0x5A);
  return bytes;
}
// The C++ standard fixes the output of mt19937 for a given seed, so a failing row fails again with
// the same bytes.
std::vector<uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}
std::vector<uint8_t> garbage_file(const std::vector<uint8_t>& good) {
  auto bytes = random_bytes(good.size(), 11);
  // Mesh garbage has a count past every limit, as random counts mostly do.
  if (good.size() != 64000 && good.size() != 65536 && good.size() != 96) {
    // Read low byte first this is 0xE39C, or 58268, past both 979 and 1619. A random count might
    // fall within the limits and lead to a different report.
    bytes[0] = 0x9C;
    bytes[1] = 0xE3;
  }
  return bytes;
}
// Keeping the count gets the file past the limit checks, so the random records themselves are
// used. Coordinates may take any value, but random 16-bit facet numbers soon name a vertex past
// the list.
std::vector<uint8_t> garbage_records(const std::vector<uint8_t>& good) {
  auto bytes = random_bytes(good.size(), 12);
  bytes[0] = good[0];
  bytes[1] = good[1];
  return bytes;
}

// Empty mesh files differ by what is compared: without mask.vtx or mask.nrm data the vertex and
// normal counts disagree (#4), while the count of mask.txr is not compared and a mesh without
// facets is accepted.
const BadInput kBadInputs[] = {
    {"vantel.raw", "missing", nullptr, Outcome::kFails, 8, "   *** can't open 'vantel.raw'"},
    {"vantel.raw", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"vantel.raw", "short", short_file, Outcome::kRuns, 0, ""},
    {"vantel.raw", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"vantel.raw", "garbage", garbage_file, Outcome::kRuns, 0, ""},
    {"refmap.raw", "missing", nullptr, Outcome::kFails, 8, "   *** can't open 'refmap.raw'"},
    {"refmap.raw", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"refmap.raw", "short", short_file, Outcome::kRuns, 0, ""},
    {"refmap.raw", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"refmap.raw", "garbage", garbage_file, Outcome::kRuns, 0, ""},
    {"bumpmap.raw", "missing", nullptr, Outcome::kFails, 6, "   *** can't open 'bumpmap.raw'"},
    {"bumpmap.raw", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"bumpmap.raw", "short", short_file, Outcome::kRuns, 0, ""},
    {"bumpmap.raw", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"bumpmap.raw", "garbage", garbage_file, Outcome::kRuns, 0, ""},
    {"texture.raw", "missing", nullptr, Outcome::kFails, 2, "   *** can't open 'texture.raw'"},
    {"texture.raw", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"texture.raw", "short", short_file, Outcome::kRuns, 0, ""},
    {"texture.raw", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"texture.raw", "garbage", garbage_file, Outcome::kRuns, 0, ""},
    {"texture.pal", "missing", nullptr, Outcome::kFails, 2, "   *** can't open 'texture.pal'"},
    {"texture.pal", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"texture.pal", "short", short_file, Outcome::kRuns, 0, ""},
    {"texture.pal", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"texture.pal", "garbage", garbage_file, Outcome::kRuns, 0, ""},
    {"mask.vtx", "missing", nullptr, Outcome::kFails, 7, "   *** can't open 'mask.vtx'"},
    {"mask.vtx", "empty", empty_file, Outcome::kFails, 7, "   *** internal error #4"},
    {"mask.vtx", "short", short_file, Outcome::kRuns, 0, ""},
    {"mask.vtx", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"mask.vtx", "garbage", garbage_file, Outcome::kFails, 7, "   *** internal error #2"},
    {"mask.vtx", "garbage records", garbage_records, Outcome::kRuns, 0, ""},
    {"mask.txr", "missing", nullptr, Outcome::kFails, 7, "   *** can't open 'mask.txr'"},
    {"mask.txr", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"mask.txr", "short", short_file, Outcome::kRuns, 0, ""},
    {"mask.txr", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"mask.txr", "garbage", garbage_file, Outcome::kFails, 7, "   *** internal error #6"},
    {"mask.txr", "garbage records", garbage_records, Outcome::kRuns, 0, ""},
    {"mask.nrm", "missing", nullptr, Outcome::kFails, 7, "   *** can't open 'mask.nrm'"},
    {"mask.nrm", "empty", empty_file, Outcome::kFails, 7, "   *** internal error #4"},
    {"mask.nrm", "short", short_file, Outcome::kRuns, 0, ""},
    {"mask.nrm", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"mask.nrm", "garbage", garbage_file, Outcome::kFails, 7, "   *** internal error #3"},
    {"mask.nrm", "garbage records", garbage_records, Outcome::kRuns, 0, ""},
    {"mask.fct", "missing", nullptr, Outcome::kFails, 7, "   *** can't open 'mask.fct'"},
    {"mask.fct", "empty", empty_file, Outcome::kRuns, 0, ""},
    {"mask.fct", "short", short_file, Outcome::kRuns, 0, ""},
    {"mask.fct", "oversized", oversized_file, Outcome::kRunsAsTheExactFile, 0, ""},
    {"mask.fct", "garbage", garbage_file, Outcome::kFails, 7, "   *** internal error #5"},
    {"mask.fct", "garbage records", garbage_records, Outcome::kFails, 7, "   *** bad vertex number in 'mask.fct'"},
};

// Each table row becomes a test of its own, so a failed assertion in one does not stop the others
// and a single row can be chosen with the test filter.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

// The show is cut short at poll 700 (reflection look included); the
// refmap.raw rows need the reflection look, which starts at frame 513.
constexpr int kFrames = 700;

TEST_P(BadInputs, BehaveAsTheTableSays) {
  const BadInput& c = GetParam();
  std::string dir = fresh_data_set();
  // The good bytes are read back from the folder, so the make functions start from exactly what
  // the program would have read.
  auto good = testkit::read_file(dir + "/" + c.file);
  if (c.make == nullptr) {
    std::remove((dir + "/" + c.file).c_str());
  } else {
    testkit::write_file(dir + "/" + c.file, c.make(good));
  }
  std::string capture = dir + "/capture";
  auto r = run_in(dir, {{"VGAFX_FRAMES", std::to_string(kFrames)}}, capture);
  if (c.outcome == Outcome::kFails) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, failure_text(c.dots, c.message));
    return;
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
  // Guards the subtraction below, which would wrap on an output shorter than the closing text.
  ASSERT_GE(r.out.size(), kClosing.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kClosing.size()), kClosing);
  auto files = testkit::frame_files(capture);
  // A facet report switches the display to text mode and ends the capture, so the full 700 frames
  // are expected only without one. Random vertices can cause such a report.
  if (r.out.find("facet out of bin range") == std::string::npos) {
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kFrames));
  }
  if (c.outcome == Outcome::kRunsAsTheExactFile) {
    std::string exact = fresh_data_set();
    std::string exact_capture = exact + "/capture";
    auto reference = run_in(exact, {{"VGAFX_FRAMES", std::to_string(kFrames)}}, exact_capture);
    // The name lists must match before files are opened by name in both folders.
    ASSERT_EQ(testkit::frame_files(exact_capture), files);
    // Every 37th of 700 files is 19 comparisons, at 0, 37 and so on to 666. In frame order, 518 to
    // 666 fall in the reflection look, so the refmap.raw row compares frames that use its file.
    for (std::size_t n = 0; n < files.size(); n += 37) {
      ASSERT_EQ(testkit::read_file(capture + "/" + files[n]), testkit::read_file(exact_capture + "/" + files[n]))
          << files[n];
    }
  }
}

// GoogleTest wants unique names made of letters, digits and underscores: "mask.vtx" with "garbage
// records" becomes mask_vtx_garbage_records. Two rows with the same file and description would
// collide.
INSTANTIATE_TEST_SUITE_P(NineFiles, BadInputs, ::testing::ValuesIn(kBadInputs), [](const auto& info) {
  std::string name = std::string(info.param.file) + "_" + info.param.what;
  for (auto& ch : name) {
    // The cast is needed because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

}  // namespace

// The test kit's temporary folders: gone when the test program ends, kept
// (and named) after a failure when VGAFX_KEEP_TEMP=1 asks. The cases run this
// program again as a child with one test that makes a folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "testkit.h"

namespace {

// Run only as the child: makes a folder with a file in it, says where, and
// passes or fails as TESTKIT_CHILD says.
TEST(TempDirChild, MakesAFolder) {
  const char* how = std::getenv("TESTKIT_CHILD");
  if (!how) GTEST_SKIP() << "run by TempDir's cases";
  std::string dir = testkit::temp_dir("kit");
  testkit::write_file(dir + "/inside", {1, 2, 3});
  std::printf("made %s\n", dir.c_str());
  EXPECT_STREQ(how, "pass");
}

std::string self() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

TEST(TempDir, TheFoldersATestMadeAreGoneWhenItsProgramEndsUnlessAFailureAsksToKeepThem) {
  std::string base = testkit::temp_dir("kit-base");
  struct Case {
    const char* outcome;  // the child's test passes or fails
    const char* keep;     // VGAFX_KEEP_TEMP, "" for unset
    bool kept;
  };
  const Case cases[] = {
      {"pass", "", false}, {"fail", "", false}, {"pass", "1", false}, {"fail", "1", true}, {"fail", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outcome) + " VGAFX_KEEP_TEMP=" + c.keep);
    testkit::Env env{{"TESTKIT_CHILD", c.outcome}, {"TMPDIR", base}};
    if (*c.keep) env.push_back({"VGAFX_KEEP_TEMP", c.keep});
    auto r = testkit::run_program(self(), base, env, {"--gtest_filter=TempDirChild.*"});
    EXPECT_EQ(r.status, std::string(c.outcome) == "pass" ? 0 : 1) << r.out;
    size_t at = r.out.find("made ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string dir = r.out.substr(at + 5, r.out.find('\n', at) - at - 5);
    EXPECT_EQ(dir.rfind(base + "/vgafx-kit-", 0), 0u) << dir;
    EXPECT_EQ(std::filesystem::exists(dir + "/inside"), c.kept);
    EXPECT_EQ(r.err.find("testkit: kept " + dir) != std::string::npos, c.kept) << r.err;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

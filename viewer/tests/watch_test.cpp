// watch_test.cpp - what edit and continue watches and what it says of a
// failed build: the line picked from a build's output, the changes that
// count, and the folders a target's sources are in.
#include "watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit.h"

namespace viewer {
namespace {

// Tests three things one by one: a table of build outputs put through first_error_line, a real
// temporary folder watched while files are written and renamed in it, and the source folders read
// from a Ninja build. The watch test is one sequence, since changed() clears what it reports: a
// step left unasked would show up in the next one. The folder test works on the real build and is
// skipped when Ninja did not make it.
TEST(FirstErrorLine, TheFirstErrorOfTheCompilerElseOfTheBuildElseTheLastLine) {
  const std::string root = "/src/tree";
  struct Case {
    const char* what;
    std::string output, expected;
  } cases[] = {
      {"the compiler's first error, the tree's path left out",
       "[1/3] Building CXX object a.o\n"
       "FAILED: flatblob/CMakeFiles/flatblob_core.dir/flatblob.cpp.o\n"
       "/src/tree/flatblob/flatblob.cpp: In function 'void f()':\n"
       "/src/tree/flatblob/flatblob.cpp:13:14: error: 'x' was not declared in this scope\n"
       "/src/tree/flatblob/flatblob.cpp:20:1: error: expected ';'\n",
       "flatblob/flatblob.cpp:13:14: error: 'x' was not declared in this scope"},
      {"a missing header", "a.cpp:1:10: fatal error: nope.h: No such file or directory\r\n",
       "a.cpp:1:10: fatal error: nope.h: No such file or directory"},
      {"the compiler's quotes as plain ones", "a.cpp:2:3: error: \xE2\x80\x98y\xE2\x80\x99 was not declared\n",
       "a.cpp:2:3: error: 'y' was not declared"},
      {"CMake's own error", "-- Configuring\nCMake Error at /src/tree/CMakeLists.txt:9 (add_library):\n",
       "CMake Error at CMakeLists.txt:9 (add_library):"},
      {"the linker, through the build tool", "[3/3] Linking\nFAILED: bin/flatblob\ncollect2: ld returned 1\n",
       "FAILED: bin/flatblob"},
      {"nothing recognised: the last line", "something odd\nand then this\n\n", "and then this"},
      {"no output at all", "", ""},
  };
  // Rank counts, not position: in the first case the FAILED line comes before the compiler's
  // error, yet the error is expected. The root has no slash at its end, but the one after it must
  // go too.
  for (const Case& c : cases) EXPECT_EQ(first_error_line(c.output, root), c.expected) << c.what;
}

// The temporary stream closes at the end of the statement, so the file is complete before
// changed() is asked.
void write(const std::string& path) { std::ofstream(path) << "x\n"; }

TEST(SourceWatch, AFileWrittenOrRenamedIntoAFolderCountsAndEditorsScratchFilesDoNot) {
  const std::string dir = testkit::temp_dir("watch");
  SourceWatch watch;
  std::string why;
  ASSERT_TRUE(watch.watch({dir}, &why)) << why;
  EXPECT_FALSE(watch.changed());
  // Asking after each file makes a failure name the file that caused it.
  for (const char* scratch : {".flatblob.cpp.swp", "flatblob.cpp~", "4913", "#flatblob.cpp#"}) {
    write(dir + "/" + scratch);
    EXPECT_FALSE(watch.changed()) << scratch;
  }
  std::filesystem::create_directory(dir + "/sub");
  EXPECT_FALSE(watch.changed()) << "a folder made";
  write(dir + "/flatblob.cpp");
  EXPECT_TRUE(watch.changed()) << "a file written";
  EXPECT_FALSE(watch.changed()) << "told once";
  // Watching is not recursive: sub lies inside the watched folder, but its files do not count.
  write(dir + "/sub/elsewhere.cpp");
  EXPECT_FALSE(watch.changed()) << "a folder not watched";
  // The swap file from the loop above gets a source's name without being written again, so the
  // rename alone must count.
  std::filesystem::rename(dir + "/.flatblob.cpp.swp", dir + "/flatblob.h");
  EXPECT_TRUE(watch.changed()) << "a file saved by a rename";
}

TEST(TargetSourceFolders, AProgramsFoldersAreItsOwnAndThoseOfTheLibrariesItIsBuiltFrom) {
  // Two parents up drop the file name and its folder: BUILD/bin/flatblob gives BUILD.
  const std::string build = std::filesystem::path(testkit::bin("flatblob")).parent_path().parent_path().string();
  if (!std::filesystem::exists(build + "/build.ninja")) GTEST_SKIP() << "the build folder was not made with Ninja";
  // Normalised because the folders are compared with it as text below.
  const std::string root = std::filesystem::path(VGAFX_SOURCE_DIR).lexically_normal().string();
  std::vector<std::string> folders;
  std::string why;
  ASSERT_TRUE(target_source_folders(build, "flatblob", &folders, &why)) << why;
  {
    // The same folders when the build folder is named from its parent.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(build).parent_path());
    std::vector<std::string> relative;
    const bool found =
        target_source_folders(std::filesystem::path(build).filename().string(), "flatblob", &relative, &why);
    // Restored before the assertion, which leaves the test on failure; the current folder belongs
    // to the whole process.
    std::filesystem::current_path(here);
    ASSERT_TRUE(found) << why;
    EXPECT_EQ(relative, folders);
  }
  for (const char* expected : {"flatblob", "host/engine", "host/backends", "fileio", "view"})
    EXPECT_NE(std::find(folders.begin(), folders.end(), root + "/" + expected), folders.end()) << expected;
  for (const std::string& f : folders) {
    // rfind from position 0 can only match at the start. The slash keeps /src/tree2 from passing
    // as inside /src/tree.
    EXPECT_EQ(f.rfind(root + "/", 0), 0u) << f << " is outside the source tree";
    EXPECT_EQ(f.find("/lumaric"), std::string::npos) << f << " is another program's";
  }
  // An unknown target is a failure, not an empty list.
  EXPECT_FALSE(target_source_folders(build, "no-such-target", &folders, &why));
  const std::string plain = testkit::temp_dir("watch-make");
  EXPECT_FALSE(target_source_folders(plain, "flatblob", &folders, &why));
  EXPECT_NE(why.find("Ninja"), std::string::npos) << why;
}

}  // namespace
}  // namespace viewer

// Safe opening and writing: FIFOs and symlinks refused, failed writes leave
// the target as it was.
#include "fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

std::string temp_folder() { return testkit::temp_dir("fileio-test"); }

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Ends the test binary with a message should the test outlast its seconds:
// an open that blocks on a FIFO would otherwise hang until the runner's limit.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) {
    std::signal(SIGALRM, [](int) {
      const char text[] = "watchdog: the test blocked (an open waiting on a FIFO?)\n";
      ssize_t written = write(2, text, sizeof text - 1);
      (void)written;
      _exit(1);
    });
    alarm(seconds);
  }
  ~Watchdog() { alarm(0); }
};

TEST(OpenDataFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  Watchdog watchdog(10);
  std::string dir = temp_folder();
  std::string fifo = dir + "/fifo", folder = dir + "/folder", file = dir + "/file";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::ofstream(file) << "abc";
  // errno tells a folder from the rest, for readers that treat folders apart.
  const struct {
    std::string path;
    int error;
  } refused[] = {{fifo, EINVAL}, {folder, EISDIR}, {"/dev/null", EINVAL}};
  for (const auto& c : refused) {
    std::string why;
    errno = 0;
    std::FILE* f = fileio::open_data_file(c.path.c_str(), &why);
    const int error = errno;
    EXPECT_EQ(f, nullptr) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_EQ(why, "not a regular file") << c.path;
  }
  std::string why;
  EXPECT_EQ(fileio::open_data_file((dir + "/missing").c_str(), &why), nullptr);
  EXPECT_EQ(why, "No such file or directory");
  std::FILE* f = fileio::open_data_file(file.c_str());
  ASSERT_NE(f, nullptr);
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, f), 3u);
  EXPECT_STREQ(text, "abc");
  std::fclose(f);
}

TEST(CreateDataFile, NeverWritesThroughASymlink) {
  std::string dir = temp_folder();
  std::string victim = dir + "/victim", link = dir + "/debug.dat";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  std::string why;
  EXPECT_EQ(fileio::create_data_file(link.c_str(), &why), -1);
  EXPECT_EQ(why, "is a symbolic link");
  // Checked besides the return value: a call that truncated through the link and then reported
  // failure would still return -1.
  EXPECT_EQ(read_all(victim), "precious");

  std::string plain = dir + "/plain";
  std::ofstream(plain) << "old contents";
  int fd = fileio::create_data_file(plain.c_str(), &why);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(read_all(plain), "");  // truncated
}

TEST(SafeWriter, CommitReplacesAbandonKeeps) {
  std::string dir = temp_folder();
  std::string target = dir + "/out.bin";
  std::ofstream(target) << "good";
  {
    fileio::SafeWriter w(target);
    ASSERT_TRUE(w.ok());
    std::fputs("half", w.file());
  }  // destroyed without commit
  EXPECT_EQ(read_all(target), "good");
  {
    fileio::SafeWriter w(target);
    std::fputs("new", w.file());
    std::string why;
    EXPECT_TRUE(w.commit(&why)) << why;
  }
  EXPECT_EQ(read_all(target), "new");
  // No temporary files stay behind.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0);
}

// A device, FIFO or folder at the target is never replaced by a plain file
// (with /dev/null as an output every program would lose it). Device nodes
// need root; the FIFO and the folder are checked everywhere.
TEST(SafeWriter, RefusesATargetThatIsNotARegularFile) {
  std::string dir = temp_folder();
  struct Node {
    const char* name;
    mode_t mode;
    dev_t device;
  };
  const Node nodes[] = {
      {"fifo", S_IFIFO | 0600, 0}, {"null", S_IFCHR | 0600, makedev(1, 3)}, {"block", S_IFBLK | 0600, makedev(7, 0)}};
  std::vector<std::string> targets = {dir + "/folder"};
  ASSERT_EQ(mkdir(targets[0].c_str(), 0700), 0);
  for (const Node& n : nodes)
    if (mknod((dir + "/" + n.name).c_str(), n.mode, n.device) == 0) targets.push_back(dir + "/" + n.name);
  if (targets.size() < 4) std::printf("note: device nodes cannot be made here (not root); FIFO and folder only\n");
  for (const std::string& target : targets) {
    struct stat before {};
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    fileio::SafeWriter w(target);
    EXPECT_FALSE(w.ok()) << target;
    EXPECT_EQ(w.error(), "not a regular file") << target;
    std::string why;
    EXPECT_FALSE(w.commit(&why)) << target;
    EXPECT_EQ(why, "not a regular file") << target;
    struct stat after {};
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << target << " was replaced";
    EXPECT_EQ(after.st_ino, before.st_ino) << target << " was replaced";
  }
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq " + std::to_string(targets.size())).c_str()), 0)
      << "a temporary stayed";
}

// A rename that fails at the end (a folder took the target's place while
// the file was written) is a failure, and the temporary goes.
TEST(SafeWriter, AFailedRenameIsReported) {
  std::string dir = temp_folder();
  std::string target = dir + "/out.bin";
  fileio::SafeWriter w(target);
  ASSERT_TRUE(w.ok());
  std::fputs("data", w.file());
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  std::ofstream(target + "/inside") << "x";
  std::string why;
  EXPECT_FALSE(w.commit(&why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(read_all(target + "/inside"), "x");
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0) << "the temporary stayed";
}

TEST(SafeWriter, AFailedOpenSaysWhy) {
  fileio::SafeWriter w("/nonexistent-folder/x.bin");
  EXPECT_FALSE(w.ok());
  std::string why;
  EXPECT_FALSE(w.commit(&why));
  EXPECT_EQ(why, "No such file or directory");
}

// Several files: one that cannot be written keeps every target as it was.
TEST(WriteFiles, AllOrNone) {
  std::string dir = temp_folder();
  std::ofstream(dir + "/a.raw") << "old a";
  std::string why;
  // The writable target comes first, so replacing the files one by one would already have changed
  // a.raw when b.raw fails.
  EXPECT_FALSE(fileio::write_files({{dir + "/a.raw", {'n', 'e', 'w'}}, {dir + "/no/such/b.raw", {'b'}}}, &why));
  EXPECT_EQ(why, dir + "/no/such/b.raw: No such file or directory");
  EXPECT_EQ(read_all(dir + "/a.raw"), "old a");
  // ls -A also counts dot files, and the one entry expected is a.raw.
  EXPECT_EQ(std::system(("test $(ls -A " + dir + " | wc -l) -eq 1").c_str()), 0) << "a temporary stayed";
  EXPECT_TRUE(fileio::write_files({{dir + "/a.raw", {'n', 'e', 'w'}}, {dir + "/b.raw", {'b'}}}, &why)) << why;
  EXPECT_EQ(read_all(dir + "/a.raw"), "new");
  EXPECT_EQ(read_all(dir + "/b.raw"), "b");
}

TEST(SameFile, ComparesIdentitiesNotNames) {
  std::string dir = temp_folder();
  std::ofstream(dir + "/in.png") << "x";
  std::ofstream(dir + "/other.png") << "x";
  ASSERT_EQ(link((dir + "/in.png").c_str(), (dir + "/hard.png").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/in.png").c_str(), (dir + "/soft.png").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {dir + "/in.png", dir + "/in.png", true},
      {dir + "/in.png", dir + "/./sub/../in.png", true},
      {dir + "/in.png", dir + "/hard.png", true},
      {dir + "/in.png", dir + "/soft.png", true},
      {dir + "/in.png", dir + "/other.png", false},
      {dir + "/new.raw", dir + "/sub/../new.raw", true},  // neither exists yet
      {dir + "/new.raw", dir + "/sub/new.raw", false},
      {dir + "/new.raw", dir + "/in.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fileio::same_file(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace

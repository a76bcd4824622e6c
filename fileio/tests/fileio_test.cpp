// Safe opening and writing: FIFOs and symlinks refused, failed writes leave
// the target as it was.
#include "fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string temp_folder() {
  char pattern[] = "/tmp/fileio-test-XXXXXX";
  return mkdtemp(pattern);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenDataFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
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

TEST(SafeWriter, AFailedOpenSaysWhy) {
  fileio::SafeWriter w("/nonexistent-folder/x.bin");
  EXPECT_FALSE(w.ok());
  std::string why;
  EXPECT_FALSE(w.commit(&why));
  EXPECT_EQ(why, "No such file or directory");
}

}  // namespace

// timeline_test.cpp - which snapshots the timeline keeps, and a session cut
// at a frame and recorded on from there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "session.h"
#include "timeline.h"

namespace {

constexpr long long kSecond = 1000000000LL;

// Snapshots every half second for `seconds`, thinned after each as the
// live program does; their times.
std::vector<long long> kept_after(long long seconds, int most) {
  std::vector<long long> kept;
  for (long long t = 0; t <= seconds * kSecond; t += kSecond / 2) {
    kept.push_back(t);
    for (int drop; (drop = host::snapshot_to_drop(kept.data(), static_cast<int>(kept.size()), t, most)) >= 0;)
      kept.erase(kept.begin() + drop);
  }
  return kept;
}

TEST(SnapshotThinning, TenMinutesAreKeptDenseRecentlyAndSparseOlder) {
  const long long now = 12 * 60 * kSecond;
  std::vector<long long> kept = kept_after(12 * 60, 127);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.front(), 0) << "the first frame stays reachable";
  EXPECT_EQ(kept.back(), now);
  EXPECT_LE(kept.size(), 127u);
  // No frame of the last ten minutes is further from a snapshot before it
  // than its age allows: what a replay to it costs.
  for (size_t i = 1; i < kept.size(); ++i) {
    long long age = now - kept[i], gap = kept[i] - kept[i - 1];
    long long most_gap = age < 10 * kSecond ? kSecond : age < 60 * kSecond ? 5 * kSecond : 30 * kSecond;
    if (age < 600 * kSecond) EXPECT_LE(gap, most_gap) << "a gap of " << gap / 1e9 << " s at " << age / 1e9 << " s";
  }
}

TEST(SnapshotThinning, BeyondTheMostTheClosestGiveWayAndTheEndsStay) {
  std::vector<long long> kept = kept_after(2 * 3600, 40);
  EXPECT_LE(kept.size(), 40u);
  EXPECT_EQ(kept.front(), 0);
  EXPECT_EQ(kept.back(), 2 * 3600 * kSecond);
  std::vector<long long> one = {5};
  EXPECT_EQ(host::snapshot_to_drop(one.data(), 1, 10, 1), -1);
}

// A session recorded in memory in a folder of its own (the data checksum
// reads the working folder).
class MemorySession : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vgafx-timeline-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(getcwd(before_, sizeof before_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    buffer_.assign(1 << 16, '\0');
    writer_.keep_in_memory(buffer_.data(), buffer_.size());
    std::string why;
    ASSERT_TRUE(writer_.open("", "prog", 0, &why)) << why;
  }
  void TearDown() override {
    ASSERT_EQ(chdir(before_), 0);
    rmdir(folder_.c_str());
  }
  std::string text() const { return std::string(writer_.text(), writer_.text_bytes()); }

  std::string folder_;
  char before_[PATH_MAX];
  std::vector<char> buffer_;
  host::SessionWriter writer_;
};

TEST_F(MemorySession, CutAtAFrameItRecordsOnAsIfTheLaterHistoryNeverWas) {
  // Frames 1-5 at 10 ms; a key seen by poll 2 (entered during it), ticks read
  // between the frames, a key entered during the computing of frame 4.
  uint32_t ticks = 100;
  for (long poll = 1; poll <= 5; ++poll) {
    writer_.frame(poll * 10000000LL);
    if (poll == 2) writer_.key(2, 'a');
    writer_.read('t', ticks += 3);
    writer_.read('t', ticks += 3);
    if (poll == 3) writer_.key(4, 'z');
  }
  const std::string whole = text();
  size_t cut = host::session_cut(writer_.text(), writer_.text_bytes(), 2);
  ASSERT_LT(cut, whole.size());
  EXPECT_EQ(whole.substr(cut - 8, 8), "\nk 2 97\n") << "the cut keeps the keys poll 2 saw:\n" << whole;
  EXPECT_EQ(host::session_cut(writer_.text(), writer_.text_bytes(), 9), whole.size());

  // On from frame 2 (the reads after it were the dropped history's): a read
  // is written as the step from the last one kept.
  writer_.continue_from(cut);
  writer_.read('t', 120);
  writer_.frame(30000000LL);
  writer_.key(3, 'b');
  std::string why;
  ASSERT_TRUE(writer_.commit(&why)) << why;

  host::SessionReader reader;
  ASSERT_TRUE(reader.read(text(), &why)) << why << "\n" << text();
  std::vector<long long> times;
  for (char kind : {'f', 't', 't', 'f', 't', 'f'}) {
    long long v = -1;
    ASSERT_TRUE(reader.next_time(kind, &v)) << kind << " after " << times.size() << " times";
    times.push_back(v);
  }
  EXPECT_EQ(times, (std::vector<long long>{10000000, 103, 106, 20000000, 120, 30000000}));
  EXPECT_FALSE(reader.times_left());
  std::vector<int> keys;
  while (const host::SessionReader::KeyEvent* k = reader.next_key(-1)) keys.push_back(k->code);
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b'})) << "the key of the dropped history is gone";
}

TEST_F(MemorySession, AnUnfinishedTextIsReplayedFromWhereASnapshotStood) {
  writer_.frame(10000000LL);
  writer_.read('h', 7);
  writer_.key(1, 'x');
  const long keys = writer_.keys_written(), times = writer_.times_written();
  writer_.frame(20000000LL);
  writer_.read('h', 9);
  writer_.key(3, 'y');
  host::SessionReader reader;
  std::string why;
  ASSERT_TRUE(reader.read(text(), &why, true)) << why;
  reader.skip(keys, times);
  long long v = 0;
  ASSERT_TRUE(reader.next_time('f', &v));
  EXPECT_EQ(v, 20000000);
  ASSERT_TRUE(reader.next_time('h', &v));
  EXPECT_EQ(v, 9) << "a read after the skip counts from the reads skipped";
  const host::SessionReader::KeyEvent* k = reader.next_key(-1);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->code, 'y');
  EXPECT_FALSE(reader.read(text() + "end 2 2 2\n", &why, true)) << "an unfinished text has no end";
}

}  // namespace

// The program clock driven with a made-up real time: speed scales time
// itself, pause holds it, and faster than 1x it does not run away from a
// program that cannot keep up; the status line's figures over the same time.
#include <gtest/gtest.h>

#include "program_clock.h"

namespace {

constexpr long long kSecond = 1000000000LL;
constexpr long long kStart = 5 * kSecond;  // any real time will do

TEST(ProgramClock, OneRealSecondIsTwoToTheSpeedExponentProgramSeconds) {
  for (int e = host::ProgramClock::kSlowest; e <= host::ProgramClock::kFastest; ++e) {
    host::ProgramClock c;
    c.start(kStart);
    c.set_speed(e, kStart);
    c.waiting_for(100 * kSecond);  // a program waiting: nothing holds time back
    long long expected = e >= 0 ? kSecond << e : kSecond >> -e;
    EXPECT_EQ(c.now(kStart + kSecond), expected) << "exponent " << e;
  }
}

TEST(ProgramClock, SpeedIsLimitedToOneSixteenthToSixteen) {
  host::ProgramClock c;
  c.start(kStart);
  c.set_speed(9, kStart);
  EXPECT_EQ(c.speed_exponent(), host::ProgramClock::kFastest);
  c.set_speed(-9, kStart);
  EXPECT_EQ(c.speed_exponent(), host::ProgramClock::kSlowest);
}

TEST(ProgramClock, PauseHoldsTimeAndResumeContinuesWithoutAJump) {
  host::ProgramClock c;
  c.start(kStart);
  c.set_paused(true, kStart + 2 * kSecond);
  EXPECT_TRUE(c.paused());
  EXPECT_EQ(c.now(kStart + 2 * kSecond), 2 * kSecond);
  EXPECT_EQ(c.now(kStart + 50 * kSecond), 2 * kSecond);
  EXPECT_EQ(c.real_ns_until(3 * kSecond, kStart + 50 * kSecond), -1);
  c.set_paused(false, kStart + 60 * kSecond);
  EXPECT_EQ(c.now(kStart + 60 * kSecond), 2 * kSecond);
  EXPECT_EQ(c.now(kStart + 61 * kSecond), 3 * kSecond);
}

TEST(ProgramClock, ChangingSpeedKeepsTheTimeReachedSoFar) {
  host::ProgramClock c;
  c.start(kStart);
  c.set_speed(-1, kStart + kSecond);     // 1 s at 1x
  c.set_speed(2, kStart + 3 * kSecond);  // then 2 s at 1/2x: 1 s more
  c.waiting_for(100 * kSecond);
  EXPECT_EQ(c.now(kStart + 3 * kSecond), 2 * kSecond);
  EXPECT_EQ(c.now(kStart + 4 * kSecond), 6 * kSecond);  // then 1 s at 4x
  c.set_paused(true, kStart + 4 * kSecond);
  c.set_speed(0, kStart + 10 * kSecond);  // changed while paused
  c.set_paused(false, kStart + 10 * kSecond);
  EXPECT_EQ(c.now(kStart + 11 * kSecond), 7 * kSecond);
}

TEST(ProgramClock, SleepingTheRealTimeItNamesReachesTheTarget) {
  for (int e : {-4, -1, 0, 3, 4}) {
    host::ProgramClock c;
    c.start(kStart);
    c.set_speed(e, kStart);
    long long target = 1234567891;
    c.waiting_for(target);
    long long sleep = c.real_ns_until(target, kStart);
    ASSERT_GT(sleep, 0);
    // No longer than one real nanosecond too long.
    EXPECT_LT(c.now(kStart + sleep - 1), target) << "exponent " << e;
    EXPECT_GE(c.now(kStart + sleep), target) << "exponent " << e;
    EXPECT_EQ(c.real_ns_until(target, kStart + sleep), 0);
  }
}

TEST(ProgramClock, FastForwardHoldsAComputingProgramToOneRefreshPastItsLastWait) {
  host::ProgramClock c;
  c.start(kStart);
  c.set_speed(4, kStart);
  // The program computes for a long real while without waiting.
  long long held = c.now(kStart + kSecond);
  EXPECT_EQ(held, host::ProgramClock::kLeadNs);
  EXPECT_EQ(c.now(kStart + 2 * kSecond), held);
  // It waits for a retrace: time runs on at 16x to the target, no further.
  long long retrace = 2 * kSecond / 70;
  c.waiting_for(retrace);
  long long real = kStart + 2 * kSecond + c.real_ns_until(retrace, kStart + 2 * kSecond);
  EXPECT_GE(c.now(real), retrace);
  EXPECT_LE(c.now(real), retrace + 16);
  EXPECT_EQ(c.now(real + kSecond), retrace);
  c.waited(retrace);
  EXPECT_EQ(c.now(real + 2 * kSecond), retrace + host::ProgramClock::kLeadNs);
  // A frame boundary with no wait allows one more refresh.
  c.frame_without_wait(real + 2 * kSecond);
  EXPECT_GT(c.now(real + 3 * kSecond), retrace + host::ProgramClock::kLeadNs);
}

TEST(ProgramClock, AWaitReachesItsTargetWhenTheSpeedRisesDuringIt) {
  host::ProgramClock c;
  c.start(kStart);
  long long target = kSecond / 2;
  c.waiting_for(target);
  c.set_speed(2, kStart + kSecond / 10);  // 0.1 s at 1x, then 4x
  long long real = kStart + kSecond / 10 + c.real_ns_until(target, kStart + kSecond / 10);
  EXPECT_EQ(real, kStart + kSecond / 5);  // the remaining 0.4 s take 0.1 s
  EXPECT_GE(c.now(real), target);
}

TEST(ProgramClock, NeverRunsBackwardsAcrossSpeedsPausesAndLimits) {
  host::ProgramClock c;
  c.start(kStart);
  long long last = 0, real = kStart;
  for (int i = 0; i < 2000; ++i) {
    real += 1000003LL * (i % 7 + 1);
    switch (i % 11) {
      case 0: c.set_speed((i / 11) % 9 - 4, real); break;
      case 3: c.set_paused(!c.paused(), real); break;
      case 5: c.waiting_for(c.now(real) + 20000000LL); break;
      case 8: c.waited(c.now(real)); break;
      default: break;
    }
    long long t = c.now(real);
    ASSERT_GE(t, last) << "step " << i;
    last = t;
  }
  EXPECT_GT(last, 0);
}

// A run that caught up with a replay goes on from the program time the
// replay reached, at the speed it had, and a time behind the clock's own
// does not turn it back.
TEST(ProgramClock, ContinuingFromAReplaysTimeJumpsThereAndRunsOnAtItsSpeed) {
  host::ProgramClock c;
  c.start(kStart);
  c.set_speed(-1, kStart);
  c.continue_from(30 * kSecond, kStart + kSecond);
  EXPECT_EQ(c.now(kStart + kSecond), 30 * kSecond);
  EXPECT_EQ(c.now(kStart + 3 * kSecond), 31 * kSecond);
  c.continue_from(kSecond, kStart + 3 * kSecond);
  EXPECT_EQ(c.now(kStart + 3 * kSecond), 31 * kSecond);
}

TEST(RateMeter, FramesASecondAndSpeedReachedAreWhatPassedBetweenTwoSamples) {
  constexpr long long kMs = 1000000LL;
  host::RateMeter meter;
  EXPECT_EQ(meter.fps(), 0);
  EXPECT_EQ(meter.reached(), 1) << "before a first measure: as fast as asked";
  meter.restart(1000 * kMs, 0, 10);
  EXPECT_FALSE(meter.due(1499 * kMs)) << "a sample covers half a second at least";
  ASSERT_TRUE(meter.due(1500 * kMs));
  // Polls 11 to 45 in half a second, at half speed.
  meter.take(1500 * kMs, 250 * kMs, 45);
  EXPECT_DOUBLE_EQ(meter.fps(), 70);
  EXPECT_DOUBLE_EQ(meter.reached(), 0.5);
  // The next measure starts where this one ended: 14 polls in 0.8 s at 2x.
  EXPECT_FALSE(meter.due(1999 * kMs));
  meter.take(2300 * kMs, 1850 * kMs, 59);
  EXPECT_DOUBLE_EQ(meter.fps(), 17.5);
  EXPECT_DOUBLE_EQ(meter.reached(), 2);
}

}  // namespace

// program_clock.h - program time in the window: the one clock that every
// clock read, delay, retrace wait and the 70 Hz pacing of the window backend
// run on.
//
// Program time advances with real time multiplied by the speed (a power of
// two from 1/16 to 16) and not at all while paused. The clock is fed the real
// (monotonic) time by its caller, so it is plain arithmetic and can be driven
// by tests:
//
//   ProgramClock clock;              // starts at program time 0, speed 1
//   clock.start(real_now);
//   long long t = clock.now(real_now);
//   clock.set_speed(-1, real_now);   // 1/2x from here on
//   clock.set_paused(true, real_now);
//
// Faster than 1x the machine may not keep up. Then program time must not run
// away from the program: while it computes (between two waits), program time
// may run at most one refresh past the end of its last wait; when it waits,
// time may run on to the target of the wait. A program that cannot keep up
// thus gets every frame it asks for, as it would on a slower machine, and the
// speed it reaches is simply what the clock shows against real time. At 1x
// and slower program time is real time scaled, nothing else.
#pragma once

namespace host {

class ProgramClock {
 public:
  static constexpr int kSlowest = -4;  // 1/16x
  static constexpr int kFastest = 4;   // 16x
  // How far past the end of its last wait program time may run while the
  // program computes, faster than 1x: just under one 70 Hz refresh, so that
  // a program paced by the retrace loses no refresh to the limit itself.
  static constexpr long long kLeadNs = 1000000000LL / 70 - 1;

  void start(long long real_ns);
  // From real_ns on, program time runs on from program_ns (a run that caught
  // up with a replay goes on from the time the replay reached).
  void continue_from(long long program_ns, long long real_ns);
  // Program time, nanoseconds since start. Never decreases.
  long long now(long long real_ns);

  void set_paused(bool paused, long long real_ns);
  // Running from program time program_ns at real_ns (an earlier frame resumed).
  void resume_at(long long program_ns, long long real_ns);
  bool paused() const { return paused_; }

  // speed = 2^exponent, exponent limited to kSlowest..kFastest.
  void set_speed(int exponent, long long real_ns);
  int speed_exponent() const { return exponent_; }

  // The program waits until program time reaches target: time may run to it.
  void waiting_for(long long target);
  // A wait has ended at program time target (or later).
  void waited(long long target);
  // The program passed a frame boundary without waiting since the previous
  // one: it may compute one more refresh of program time.
  void frame_without_wait(long long real_ns);

  // Real nanoseconds until program time reaches target at the present speed
  // (0 when it has), ignoring the limit; -1 while paused.
  long long real_ns_until(long long target, long long real_ns);

 private:
  long long scaled(long long real_delta) const;
  void rebase(long long real_ns);
  bool limited() const { return exponent_ > 0; }

  long long origin_ = 0;  // program time at base_real_
  long long base_real_ = 0;
  int exponent_ = 0;
  bool paused_ = false;
  long long limit_ = 0;  // faster than 1x: program time does not pass it
};

// The status line's figures: the frames a second and the speed reached
// (program time over real time), measured between samples of the real time,
// the program time and the poll number at least kSampleNs apart, so that
// they cover about half a second and do not flicker.
//
//   RateMeter meter;  meter.restart(real, program, poll);
//   if (meter.due(real)) meter.take(real, clock.now(real), poll);
class RateMeter {
 public:
  static constexpr long long kSampleNs = 500000000LL;
  void restart(long long real_ns, long long program_ns, long poll);
  bool due(long long real_ns) const { return real_ns - sample_.real >= kSampleNs; }
  void take(long long real_ns, long long program_ns, long poll);
  double fps() const { return fps_; }
  double reached() const { return reached_; }

 private:
  struct Sample {
    long long real = 0, program = 0;
    long poll = 0;
  };
  Sample sample_;
  double fps_ = 0, reached_ = 1;
};

}  // namespace host

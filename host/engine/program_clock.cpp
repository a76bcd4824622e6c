// program_clock.cpp - program time: real time times the speed, held while
// paused, limited faster than 1x to what the program keeps up with.
#include "program_clock.h"

#include <algorithm>

namespace host {

void ProgramClock::start(long long real_ns) {
  origin_ = 0;
  base_real_ = real_ns;
  exponent_ = 0;
  paused_ = false;
  limit_ = 0;
}

void ProgramClock::continue_from(long long program_ns, long long real_ns) {
  origin_ = std::max(now(real_ns), program_ns);
  base_real_ = real_ns;
  limit_ = std::max(limit_, origin_ + kLeadNs);
}

long long ProgramClock::scaled(long long real_delta) const {
  if (real_delta <= 0) return 0;
  return exponent_ >= 0 ? real_delta << exponent_ : real_delta >> -exponent_;
}

long long ProgramClock::now(long long real_ns) {
  if (paused_) return origin_;
  long long t = origin_ + scaled(real_ns - base_real_);
  if (limited() && t > limit_) {
    // Held at the limit: carry on from here once the program waits again.
    origin_ = std::max(origin_, limit_);
    base_real_ = real_ns;
    return origin_;
  }
  return t;
}

// From real_ns on, program time continues from what it shows now.
void ProgramClock::rebase(long long real_ns) {
  origin_ = now(real_ns);
  base_real_ = real_ns;
}

void ProgramClock::resume_at(long long program_ns, long long real_ns) {
  origin_ = program_ns;
  base_real_ = real_ns;
  paused_ = false;
  limit_ = program_ns + kLeadNs;
}

void ProgramClock::set_paused(bool paused, long long real_ns) {
  if (paused == paused_) return;
  if (paused) {
    rebase(real_ns);
    paused_ = true;
  } else {
    paused_ = false;
    base_real_ = real_ns;
  }
}

void ProgramClock::set_speed(int exponent, long long real_ns) {
  exponent = std::clamp(exponent, kSlowest, kFastest);
  if (exponent == exponent_) return;
  if (!paused_) rebase(real_ns);
  bool was_limited = limited();
  exponent_ = exponent;
  // Faster from here: the program may compute one refresh ahead, and reach
  // the target of a wait it is in (waiting_for keeps the limit at any speed).
  if (limited() && !was_limited) limit_ = std::max(limit_, origin_ + kLeadNs);
}

void ProgramClock::waiting_for(long long target) { limit_ = std::max(limit_, target); }

void ProgramClock::waited(long long target) { limit_ = std::max(limit_, target + kLeadNs); }

void ProgramClock::frame_without_wait(long long real_ns) { limit_ = std::max(limit_, now(real_ns) + kLeadNs + 1); }

long long ProgramClock::real_ns_until(long long target, long long real_ns) {
  if (paused_) return -1;
  long long left = target - now(real_ns);
  if (left <= 0) return 0;
  // Round up, so that sleeping this long reaches the target.
  return exponent_ >= 0 ? ((left - 1) >> exponent_) + 1 : left << -exponent_;
}

void RateMeter::restart(long long real_ns, long long program_ns, long poll) { sample_ = {real_ns, program_ns, poll}; }

void RateMeter::take(long long real_ns, long long program_ns, long poll) {
  long long span = real_ns - sample_.real;
  reached_ = static_cast<double>(program_ns - sample_.program) / static_cast<double>(span);
  fps_ = static_cast<double>(poll - sample_.poll) * 1e9 / static_cast<double>(span);
  sample_ = {real_ns, program_ns, poll};
}

}  // namespace host

#include "host/window/pacing.h"

#include <chrono>
#include <thread>

namespace flyover {

int64_t SteadyClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::sleep_until(int64_t t) {
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

void Pacer::wait_for_tick() {
  const int64_t now = clock_.now();
  if (!started_) {
    started_ = true;
    anchor_ = now;
    next_ = 1;
    return;
  }
  const int64_t due = tick_time(next_);
  if (now < due) {
    clock_.sleep_until(due);
  } else if (now - due >= tick_time(next_ + 1) - due) {
    // A period or more behind: start a fresh grid at this frame.
    anchor_ = now;
    next_ = 1;
    return;
  }
  ++next_;
  // Keep the products small: every kTicksPerKilosecond ticks the grid
  // returns to a whole number of nanoseconds.
  if (next_ >= kTicksPerKilosecond) {
    anchor_ += kKilosecond;
    next_ -= kTicksPerKilosecond;
  }
}

}  // namespace flyover

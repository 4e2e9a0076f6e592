/*
 * Reads and waits on the monotonic clock, and paces frames by the grid's due times.
 */
#include "host/live/pacing.h"

#include <chrono>
#include <thread>

namespace flyover {

int64_t SteadyClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyClock::sleep_until(int64_t t) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

void Pacer::wait_for_tick() {
  grid_.catch_up(clock_.now());
  if (grid_.take()) return;
  const int64_t due = grid_.next_due();
  clock_.sleep_until(due);
  // The due time is passed, not the real wake-up time, so oversleeping does not shift the grid.
  grid_.catch_up(due);
  grid_.take();
}

}  // namespace flyover

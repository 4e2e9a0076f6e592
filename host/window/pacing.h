// The pass schedule of the window: one pass per tick of the 320 x 200 mode's
// refresh, 70.086 Hz.
//
// The ticks lie on a fixed grid counted from the first one, so sleeping a
// little too long never makes the schedule drift. A frame that is ready
// after its tick is shown at once; if it is a whole period or more late (the
// machine stalled, the process was stopped), the grid starts again from now
// instead of running the missed ticks in a burst.
#pragma once
#include <cstdint>

namespace flyover {

// Monotonic time in nanoseconds, and a way to wait for it. Injected so that
// the schedule can be tested against a simulated clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now() = 0;
  virtual void sleep_until(int64_t t) = 0;
};

// The system's steady clock; sleeps with the operating system.
class SteadyClock final : public Clock {
 public:
  int64_t now() override;
  void sleep_until(int64_t t) override;
};

class Pacer {
 public:
  // The grid: kTicksPerKilosecond ticks every 1000 s, i.e. 70.086 Hz.
  static constexpr int64_t kTicksPerKilosecond = 70086;
  static constexpr int64_t kKilosecond = 1'000'000'000'000;  // in ns

  explicit Pacer(Clock& clock) : clock_(clock) {}

  // Returns when the next frame is due; the first call returns at once.
  void wait_for_tick();

 private:
  int64_t tick_time(int64_t k) const { return anchor_ + k * kKilosecond / kTicksPerKilosecond; }

  Clock& clock_;
  bool started_ = false;
  int64_t anchor_ = 0;  // time of tick 0
  int64_t next_ = 0;    // index of the next tick
};

}  // namespace flyover

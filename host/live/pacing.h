// The pass schedule of the window: it sleeps until each pass of the shared
// 70.086 Hz grid falls due, so sleeping a little too long never makes it
// drift. A frame that is ready after its tick is shown at once; if it is a
// whole period or more late (the machine stalled, the process was stopped),
// the grid starts again from now instead of running the missed ticks.
#pragma once
#include <cstdint>

#include "host/run/pass_grid.h"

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
  explicit Pacer(Clock& clock) : clock_(clock) {}

  // Returns when the next frame is due; the first call returns at once.
  void wait_for_tick();

 private:
  Clock& clock_;
  PassGrid grid_{1};  // one pass per wake-up: a second one owed is a stall
};

}  // namespace flyover

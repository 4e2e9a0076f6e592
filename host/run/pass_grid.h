// The pass schedule both interactive hosts keep: one pass per refresh of the
// 320 x 200 mode, 70.086 Hz, on a fixed grid counted from its first pass, so
// that rounding and late wake-ups never make it drift.
//
// The hosts drive it differently: the window sleeps until each pass is due
// and runs one per wake-up; the page counts the passes due at each animation
// frame and may run several. What they share is the grid and the restart:
// once more passes are owed than the driver may run to catch up, the machine
// has stalled, and the grid starts again from now with one pass owed instead
// of running the missed ones in a burst.
#pragma once
#include <cstdint>

namespace flyover {

// kPassesPerKilosecond passes every 1000 s: 70.086 Hz in whole numbers.
constexpr int64_t kPassesPerKilosecond = 70086;
constexpr int64_t kKilosecondNs = 1'000'000'000'000;
constexpr double kPassHz = static_cast<double>(kPassesPerKilosecond) / 1000.0;

class PassGrid {
 public:
  // `max_owed`: the most passes that may be due and not yet run; one more
  // and the grid restarts.
  explicit PassGrid(int64_t max_owed) : max_owed_(max_owed) {}

  // Brings the grid to `now` (nanoseconds on a monotonic clock). The first
  // call puts pass 0 at `now`.
  void catch_up(int64_t now);
  // True, and one pass fewer owed, when a pass may run.
  bool take();

  int64_t owed() const { return come_ - taken_; }
  // When the first pass still to come falls due.
  int64_t next_due() const { return origin_ + offset(come_); }
  uint64_t restarts() const { return restarts_; }

 private:
  // Pass k falls due k / 70.086 s after pass 0, rounded down to the ns.
  static int64_t offset(int64_t k) { return k * kKilosecondNs / kPassesPerKilosecond; }

  int64_t max_owed_;
  bool started_ = false;
  int64_t origin_ = 0;  // time of pass 0
  int64_t come_ = 0;    // passes due by the latest catch_up
  int64_t taken_ = 0;   // passes run
  uint64_t restarts_ = 0;
};

}  // namespace flyover

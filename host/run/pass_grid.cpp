#include "host/run/pass_grid.h"

#include <algorithm>

namespace flyover {

void PassGrid::catch_up(int64_t now) {
  if (!started_) {
    started_ = true;
    origin_ = now;
  }
  if (now >= origin_) {
    // The passes due by `now` are those k with offset(k) <= now - origin_,
    // that is ceil((now - origin_ + 1) * P / 1000 s); split by kiloseconds
    // so that the product stays small.
    const int64_t m = now - origin_ + 1;
    const int64_t q = m / kKilosecondNs, r = m % kKilosecondNs;
    const int64_t come =
        q * kPassesPerKilosecond + (r * kPassesPerKilosecond + kKilosecondNs - 1) / kKilosecondNs;
    come_ = std::max(come_, come);
  }
  if (owed() > max_owed_) {
    origin_ = now;
    come_ = 1;
    taken_ = 0;
    ++restarts_;
  }
}

bool PassGrid::take() {
  if (owed() == 0) return false;
  ++taken_;
  // Every kPassesPerKilosecond passes the grid is back on a whole number of
  // nanoseconds: move the origin there, and the counts stay small.
  if (taken_ >= kPassesPerKilosecond) {
    origin_ += kKilosecondNs;
    come_ -= kPassesPerKilosecond;
    taken_ -= kPassesPerKilosecond;
  }
  return true;
}

}  // namespace flyover

// The pass grid driven by animation frames, as the page drives it; the
// window's sleeping driver has its own tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/run/pass_grid.h"
#include "host/web/web_host.h"

namespace flyover {
namespace {

// Runs the grid as the page does, on animation frames at `hz` (plus `jitter`
// ms alternately added and taken off) for `seconds`, taking every pass due.
struct Flight {
  uint64_t passes = 0;
  int most_in_a_frame = 0;
};
Flight fly(PassGrid& pacer, double& now, double hz, double seconds, double jitter = 0) {
  Flight f;
  const double step = 1000.0 / hz;
  const double end = now + seconds * 1000.0;
  for (int i = 0; now < end; ++i) {
    now += step + ((i % 2) ? jitter : -jitter);
    pacer.catch_up(web::frame_time_ns(now));
    int n = 0;
    while (pacer.take()) ++n;
    f.passes += static_cast<uint64_t>(n);
    f.most_in_a_frame = std::max(f.most_in_a_frame, n);
  }
  return f;
}

TEST(PassGrid, SeventyPassesASecondOnAnyFrameRate) {
  struct Case {
    double hz, jitter;
    int most;  // passes a frame may need to keep up
  };
  const Case cases[] = {{60, 0, 2}, {144, 0, 1}, {75, 0, 1}, {30, 0, 3}, {60, 5, 2}};
  for (const Case& c : cases) {
    PassGrid pacer{web::kMaxPassesOwed};
    double now = 12345.678;  // animation-frame clocks start anywhere
    const Flight f = fly(pacer, now, c.hz, 600, c.jitter);
    // 600 s at 70.086 Hz: 42051.6 passes; the schedule never drifts.
    EXPECT_NEAR(static_cast<double>(f.passes), 600 * kPassHz, 2.0) << c.hz << " Hz";
    EXPECT_LE(f.most_in_a_frame, c.most) << c.hz << " Hz";
    EXPECT_EQ(pacer.restarts(), 0u) << c.hz << " Hz";
  }
}

TEST(PassGrid, NoBurstAfterAStall) {
  PassGrid pacer{web::kMaxPassesOwed};
  double now = 0;
  EXPECT_FALSE(pacer.take());  // nothing before the first frame
  fly(pacer, now, 60, 10);
  now += 2000;  // a hidden tab: no frames for two seconds
  pacer.catch_up(web::frame_time_ns(now));
  int n = 0;
  while (pacer.take()) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pacer.restarts(), 1u);
  // From there the schedule runs on as before.
  const Flight after = fly(pacer, now, 60, 100);
  EXPECT_NEAR(static_cast<double>(after.passes), 100 * kPassHz, 2.0);
  EXPECT_LE(after.most_in_a_frame, 2);
}

TEST(PassGrid, AMachineThatFallsBehindIsNeverOwedMoreThanALittle) {
  // Only one pass runs per 30 Hz frame: the passes owed stay bounded, so a
  // machine that speeds up again does not race through a backlog.
  PassGrid pacer{web::kMaxPassesOwed};
  double now = 0;
  int64_t most_due = 0;
  for (int i = 0; i < 3000; ++i) {
    now += 1000.0 / 30;
    pacer.catch_up(web::frame_time_ns(now));
    most_due = std::max<int64_t>(most_due, pacer.owed());
    pacer.take();
  }
  EXPECT_LE(most_due, web::kMaxPassesOwed);
  EXPECT_GT(pacer.restarts(), 0u);
}

}  // namespace
}  // namespace flyover

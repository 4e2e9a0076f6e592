#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/live/pacing.h"

namespace flyover {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kPeriod = kSecond * 1000 / 70086;  // 14268185 ns, rounded down

// Simulated time: each sleep wakes a little late, as a real one does.
class FakeClock final : public Clock {
 public:
  int64_t t = 5 * kSecond;
  int64_t oversleep = 80'000;
  int now_calls = 0, sleeps = 0;
  int64_t now() override {
    ++now_calls;
    return t;
  }
  void sleep_until(int64_t until) override {
    ++sleeps;
    EXPECT_GT(until, t) << "a sleep into the past is a spin";
    t = std::max(t, until) + oversleep;
  }
};

// Runs passes of varying cost; returns when each frame was shown.
std::vector<int64_t> run(FakeClock& clock, Pacer& pacer, int64_t until, int64_t stall_at = -1,
                         int64_t stall = 0) {
  std::vector<int64_t> shown;
  for (int i = 0; clock.t < until; ++i) {
    pacer.wait_for_tick();
    shown.push_back(clock.t);
    clock.t += 300'000 + (i * 7919 % 13) * 200'000;  // 0.3 to 2.7 ms of work
    if (shown.size() == static_cast<size_t>(stall_at)) clock.t += stall;
  }
  return shown;
}

TEST(Pacing, SeventyPassesASecondWithoutDrift) {
  FakeClock clock;
  Pacer pacer(clock);
  const int64_t start = clock.t;
  const int64_t hours = 3600 * kSecond;
  const std::vector<int64_t> shown = run(clock, pacer, start + hours);

  // Every whole second holds 70 or 71 passes; an hour holds 70.086 x 3600.
  std::vector<int> per_second(3600, 0);
  for (int64_t t : shown) {
    if (t - start < hours) ++per_second[(t - start) / kSecond];
  }
  for (int s = 0; s < 3600; ++s) ASSERT_TRUE(per_second[s] == 70 || per_second[s] == 71) << s;
  const auto in_hour =
      std::count_if(shown.begin(), shown.end(), [&](int64_t t) { return t - start < hours; });
  EXPECT_NEAR(static_cast<double>(in_hour), 70.086 * 3600, 1.0);

  // Oversleeping never accumulates: frame k is shown at its tick plus the
  // one oversleep, to the nanosecond of the 70086-per-1000-s grid.
  for (size_t k = 1; k < shown.size(); ++k) {
    const int64_t tick = start + static_cast<int64_t>(k) * 1'000'000'000'000 / 70086;
    ASSERT_EQ(shown[k], tick + clock.oversleep) << k;
  }
  // It slept for every frame but the first and asked the time once a frame.
  EXPECT_EQ(clock.sleeps, static_cast<int>(shown.size()) - 1);
  EXPECT_EQ(clock.now_calls, static_cast<int>(shown.size()));
}

TEST(Pacing, NoBurstAfterAStall) {
  FakeClock clock;
  Pacer pacer(clock);
  const int64_t start = clock.t;
  const std::vector<int64_t> shown = run(clock, pacer, start + 10 * kSecond, 200, kSecond / 2);

  // The frame after the stall goes out at once; from there on the frames
  // are a period apart again, and the stalled time is not made up.
  const size_t after = 200;
  EXPECT_GT(shown[after] - shown[after - 1], kSecond / 2);
  for (size_t k = after + 1; k < shown.size(); ++k) {
    ASSERT_GE(shown[k] - shown[k - 1], kPeriod) << k;
    ASSERT_LE(shown[k] - shown[k - 1], kPeriod + 1 + clock.oversleep) << k;
  }
  const int64_t second_start = shown[after];
  const auto next_second = std::count_if(shown.begin(), shown.end(), [&](int64_t t) {
    return t >= second_start && t < second_start + kSecond;
  });
  EXPECT_TRUE(next_second == 70 || next_second == 71) << next_second;
}

TEST(Pacing, ALateFrameGoesOutAtOnceAndTheGridHolds) {
  FakeClock clock;
  clock.oversleep = 0;
  Pacer pacer(clock);
  const int64_t start = clock.t;
  pacer.wait_for_tick();  // tick 0
  pacer.wait_for_tick();  // tick 1
  EXPECT_EQ(clock.t, start + kPeriod);
  clock.t += kPeriod + 5'000'000;  // tick 2 missed by 5 ms
  const int64_t late = clock.t;
  pacer.wait_for_tick();
  EXPECT_EQ(clock.t, late);
  pacer.wait_for_tick();  // back on the grid at tick 3
  EXPECT_EQ(clock.t, start + 3 * 1'000'000'000'000 / 70086);
}

}  // namespace
}  // namespace flyover

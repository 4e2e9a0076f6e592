#include <gtest/gtest.h>

#include <limits>

#include "flight/flight.h"
#include "host/run/scripted_run.h"
#include "render/render.h"
#include "tests/support.h"

using namespace flyover;

namespace {

class Flight : public ::testing::Test {
 protected:
  void SetUp() override { test::start_program(); }
  void TearDown() override { shut_down(); }
  // Puts the loop under manual steering with exactly `code` held.
  static void hold(uint8_t code) { test::press(code); }
};

TEST_F(Flight, FirstFrameAtTheStartAndTheFirstMoveAtSpeedFour) {
  EXPECT_EQ(flight.x, 128.0f);
  EXPECT_EQ(flight.s, 4.0f);
  frame_pass();
  EXPECT_EQ(flight.x, 132.0f);
  EXPECT_EQ(flight.y, 128.0f);
  EXPECT_EQ(flight.s, 0.2f);  // the first pass's speed rules already replace 4
}

TEST_F(Flight, HoldingRightStepsTheTurnRateByTheDouble002) {
  hold(kScanRight);
  // Each step adds the double 0.02 and rounds the sum to single precision;
  // the fifth passes the bound (pi / 32) and the rate stops there. Steps of
  // the single 0.02f would end one unit lower, at 0.09999999403953552.
  const double want[] = {0.019999999552965164, 0.03999999910593033, 0.05999999865889549,
                         0.07999999821186066,  0.10000000149011612, 0.10000000149011612};
  for (int i = 0; i < 6; ++i) {
    frame_pass();
    EXPECT_EQ(static_cast<double>(flight.as), want[i]) << "pass " << i + 1;
  }
}

TEST_F(Flight, LeftAndRightTogetherStepBothWaysWithoutDecay) {
  flight.as = 0.05f;
  hold(kScanLeft);
  hold(kScanRight);
  frame_pass();
  EXPECT_EQ(flight.as, 0.05f);  // a decay would have left 0.04f
}

TEST_F(Flight, SpeedRulesBackwardWinsAndRunDoubles) {
  const struct {
    uint8_t keys[3];
    float want;
  } cases[] = {
      {{kScanUp, 0, 0}, 0.2f},          {{kScanDown, 0, 0}, -0.2f},
      {{kScanUp, kScanDown, 0}, -0.2f}, {{kScanUp, kScanDown, kScanZ}, -0.4f},
      {{kScanUp, kScanZ, 0}, 0.4f},
  };
  for (const auto& c : cases) {
    keyhook(1);  // clears the table between cases
    for (uint8_t k : c.keys)
      if (k) hold(k);
    frame_pass();
    EXPECT_EQ(flight.s, c.want);
  }
}

TEST_F(Flight, ZAloneGrowsTheSpeedByFourThirdsAndReleasedKeysDecay) {
  // From 4: divided by 1.5 for no Up or Down, doubled for Z, each step
  // rounded to single precision.
  hold(kScanZ);
  const float growing[] = {5.33333349f, 7.11111116f, 9.48148155f, 12.6419754f};
  for (float want : growing) {
    frame_pass();
    EXPECT_EQ(flight.s, want);
  }
  for (int i = 4; i < 21; ++i) frame_pass();
  EXPECT_EQ(flight.s, 1681.79639f);
  // Nothing held: the speed divides by 1.5 and the turn rate by 1.25.
  test::release(kScanZ);
  flight.as = 0.08f;
  const struct {
    float s, as;
  } decaying[] = {{1121.19763f, 0.0639999956f},
                  {747.465088f, 0.051199995f},
                  {498.310059f, 0.0409599952f},
                  {332.206696f, 0.0327679962f},
                  {221.47113f, 0.0262143966f}};
  for (const auto& want : decaying) {
    frame_pass();
    EXPECT_EQ(flight.s, want.s);
    EXPECT_EQ(flight.as, want.as);
  }
}

TEST(FloatToInteger, TruncatesTowardZeroAndKeepsTheLow32Bits) {
  const struct {
    double v;
    int32_t want;
  } cases[] = {
      {-1.5, -1},
      {101.86, 101},
      {-0.5, 0},
      {2147483648.0, INT32_MIN},  // 2^31 wraps
      {4294967296.0 + 5.75, 5},   // 2^32 + 5
      {-4294967296.0 - 3.0, -3},
      {9223372036854775808.0, 0},   // 2^63: out of range
      {-9223372036854775808.0, 0},  // -2^63 itself: low bits 0
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {128.0 * 65535.0, 8388480},
  };
  for (const auto& c : cases) EXPECT_EQ(ftol(c.v), c.want) << c.v;
}

// Runs the program under a key script, recording each pass's state.
struct Recorded {
  std::vector<FlightState> state;  // index p: after pass p
  std::vector<uint32_t> rng;
  uint64_t completed;
};

Recorded record(const std::vector<KeyEvent>& events, uint64_t frames) {
  KeyScript script{events};
  Recorded r;
  ScriptedRun run;
  run.script = &script;
  run.frames = frames;
  run.on_pass = [&](uint64_t) {
    r.state.push_back(flight);
    r.rng.push_back(rand_state);
  };
  r.completed = run.run();
  return r;
}

TEST(FrameLoop, AKeyEventHandsTheSteeringToTheKeysFor127Passes) {
  const uint64_t k = 40;
  // An acknowledge byte: an event that holds no key down.
  const Recorded r = record({{k, 0xFA}}, 200);
  ASSERT_EQ(r.completed, 200u);
  EXPECT_EQ(r.state[k - 1].autom, 0);
  EXPECT_EQ(r.state[k].autom, 127);
  EXPECT_EQ(r.state[k + 126].autom, 1);
  EXPECT_EQ(r.state[k + 127].autom, 0);
  // Under the keys the autopilot draws nothing; it draws again on k + 127.
  EXPECT_NE(r.rng[k - 1], r.rng[k - 2]);
  for (uint64_t p = k; p <= k + 126; ++p) EXPECT_EQ(r.rng[p], r.rng[k - 1]) << p;
  EXPECT_NE(r.rng[k + 127], r.rng[k + 126]);
  // No key held: every command off, the speed decays.
  EXPECT_EQ(r.state[k].moving_fd, 0);
  EXPECT_LT(r.state[k + 10].s, r.state[k].s);
}

TEST(FrameLoop, EscEndsTheLoopBeforeTheNextFrame) {
  // Esc already down at the first test: no frame at all.
  Recorded r = record({{1, kScanEsc}}, 50);
  EXPECT_EQ(r.completed, 0u);
  for (uint8_t b : display_memory) ASSERT_EQ(b, 0);
  EXPECT_EQ(video_mode(), 0x03);
  EXPECT_FALSE(keyhook_installed());
  // Pressed before pass 10's test: passes 1 to 9 only.
  r = record({{10, kScanEsc}}, 50);
  EXPECT_EQ(r.completed, 9u);
  // Pressed and released before the same test: the loop never sees it down.
  r = record({{10, kScanEsc}, {10, kScanEsc | 0x80}}, 50);
  EXPECT_EQ(r.completed, 50u);
}

TEST(ScriptedRun, StopEndsTheRunAfterThatPassAndNotTheNext) {
  ScriptedRun run;
  run.frames = 50;
  uint64_t last = 0;
  uint64_t stop_at = 7;
  run.on_pass = [&](uint64_t pass) {
    last = pass;
    if (pass == stop_at) run.stop();
  };
  EXPECT_EQ(run.run(), 7u);
  EXPECT_EQ(last, 7u);
  // A run after a stopped one starts afresh and goes to its end.
  stop_at = 0;
  EXPECT_EQ(run.run(), 0u);
  stop_at = 99;
  EXPECT_EQ(run.run(), 50u);
  EXPECT_EQ(last, 50u);
}

}  // namespace

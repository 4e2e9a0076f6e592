// Flights the model drives itself into and that no one flies on purpose:
// infinite speed, a heading grown past a million radians, the map position
// wrapping on 32 bits, a camera on cell corners. Every frame must still be
// complete and the run must go on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/run/key_script.h"
#include "host/run/scripted_run.h"
#include "host/run/trace.h"
#include "render/render.h"
#include "tests/pass_audit.h"
#include "tests/reference.h"

namespace {

using namespace flyover;

audit::StartState& start() {
  static audit::StartState s;
  return s;
}

class ExtremeFlight : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start().capture(); }
  void SetUp() override { start().restore(); }

  // Flies n passes, `keys` delivering the bytes of each pass first and
  // `check` looking at the frame after it; stops at the first fault.
  ::testing::AssertionResult fly(uint64_t n, const std::function<void(uint64_t)>& keys,
                                 const std::function<std::string(uint64_t)>& check = {}) {
    for (uint64_t p = 1; p <= n; ++p) {
      if (keys) keys(p);
      std::string fault;
      if (!audit::audited_pass(audit_, fault))
        return ::testing::AssertionFailure() << "the loop ended at pass " << p << " " << fault;
      if (fault.empty() && check) fault = check(p);
      if (!fault.empty()) return ::testing::AssertionFailure() << "pass " << p << ": " << fault;
    }
    return ::testing::AssertionSuccess();
  }

  // Esc ends the run cleanly, before another frame.
  ::testing::AssertionResult end_with_esc() {
    raise_keyboard_interrupt(kScanEsc);
    std::string fault;
    if (audit::audited_pass(audit_, fault))
      return ::testing::AssertionFailure() << "a frame was drawn after Esc";
    if (!fault.empty()) return ::testing::AssertionFailure() << fault;
    return ::testing::AssertionSuccess();
  }

  static void hold(uint8_t scan) { raise_keyboard_interrupt(scan); }  // typematic repeat

  audit::PassAudit audit_{start()};
};

// The harness must be the program: a run restored from the saved start-up,
// driven the way the capture tool drives it, gives the same trace.
TEST_F(ExtremeFlight, RestoredStartFliesLikeAFreshProgram) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(load_key_script(std::string(FLYOVER_FIXTURES) + "/keys-basic.txt", script, error))
      << error;
  std::vector<std::string> want;
  ScriptedRun run;
  run.script = &script;
  run.frames = 1000;
  run.on_pass = [&](uint64_t p) {
    if (p > 0) want.push_back(pass_line(p));
  };
  run.run();
  ASSERT_GT(want.size(), 100u);

  start().restore();
  size_t next = 0;
  std::vector<std::string> got;
  std::string fault;
  for (uint64_t p = 1;; ++p) {
    while (next < script.events.size() && script.events[next].pass <= p)
      raise_keyboard_interrupt(script.events[next++].byte);
    if (!audit::audited_pass(audit_, fault)) break;
    ASSERT_EQ(fault, "") << "pass " << p;
    got.push_back(pass_line(p));
  }
  EXPECT_EQ(fault, "");
  EXPECT_EQ(got, want);
}

// Z alone multiplies the speed by 4/3 on every pass: it overflows to infinity
// within a few hundred passes, and then the position becomes infinite along
// the heading and NaN across it (0 times infinity). Both convert to map
// position 0, so the frames go on, the same frame each pass.
TEST_F(ExtremeFlight, ZAloneForTwentyThousandPasses) {
  uint64_t infinite_from = 0;
  ASSERT_TRUE(fly(
      20000, [](uint64_t) { hold(kScanZ); },
      [&](uint64_t p) {
        if (!infinite_from && std::isinf(flight.s)) infinite_from = p;
        return std::string();
      }));
  EXPECT_GT(infinite_from, 200u);
  EXPECT_LT(infinite_from, 400u);
  EXPECT_TRUE(std::isinf(flight.s) && flight.s > 0);
  EXPECT_TRUE(std::isinf(flight.x)) << flight.x;
  EXPECT_TRUE(std::isnan(flight.y)) << flight.y;

  // The last frame is the one drawn at map position (0, 0).
  std::vector<uint8_t> shown(display_memory, display_memory + kScreenBytes);
  View(0, 0, flight.a);
  EXPECT_EQ(0, std::memcmp(shown.data(), display_memory, kScreenBytes));

  // Steering again gives a finite speed, though the position stays lost.
  ASSERT_TRUE(fly(50, [](uint64_t p) {
    if (p == 1) raise_keyboard_interrupt(kScanZ | 0x80);
    hold(kScanUp);
  }));
  EXPECT_FLOAT_EQ(flight.s, 0.2f);
  EXPECT_FALSE(std::isfinite(flight.x));
  EXPECT_TRUE(end_with_esc());
}

// Turning at the largest rate adds about 0.1 rad a pass, so a heading past a
// million radians takes ten million passes; the flight starts near there.
TEST_F(ExtremeFlight, TurningPastAMillionRadians) {
  flight.a = 999800.0f;
  std::set<int> scrolls;
  float last = flight.a;
  ASSERT_TRUE(fly(
      3000, [](uint64_t) { hold(kScanRight); },
      [&](uint64_t) {
        if (flight.a < last) return std::string("the heading went back");
        last = flight.a;
        scrolls.insert(ref::scroll_units(flight.a));
        return std::string();
      }));
  EXPECT_GT(flight.a, 1.0e6f);
  EXPECT_EQ(scrolls.size(), 160u) << "the backdrop did not scroll through all its positions";
  EXPECT_TRUE(end_with_esc());
}

// Headings a turn can no longer move (past 2^21 a step of 0.1 rounds away)
// and headings whose scroll leaves 32 bits or the 64-bit conversion. The
// expected scrolls are worked out by hand: xo = heading * 320/pi truncated
// to 64 bits, low 32 kept, then (xo + 65536) mod 160 on 32 bits.
TEST_F(ExtremeFlight, HeadingsBeyondWhatTurningReaches) {
  struct Case {
    float heading;
    int scroll;
  };
  const Case cases[] = {
      {2097152.0f, 4},    // 2^21: 0.1 is less than half a step of the heading
      {2.2e7f, 158},      // xo past 2^31 wraps to -2054065698
      {-2.2e7f, 34},      // and the other way to 2054065698
      {21082500.0f, 56},  // xo + 65536 itself wraps on 32 bits
      {1e17f, 96},        // outside 64 bits: converts to 0
      {-1e17f, 96},      {std::numeric_limits<float>::max(), 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    start().restore();
    flight.a = c.heading;
    EXPECT_EQ(ref::scroll_units(c.heading), c.scroll);
    ASSERT_TRUE(fly(40, [](uint64_t) { hold(kScanRight); }));
    EXPECT_EQ(flight.a, c.heading) << "a turn step moved a heading this large";
  }
}

// The map position is x * 65535 truncated to 64 bits, low 32 kept: past
// x = 32768.5 it wraps from +2^31 to -2^31. 2^32 is a whole number of world
// widths (256 cells of 2^16), so the frame must be the one drawn a world
// width closer to 0, where the slice ends do not wrap. (Closer to 0, not
// across it: the slice ends truncate toward zero, so their sign matters.)
int32_t inward(int32_t p) { return p > 0 ? p - (256 << 16) : p + (256 << 16); }

TEST_F(ExtremeFlight, AcrossThe32BitWrapOfTheMapPosition) {
  flight.x = 32767.0f;
  flight.y = -32767.0f;
  flight.a = static_cast<float>(-std::numbers::pi / 4);  // x grows, y falls
  flight.s = 0.2f;  // about ten passes to the wrap on each axis
  bool x_high = false, x_wrapped = false, y_low = false, y_wrapped = false;
  int32_t px = 0, py = 0;
  float heading = 0;
  std::vector<uint8_t> shown(kScreenBytes);
  ASSERT_TRUE(fly(
      40,
      [&](uint64_t) {
        hold(kScanUp);
        px = ref::map_position(flight.x);
        py = ref::map_position(flight.y);
        heading = flight.a;
      },
      [&](uint64_t) {
        x_high |= px > 0x7FF00000;
        x_wrapped |= x_high && px < -0x7FF00000;
        y_low |= py < -0x7FF00000;
        y_wrapped |= y_low && py > 0x7FF00000;
        std::memcpy(shown.data(), display_memory, kScreenBytes);
        View(inward(px), inward(py), heading);
        if (std::memcmp(shown.data(), display_memory, kScreenBytes))
          return "frame at (" + std::to_string(px) + ", " + std::to_string(py) +
                 ") differs from the one a world width in";
        return std::string();
      }));
  EXPECT_TRUE(x_wrapped && y_wrapped) << "the flight did not cross the wrap on both axes";
  EXPECT_TRUE(end_with_esc());
}

// On a corner both weights are 0 and the next cell along each axis, with its
// wrap from 255 to 0, is read with weight 0.
TEST_F(ExtremeFlight, CameraExactlyOnCellCorners) {
  const int32_t corners[][2] = {{0, 0},
                                {255 << 16, 255 << 16},
                                {-65536, -65536},
                                {0x7FFF0000, 0x7FFF0000},
                                {std::numeric_limits<int32_t>::min(), 0x00FF0000},
                                {128 << 16, 127 << 16}};
  constexpr double pi = std::numbers::pi;
  const float headings[] = {0.0f, static_cast<float>(pi / 2), static_cast<float>(pi),
                            static_cast<float>(-pi / 4), 1.0e6f};
  for (const auto& k : corners)
    for (float a : headings) {
      audit_.before();
      View(k[0], k[1], a);
      const std::string fault = audit_.after(a);
      EXPECT_EQ(fault, "") << "corner (" << k[0] << ", " << k[1] << "), heading " << a;
    }
  // And a flight that stays on one: stopped at map position (0, 0), turning
  // on the spot through several full turns.
  flight.x = flight.y = 0.0f;
  flight.s = 0.0f;
  ASSERT_TRUE(fly(
      300, [](uint64_t) { hold(kScanLeft); },
      [](uint64_t) {
        if (ref::map_position(flight.x) != 0 || ref::map_position(flight.y) != 0)
          return std::string("the camera left the corner");
        return std::string();
      }));
  EXPECT_LT(flight.a, -20.0f);
  EXPECT_TRUE(end_with_esc());
}

}  // namespace

// The page host's browser-free parts: key table, key delivery order, pass
// schedule and picture placement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "web/web_host.h"

namespace flyover::web {
namespace {

using Bytes = std::vector<uint8_t>;
Bytes v(const KeyBytes& k) { return Bytes(k.begin(), k.end()); }

TEST(WebKeys, TableGivesSetOneBytesByPhysicalKey) {
  struct Case {
    const char* code;
    Bytes press, release;
  };
  const Case cases[] = {
      {"Escape", {0x01}, {0x81}},
      {"KeyZ", {0x2C}, {0xAC}},
      {"KeyA", {0x1E}, {0x9E}},
      {"KeyQ", {0x10}, {0x90}},
      {"Space", {0x39}, {0xB9}},
      {"F12", {0x58}, {0xD8}},
      // Keypad arrows, and the separate arrows with E0h before the same codes.
      {"Numpad8", {0x48}, {0xC8}},
      {"Numpad4", {0x4B}, {0xCB}},
      {"Numpad6", {0x4D}, {0xCD}},
      {"Numpad2", {0x50}, {0xD0}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"ArrowLeft", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"ArrowRight", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"ArrowDown", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"ControlRight", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // No set-1 code: nothing at all.
      {"F13", {}, {}},
      {"MediaPlayPause", {}, {}},
      {"keyz", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v(press_bytes(c.code)), c.press) << c.code;
    EXPECT_EQ(v(release_bytes(c.code)), c.release) << c.code;
  }
}

// Runs the pacer on frames at `hz` (plus `jitter` ms alternately added and
// taken off) for `seconds`, taking every pass as it falls due.
struct Flight {
  uint64_t passes = 0;
  int most_in_a_frame = 0;
};
Flight fly(Pacer& pacer, double& now, double hz, double seconds, double jitter = 0) {
  Flight f;
  const double step = 1000.0 / hz;
  const double end = now + seconds * 1000.0;
  for (int i = 0; now < end; ++i) {
    now += step + ((i % 2) ? jitter : -jitter);
    pacer.frame(now);
    int n = 0;
    while (pacer.take()) ++n;
    f.passes += static_cast<uint64_t>(n);
    f.most_in_a_frame = std::max(f.most_in_a_frame, n);
  }
  return f;
}

TEST(WebPacer, SeventyPassesASecondOnAnyFrameRate) {
  struct Case {
    double hz, jitter;
    int most;  // passes a frame may need to keep up
  };
  const Case cases[] = {{60, 0, 2}, {144, 0, 1}, {75, 0, 1}, {30, 0, 3}, {60, 5, 2}};
  for (const Case& c : cases) {
    Pacer pacer;
    double now = 12345.678;  // animation-frame clocks start anywhere
    const Flight f = fly(pacer, now, c.hz, 600, c.jitter);
    // 600 s at 70.086 Hz: 42051.6 passes; the schedule never drifts.
    EXPECT_NEAR(static_cast<double>(f.passes), 600 * kPassHz, 2.0) << c.hz << " Hz";
    EXPECT_LE(f.most_in_a_frame, c.most) << c.hz << " Hz";
    EXPECT_EQ(pacer.restarts(), 0u) << c.hz << " Hz";
  }
}

TEST(WebPacer, NoBurstAfterAStall) {
  Pacer pacer;
  double now = 0;
  EXPECT_FALSE(pacer.take());  // nothing before the first frame
  fly(pacer, now, 60, 10);
  now += 2000;  // a hidden tab: no frames for two seconds
  pacer.frame(now);
  int n = 0;
  while (pacer.take()) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pacer.restarts(), 1u);
  // From there the schedule runs on as before.
  const Flight after = fly(pacer, now, 60, 100);
  EXPECT_NEAR(static_cast<double>(after.passes), 100 * kPassHz, 2.0);
  EXPECT_LE(after.most_in_a_frame, 2);
}

TEST(WebPacer, AMachineThatFallsBehindIsNeverOwedMoreThanALittle) {
  // Only one pass runs per 30 Hz frame: the passes owed stay bounded, so a
  // machine that speeds up again does not race through a backlog.
  Pacer pacer;
  double now = 0;
  int most_due = 0;
  for (int i = 0; i < 3000; ++i) {
    now += 1000.0 / 30;
    pacer.frame(now);
    most_due = std::max(most_due, pacer.due());
    pacer.take();
  }
  EXPECT_LE(most_due, Pacer::kMaxDue);
  EXPECT_GT(pacer.restarts(), 0u);
}

}  // namespace
}  // namespace flyover::web

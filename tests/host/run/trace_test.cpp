// The pass line is written out by hand; printf's format is what the traces
// were first made with, so the two must agree on every field's extremes.
#include "host/run/trace.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "flight/flight.h"
#include "terrain/terrain.h"

namespace {

using flyover::flight;
using flyover::FlightState;

// Reads the same globals as pass_line does, so both must be called with the state unchanged
// between them. Nine significant digits are enough to tell any two different floats apart.
std::string by_printf(uint64_t pass, uint32_t crc) {
  const FlightState& f = flight;
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "pass=%" PRIu64 " crc=%08" PRIx32
                " x=%.9g y=%.9g a=%.9g as=%.9g s=%.9g fd=%d bk=%d lt=%d rt=%d run=%d"
                " turn=%d autom=%" PRId32 " rng=%08" PRIx32,
                pass, crc, static_cast<double>(f.x), static_cast<double>(f.y),
                static_cast<double>(f.a), static_cast<double>(f.as), static_cast<double>(f.s),
                f.moving_fd, f.moving_bk, f.turning_lt, f.turning_rt, f.running, f.turn_angle,
                f.autom, flyover::rand_state);
  return buf;
}

TEST(PassLine, AsPrintfWroteIt) {
  // The flight and the random state are globals of the whole program, so both are kept here and
  // put back for the tests that follow.
  const FlightState saved = flight;
  const uint32_t saved_rng = flyover::rand_state;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The extremes include negative zero, both infinities, NaN and the integer limits. Pass
  // 10000000000 does not fit 32 bits, and the checksum 00a1b2c3 shows whether leading zeros are
  // kept.
  const struct {
    uint64_t pass;
    uint32_t crc, rng;
    FlightState f;
  } cases[] = {
      {1, 0, 0, {0.0f, -0.0f, 1e-30f, 123456789.0f, 0.1f, 0, 0, 0, 0, 0, 0, 0}},
      {UINT64_MAX,
       0xffffffffu,
       0x0badf00du,
       {-kInf, kInf, -3.4e38f, 1.5f, 2048.0f, -1, 1, INT16_MIN, INT16_MAX, -7, -127, INT32_MIN}},
      {10000000000u,
       0x00a1b2c3u,
       0x80000000u,
       {128.5f, -255.75f, 1234567.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f, 1, 0, 1, 0, 1,
        99, INT32_MAX}},
  };
  for (const auto& c : cases) {
    flight = c.f;
    flyover::rand_state = c.rng;
    EXPECT_EQ(flyover::pass_line(c.pass, c.crc), by_printf(c.pass, c.crc));
  }
  // The checks above are EXPECTs, which do not leave the function, so a mismatch still reaches
  // this restore.
  flight = saved;
  flyover::rand_state = saved_rng;
}

}  // namespace

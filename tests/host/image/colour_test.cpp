/*
 * Checks the scaling of six-bit colour levels to eight bits, for all 64 levels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/image/colour.h"

namespace flyover {
namespace {

TEST(Colour, LevelsMapToTheNearest8BitStep) {
  EXPECT_EQ(level_to_8bit(0), 0);
  EXPECT_EQ(level_to_8bit(63), 255);
  for (int v = 0; v < 64; ++v) {
    // Level 32 is 129.52, so 130 is expected; truncating would give 129.
    EXPECT_EQ(level_to_8bit(static_cast<uint8_t>(v)), std::lround(v * 255.0 / 63)) << v;
  }
}

}  // namespace
}  // namespace flyover

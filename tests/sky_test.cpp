/*
 * Checks the backdrop page and the byte copies that bring it into the frame page. The Backdrop
 * tests only read what one computation left in back and Video, while the FramePages tests
 * overwrite the arrays they use with patterns. The expected scrolls follow one rule: each row
 * starts at column 2 * s, with s = (xo + 96) modulo 160, and wraps within itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sky/sky.h"
#include "terrain/terrain.h"

using namespace flyover;

namespace {

class Backdrop : public ::testing::Test {
 protected:
  // Runs once for the suite. The order counts: calc_back goes on with the random sequence from
  // where ComputeMap left it.
  static void SetUpTestSuite() {
    terrain_reset();
    sky_reset();
    ComputeMap();
    calc_back();
  }
};

TEST_F(Backdrop, FinishedPageRangeAndItsBrightestBytes) {
  int full = 0;
  for (int o = 0; o < kPageBytes; ++o) {
    ASSERT_GE(back[o], 193) << o;
    full += back[o] == 255;
  }
  EXPECT_EQ(full, 64);
}

TEST_F(Backdrop, LeavesTheStretchedFieldInTheFramePage) {
  // 16 x 2 blocks of equal values, from the left half's blurred dots.
  for (int r = 0; r < 200; r += 2)
    for (int c = 0; c < 320; ++c) {
      // c & ~15 is the block's first column: 37 gives 32.
      ASSERT_EQ(Video[r * 320 + c], Video[r * 320 + (c & ~15)]);
      ASSERT_EQ(Video[(r + 1) * 320 + c], Video[r * 320 + c]);
    }
}

TEST(FramePages, ScrollByPixelPairsWithinEachRow) {
  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>((o / 320) * 7 + o % 320);
  auto shows = [](int r, int c) { return Video[r * 320 + c]; };
  auto backdrop = [](int r, int c) { return back[r * 320 + c]; };

  back_to_page(0);  // s = 96: columns 192..319 first
  for (int r : {0, 1, 199}) {
    EXPECT_EQ(shows(r, 0), backdrop(r, 192));
    EXPECT_EQ(shows(r, 127), backdrop(r, 319));
    EXPECT_EQ(shows(r, 128), backdrop(r, 0));
    EXPECT_EQ(shows(r, 319), backdrop(r, 191));
  }
  // Each of these makes s zero, so the page is an unshifted copy: 64 + 96 = 160.
  for (int xo : {64, -96, 64 + 160 * 1000}) {
    back_to_page(xo);
    EXPECT_EQ(std::memcmp(Video, back, kPageBytes), 0) << xo;
  }
  back_to_page(65);
  EXPECT_EQ(shows(5, 0), backdrop(5, 2));
  EXPECT_EQ(shows(5, 317), backdrop(5, 319));
  EXPECT_EQ(shows(5, 318), backdrop(5, 0));
  EXPECT_EQ(shows(5, 319), backdrop(5, 1));

  uint8_t a[kPageBytes];
  back_to_page(1234);
  std::memcpy(a, Video, sizeof a);
  back_to_page(1234 + 160);
  EXPECT_EQ(std::memcmp(a, Video, sizeof a), 0);
  back_to_page(1235);  // one more unit: two pixels further left
  EXPECT_EQ(shows(3, 0), a[3 * 320 + 2]);
}

TEST(FramePages, AnyScrollFillsEveryByteFromItsOwnRow) {
  // Rows stay below 200, so a leftover 0xEE (238) cannot pass for one.
  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(o / 320);  // the row
  for (int32_t xo : {INT32_MIN, INT32_MIN + 1, -1000000000, -1, INT32_MAX, INT32_MAX - 31}) {
    std::memset(Video, 0xEE, kPageBytes);
    back_to_page(xo);
    for (int o = 0; o < kPageBytes; ++o) ASSERT_EQ(Video[o], o / 320) << xo;
  }
}

TEST(FramePages, MoveScreenCopiesWholeUnitsOnly) {
  // The byte past 64000 shows an overrun; the source is non-zero at each cases' end.
  uint8_t src[64001], dst[64001];
  for (int i = 0; i < 64001; ++i) src[i] = static_cast<uint8_t>(i * 13 + 1);
  const struct {
    uint16_t len;
    int copied;
  } cases[] = {{64000, 64000}, {2 * 100 + 1, 200}, {0, 0}, {1, 0}, {2, 2}};
  for (const auto& c : cases) {
    std::memset(dst, 0, sizeof dst);
    move_screen(src, dst, c.len);
    EXPECT_EQ(std::memcmp(src, dst, c.copied), 0) << c.len;
    EXPECT_EQ(dst[c.copied], 0) << c.len;
  }
}

TEST(FramePages, ClearPageZeroesThePageOnly) {
  std::memset(Video, 7, sizeof Video);
  clear_page();
  for (int o = 0; o < kPageBytes; ++o) ASSERT_EQ(Video[o], 0);
  EXPECT_EQ(Video[kPageBytes], 7);
}

}  // namespace

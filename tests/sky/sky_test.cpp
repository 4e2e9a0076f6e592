/*
 * Checks the backdrop pipeline one stage at a time (dots, blur, noise, lift) and then how the
 * result is scrolled into the frame page and copied out. The stages work in place on the global
 * pages back and Video and draw from one random state, so a test first writes or resets what it is
 * about to read. The finished backdrop is built once and shared by the two tests that only inspect
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>

#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/support.h"

using namespace flyover;

namespace {

class Backdrop : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The pinned counts depend on both resets coming before
  // ComputeMap and calc_back, as each run then starts from the same state.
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
    // The lift alone would turn a 0 into 192, so this floor is one tighter than the lift's own
    // range.
    ASSERT_GE(back[o], 193) << o;
    full += back[o] == 255;
  }
  EXPECT_EQ(full, 64);
}

TEST_F(Backdrop, LeavesTheStretchedFieldInTheFramePage) {
  // 16 x 2 blocks of equal values, from the left half's blurred dots.
  for (int r = 0; r < 200; r += 2)
    for (int c = 0; c < 320; ++c) {
      // Masking with ~15 gives the block's first column: column 37 is compared with column 32.
      ASSERT_EQ(Video[r * 320 + c], Video[r * 320 + (c & ~15)]);
      ASSERT_EQ(Video[(r + 1) * 320 + c], Video[r * 320 + c]);
    }
}

TEST(BackdropDots, FirstDotsAndTheStreamRunningOnAcrossRows) {
  terrain_reset();
  sky_reset();
  ComputeMap();
  seed_dots();
  // These offsets and values belong to exactly the call sequence above; the gaps between the dots
  // are 5, 4 and 5.
  const struct { int off, value; } dots[] = {{0, 17}, {5, 152}, {9, 166}, {14, 35}};
  for (const auto& d : dots) EXPECT_EQ(back[d.off], d.value) << d.off;
  for (int o : {1, 2, 3, 4, 6, 7, 8, 10, 13}) EXPECT_EQ(back[o], 0) << o;
  // Row 0's stepping stops at 323 and row 1's first dot follows at 324, so
  // nothing lands on 323; the page's last rows spill past byte 64000.
  EXPECT_EQ(back[323], 0);
  int past = 0;
  for (int o = kPageBytes; o < kStoreBytes; ++o) past += back[o] != 0;
  EXPECT_GT(past, 0);
}

// One blur pass over a page that is `fill` everywhere but the given pixels.
struct Pixel {
  int col, row, v;
};
// Pixels are given as column, row, value and are set after the fill. The whole page is blurred,
// but only the byte at (col, row) is returned.
uint8_t blurred_at(int width, int col, int row, uint8_t fill, std::initializer_list<Pixel> px) {
  std::memset(back, fill, kPageBytes);
  for (const Pixel& p : px) back[p.row * 320 + p.col] = static_cast<uint8_t>(p.v);
  blur_back(width);
  return back[row * 320 + col];
}

TEST(BackdropBlur, FullSumsDividedByFourAtEitherWidth) {
  // Pixel (0, 0), whose upper (row 199) and left (last column) neighbours
  // are still unblurred when it is visited.
  const struct {
    // The sums must be wider than a byte: four times 255 is 1020 and gives 255, and 127 + 127 + 2
    // is 256 and gives 64, where a byte would wrap to 0. A sum of 3 rounds down to 0.
    int below, right, above, left, want;
  } cases[] = {
      {255, 255, 255, 255, 255}, {1, 1, 1, 0, 0}, {127, 127, 2, 0, 64}, {200, 100, 0, 0, 75}};
  for (int width : {160, 320})
    for (const auto& c : cases)
      EXPECT_EQ(
          blurred_at(width, 0, 0, 0,
                     {{0, 1, c.below}, {1, 0, c.right}, {0, 199, c.above}, {width - 1, 0, c.left}}),
          c.want)
          << width << ": " << c.below << " " << c.right << " " << c.above << " " << c.left;
}

TEST(BackdropBlur, UniformPagesStayUniformAndTheHalfBlurLeavesTheRightHalf) {
  for (int v : {0, 7, 200, 255})
    for (int width : {160, 320}) {
      std::memset(back, v, kPageBytes);
      blur_back(width);
      for (int o = 0; o < kPageBytes; ++o) ASSERT_EQ(back[o], v) << v << " " << width;
    }
  // Columns 160..319 are neither read nor written by the half-width blur.
  EXPECT_EQ(blurred_at(160, 200, 50, 0, {{200, 50, 99}}), 99);
  // At width 160 the right neighbour of column 159 is column 0, so the 99 just beyond the half
  // must not leak in as 99 / 4 = 24.
  EXPECT_EQ(blurred_at(160, 159, 50, 0, {{160, 50, 99}}), 0);
}

TEST(BackdropNoise, StretchedValueLessTheDrawDoubledAndClamped) {
  const struct {
    int stretched, r, want;
  } cases[] = {{10, 31, 0}, {200, 0, 255}, {40, 8, 64}, {0, 0, 0}, {127, 0, 254}};
  for (const auto& c : cases) {
    Video[0] = static_cast<uint8_t>(c.stretched);
    // Picks a state whose first draw modulo 32 is the wanted one, since pixel 0 takes the first
    // draw. For stretched 40 and draw 8 the result is (40 - 8) * 2 = 64; 10 - 31 is negative and
    // clamps to 0.
    rand_state =
        test::state_where([&](const std::function<int()>& next) { return next() % 32 == c.r; });
    const uint32_t start = rand_state;
    add_noise();
    EXPECT_EQ(back[0], c.want) << c.stretched << " - " << c.r;
    EXPECT_EQ(rand_state, ref::advance(start, kPageBytes));  // one draw per pixel
  }
}

TEST(BackdropLift, IntoTheSkyRangeOfThePalette) {
  // The lift adds 192 and stops at 255, so 63 is the first value to reach the cap and 200 must not
  // wrap.
  const int cases[][2] = {{0, 192}, {62, 254}, {63, 255}, {200, 255}};
  for (const auto& c : cases) {
    back[0] = static_cast<uint8_t>(c[0]);
    back[kPageBytes - 1] = static_cast<uint8_t>(c[0]);
    back[kPageBytes] = 9;
    lift_back();
    EXPECT_EQ(back[0], c[1]) << c[0];
    EXPECT_EQ(back[kPageBytes - 1], c[1]) << c[0];
    EXPECT_EQ(back[kPageBytes], 9);  // past the page: untouched
  }
}

TEST(FramePages, ScrollByPixelPairsWithinEachRow) {
  // Neighbouring rows differ by 7 at the same column, so a pixel taken from the wrong row shows
  // up.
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
  // The shift is (xo + 96) modulo 160 pixel pairs: 64 gives 160 and -96 gives 0, both no shift at
  // all.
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
  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(o / 320);  // the row
  // Adding 96 near INT32_MAX leaves the 32-bit range, and negative scrolls can give negative
  // remainders; neither may reach into another row. The 0xEE fill is 238, above the last row
  // number 199, so an unwritten byte fails too.
  for (int32_t xo : {INT32_MIN, INT32_MIN + 1, -1000000000, -1, INT32_MAX, INT32_MAX - 31}) {
    std::memset(Video, 0xEE, kPageBytes);
    back_to_page(xo);
    for (int o = 0; o < kPageBytes; ++o) ASSERT_EQ(Video[o], o / 320) << xo;
  }
}

TEST(FramePages, MoveScreenCopiesWholeUnitsOnly) {
  uint8_t src[64001], dst[64001];
  // The source byte just after each expected copy is nonzero, so one byte too many would show in
  // the cleared destination. The extra 64001st byte serves this check for the full page.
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

}  // namespace

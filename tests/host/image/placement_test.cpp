#include <gtest/gtest.h>

#include <cstdlib>

#include "host/image/placement.h"

namespace flyover {
namespace {

struct Case {
  int w, h, max_texture;
  PixelRect picture;
  int fx, fy;
};

TEST(Placement, PlacesThePictureAt4To3) {
  const Case cases[] = {
      {960, 720, 0, {0, 0, 960, 720}, 3, 4},      // the default window
      {320, 240, 0, {0, 0, 320, 240}, 1, 2},      // the smallest
      {1600, 1200, 0, {0, 0, 1600, 1200}, 5, 6},  // an exact multiple both ways
      {1200, 720, 0, {120, 0, 960, 720}, 3, 4},   // bars left and right
      {800, 900, 0, {0, 150, 800, 600}, 3, 3},    // bars above and below
      {800, 1000, 0, {0, 200, 800, 600}, 3, 3},
      {1920, 1080, 0, {240, 0, 1440, 1080}, 5, 6},
      {1280, 1024, 0, {0, 32, 1280, 960}, 4, 5},
      {3840, 2160, 0, {480, 0, 2880, 2160}, 9, 11},
      {1001, 751, 0, {0, 0, 1001, 751}, 4, 4},           // 750.75 rounds up, still fits
      {1000, 725, 0, {16, 0, 967, 725}, 4, 4},           // 966.67 rounds to nearest
      {641, 480, 0, {0, 0, 640, 480}, 2, 3},             // an odd pixel of bar goes right
      {7680, 4320, 4096, {960, 0, 5760, 4320}, 12, 20},  // capped by the renderer
      {100, 100, 0, {0, 12, 100, 75}, 1, 1},             // smaller than the picture
      {0, 0, 0, {0, 0, 0, 0}, 1, 1},                     // minimised
      {0, 500, 0, {0, 0, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Placement p = place_picture(c.w, c.h, c.max_texture);
    EXPECT_EQ(p.picture, c.picture);
    EXPECT_EQ(p.fx, c.fx);
    EXPECT_EQ(p.fy, c.fy);
  }
}

// Over many window shapes: the picture fits, fills one side, is centred, is
// 4:3 to the pixel, and the factors are the smallest that cover it.
TEST(Placement, EveryShapeGetsTheLargestCentredPicture) {
  for (int w = 320; w <= 2600; w += 13) {
    for (int h = 240; h <= 2000; h += 11) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const Placement p = place_picture(w, h);
      const PixelRect& r = p.picture;
      ASSERT_LE(r.w, w);
      ASSERT_LE(r.h, h);
      ASSERT_LE(std::abs((w - r.w - r.x) - r.x), 1);
      ASSERT_LE(std::abs((h - r.h - r.y) - r.y), 1);
      // One side fills the drawable; the other is exact 4:3 rounded to the
      // nearest pixel.
      if (w * 3 >= h * 4) {
        ASSERT_EQ(r.h, h);
        ASSERT_LE(std::abs(r.w * 3 - h * 4), 1);
      } else {
        ASSERT_EQ(r.w, w);
        ASSERT_LE(std::abs(r.h * 4 - w * 3), 2);
      }
      ASSERT_GE(320 * p.fx, r.w);
      ASSERT_LT(320 * (p.fx - 1), r.w);
      ASSERT_GE(200 * p.fy, r.h);
      ASSERT_LT(200 * (p.fy - 1), r.h);
    }
  }
}

}  // namespace
}  // namespace flyover

#include <gtest/gtest.h>

#include <cstring>

#include "machine/machine.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/support.h"

using namespace flyover;

namespace {

// Every test here fills the maps, the pages or the column state with its
// own fixture; each is put back afterwards.
class Render : public ::testing::Test {
 private:
  test::KeepTables kept_;
};
class ColumnFill : public Render {};
class SpanWalk : public Render {};

uint8_t pixel(int row, int col) { return Video[row * 320 + col]; }

void reset_columns() {
  for (int i = 0; i < kColumns; ++i) {
    lasty[i] = 200;
    lastc[i] = -1;
  }
}

TEST_F(ColumnFill, WorkedRampAtTheBottom) {
  std::memset(Video, 0xEE, sizeof Video);
  lasty[7] = 200;
  lastc[7] = 128 * 65536;
  draw_column(190, 7, 64 * 65536);
  const uint8_t want[] = {32, 30, 28, 27, 25, 23, 22, 20, 19, 17};  // rows 199 up to 190
  for (int k = 0; k < 10; ++k) EXPECT_EQ(pixel(199 - k, 7), want[k]) << "row " << 199 - k;
  EXPECT_EQ(pixel(189, 7), 0xEE);
  EXPECT_EQ(pixel(199, 6), 0xEE);
  EXPECT_EQ(pixel(199, 8), 0xEE);
  EXPECT_EQ(lasty[7], 190);
  EXPECT_EQ(lastc[7], 64 * 65536);
}

TEST_F(ColumnFill, TopClipKeepsTheStepOfAllRows) {
  std::memset(Video, 0xEE, sizeof Video);
  lasty[3] = 50;
  lastc[3] = 100 * 65536;
  draw_column(-50, 3, 200 * 65536);
  // sc = 64 over 100 rows, cc starts at 6400: 25 rising to 37, not to 50.
  EXPECT_EQ(pixel(49, 3), 25);
  EXPECT_EQ(pixel(0, 3), (6400 + 49 * 64) >> 8);
  EXPECT_EQ(pixel(0, 3), 37);
  EXPECT_EQ(pixel(50, 3), 0xEE);
  EXPECT_EQ(lasty[3], 0);
  // A full column takes nothing more, whatever arrives, but follows the colour.
  draw_column(-10, 3, 5 * 65536);
  EXPECT_EQ(pixel(0, 3), 37);
  EXPECT_EQ(lasty[3], 0);
  EXPECT_EQ(lastc[3], 5 * 65536);
}

TEST_F(ColumnFill, HiddenSamplesOnlyUpdateTheColour) {
  const struct {
    int16_t y;
    int written;
  } cases[] = {{120, 0}, {121, 0}, {32000, 0}, {119, 1}, {100, 20}};
  for (const auto& c : cases) {
    std::memset(Video, 0xEE, sizeof Video);
    lasty[0] = 120;
    lastc[0] = 40 * 65536;
    draw_column(c.y, 0, 80 * 65536);
    int written = 0;
    for (int r = 0; r < 200; ++r) written += pixel(r, 0) != 0xEE;
    EXPECT_EQ(written, c.written) << c.y;
    EXPECT_EQ(lasty[0], c.written ? c.y : 120) << c.y;
    EXPECT_EQ(lastc[0], 80 * 65536) << c.y;
  }
}

TEST_F(ColumnFill, FirstSampleAfterTheResetIsFlatFromRow199) {
  std::memset(Video, 0xEE, sizeof Video);
  reset_columns();
  draw_column(150, 319, 203 * 65536 + 40000);
  for (int r = 150; r < 200; ++r) ASSERT_EQ(pixel(r, 319), ((203 * 65536 + 40000) >> 10) >> 8);
  EXPECT_EQ(pixel(149, 319), 0xEE);
}

TEST_F(ColumnFill, StepRoundsTheQuotientDown) {
  // One row each, so the quotient is the colour difference itself.
  const struct {
    int32_t diff;
    int sc_sign;  // the second row shows whether sc was 0 or -1
  } cases[] = {{1023, 0}, {0, 0}, {-1, -1}, {-1024, -1}};
  for (const auto& c : cases) {
    lasty[1] = 200;
    lastc[1] = 100 * 65536;
    // Two rows: the quotient is diff / 2, so take diff doubled.
    draw_column(198, 1, 100 * 65536 + 2 * c.diff);
    const int cc0 = (100 * 65536) >> 10;
    EXPECT_EQ(pixel(199, 1), cc0 >> 8);
    EXPECT_EQ(pixel(198, 1), (cc0 + c.sc_sign) >> 8) << c.diff;
  }
}

// Map fixtures: heights and shades chosen so that a sample reveals itself.
void fill_maps(uint8_t h, uint8_t c) {
  std::memset(HMap, h, sizeof HMap);
  std::memset(CMap, c, sizeof CMap);
}

TEST_F(SpanWalk, ZeroLengthSpanSamplesItsStart320Times) {
  fill_maps(0, 0);
  HMap[5 * 256 + 9] = 40;
  CMap[5 * 256 + 9] = 77;
  reset_columns();
  const int32_t x = 9 << 16, y = 5 << 16;
  // With s = 2048 a sample lands on row h - hy + 100.
  Line(x, y, x, y, 20, 2048);
  for (int i = 0; i < 320; ++i) {
    ASSERT_EQ(lasty[i], 80 - 20 + 100) << i;
    ASSERT_EQ(lastc[i], 77 * 65536) << i;
  }
}

TEST_F(SpanWalk, StepTruncatesTowardZeroAndTheEndIsNeverSampled) {
  // Shade grows by one per column: a sample's colour tells its x position.
  fill_maps(0, 0);
  for (int k = 0; k < kMapCells; ++k) CMap[k] = static_cast<uint8_t>(k & 255);
  auto colour_at = [](int32_t x) { return (((x >> 16) & 255) * 256 + ((x >> 8) & 255)) * 256; };
  const int32_t x0 = (100 << 16) + 0x80, y0 = 3 << 16;
  const struct {
    int32_t diff, step;
  } cases[] = {{-1000, -3}, {1000, 3}, {-319, 0}, {320 * 256, 256}, {-320 * 700, -700}};
  for (const auto& c : cases) {
    reset_columns();
    Line(x0, y0, x0 + c.diff, y0, 0, 404);
    EXPECT_EQ(lastc[0], colour_at(x0)) << c.diff;
    EXPECT_EQ(lastc[319], colour_at(x0 + 319 * c.step)) << c.diff;
  }
}

TEST_F(SpanWalk, CornersWeightsAndTheWrapAtCell255) {
  fill_maps(0, 0);
  HMap[7 * 256 + 255] = 40;  // (255, 7) and its neighbour across the seam (0, 7)
  HMap[7 * 256 + 0] = 80;
  HMap[255 * 256 + 30] = 100;  // (30, 255) and (30, 0)
  HMap[0 * 256 + 30] = 20;
  CMap[7 * 256 + 255] = 60;
  const struct {
    int32_t x, y;
    int h;
    int32_t c;
  } cases[] = {
      {(255 << 16), (7 << 16), 80, 60 * 65536},                // on the corner
      {(255 << 16) + 0xFF, (7 << 16) + 0xFF, 80, 60 * 65536},  // low 8 bits take no part
      {(255 << 16) + 0x8000, (7 << 16), 120, 30 * 65536},      // halfway to column 0
      {-1, (7 << 16), 159, 60 * 256},                          // -1: cell 255, weight 255
      {(30 << 16), (255 << 16) + 0xC000, 80, 0},               // row 255 toward row 0
  };
  for (const auto& k : cases) {
    reset_columns();
    // s = 2048: row = h - hy + 100; hy = h leaves the sample on the horizon row.
    Line(k.x, k.y, k.x, k.y, 100, 2048);
    EXPECT_EQ(lasty[0], k.h) << k.x << "," << k.y;
    EXPECT_EQ(lastc[0], k.c) << k.x << "," << k.y;
  }
}

class FrameView : public Render {
 protected:
  void SetUp() override {
    for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(192 + (o % 320) % 64);
  }
};

TEST_F(FrameView, LevelGroundShowsTheSliceRowsAndKeepsTheSkyAbove) {
  fill_maps(100, 128);
  std::memset(display_memory, 0, sizeof display_memory);
  View(50 << 16, 60 << 16, 0.7f);
  for (int i = 0; i < 320; ++i) ASSERT_EQ(lasty[i], 106) << i;
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 320; ++c) ASSERT_EQ(pixel(r, c) < 64, r >= 106) << r << "," << c;
  EXPECT_EQ(pixel(199, 0), 32);  // level ground: shade 128, entry 32
  EXPECT_EQ(std::memcmp(display_memory, Video, kPageBytes), 0);
}

TEST_F(FrameView, PositionsOneMapApartDrawTheSameFrame) {
  terrain_reset();
  ComputeMap();
  uint8_t a[kPageBytes];
  const struct {
    int32_t x, y, x2, y2;
    float heading;
  } cases[] = {
      // Near the 32-bit limits the end points wrap, and the cells with them.
      // The partners lie whole maps (2^24) away, on the same side of zero,
      // so every end point truncates the same way.
      {INT32_MAX - 0x7FFF, INT32_MIN + 0x345678, 0x01FF8000, 0x345678 - 0x4000000, 2.5f},
      {INT32_MIN + 0x10, INT32_MAX - 0x10, -0x4000000 + 0x10, 0x02FFFFEF, -0.8f},
  };
  for (const auto& c : cases) {
    View(c.x, c.y, c.heading);
    std::memcpy(a, display_memory, sizeof a);
    View(c.x2, c.y2, c.heading);
    EXPECT_EQ(std::memcmp(a, display_memory, sizeof a), 0) << c.x;
  }
}

TEST_F(FrameView, InitialCameraOverTheRealMaps) {
  terrain_reset();
  ComputeMap();
  const int32_t p = 128 * 65535;
  View(p, p, 0.0f);
  const struct {
    int col, top;
  } want[] = {{0, 78}, {64, 80}, {128, 100}, {160, 111}, {192, 104}, {256, 121}, {319, 114}};
  for (const auto& w : want) EXPECT_EQ(lasty[w.col], w.top) << w.col;
  // Filled without gaps from row 199 up to the top, sky above it.
  for (int c = 0; c < 320; ++c)
    for (int r = 0; r < 200; ++r) ASSERT_EQ(pixel(r, c) < 64, r >= lasty[c]) << r << "," << c;
}

}  // namespace

/*
 * Checks the random generator, the height and shade maps built from it, and the palette. The
 * generator is compared with a separate reference, and the finished maps with known values and
 * totals. The steps that make the heights, seeding, smoothing and scaling, are then also run one
 * at a time on small inputs. The maps and the generator state are globals shared by these tests,
 * so those that depend on them first reset or fill them, or use the World fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>

#include "machine/machine.h"
#include "terrain/terrain.h"
#include "tests/reference.h"

using namespace flyover;

namespace {

TEST(Generator, FirstResultsFromTheInitialState) {
  terrain_reset();
  EXPECT_EQ(flyover::rand(), 346);
  EXPECT_EQ(flyover::rand(), 130);
  // The reference starts from state 1 and skips the two draws just made, which is why the loop's
  // first draw is reported as number 3.
  uint32_t state = ref::advance(1, 2);
  for (int i = 0; i < 100000; ++i) {
    state = ref::step(state);
    ASSERT_EQ(flyover::rand(), ref::value(state)) << "draw " << i + 3;
  }
  EXPECT_EQ(rand_state, state);
}

TEST(Generator, LeapsAreSingleStepsTakenTogether) {
  // A leap of 0 must return the state unchanged; the states include both ends of the 32-bit range.
  for (uint32_t state : {1u, 0u, 0xFFFFFFFFu, 0x80000000u, 123456789u})
    for (int n : {0, 1, 2, 3, 8, 64000})
      EXPECT_EQ(rand_leap(n)(state), ref::advance(state, n)) << state << ", " << n;
}

TEST(Clamp, LimitsToAByte) {
  const int cases[][2] = {{-1, 0},    {-32768, 0},  {0, 0},  {255, 255},
                          {256, 255}, {32767, 255}, {77, 77}};
  for (const auto& c : cases) EXPECT_EQ(Clamp(c[0]), c[1]) << c[0];
}

class World : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    terrain_reset();
    ComputeMap();
  }
};

TEST_F(World, HeightMapCheckValues) {
  const uint8_t row0[] = {144, 128, 104, 96, 88, 112, 144, 176};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(HMap[x], row0[x]) << x;
  EXPECT_EQ(HMap[65535], 144);
  int full = 0;
  for (uint8_t h : HMap) {
    // Heights are eight times a smoothed value, cut off at 255: 31 gives 248, while 32 would give
    // 256 and becomes 255. So 255 is the one height that is not a multiple of 8.
    ASSERT_TRUE(h == 255 || (h % 8 == 0 && h >= 16 && h <= 248)) << int(h);
    full += h == 255;
  }
  EXPECT_EQ(full, 183);
}

TEST_F(World, ShadeMapCheckValues) {
  const uint8_t row0[] = {96, 80, 88, 104, 136, 144, 144, 120};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(CMap[x], row0[x]) << x;
  EXPECT_EQ(CMap[254 * 256 + 254], 128);
  // The last cell's diagonal neighbour wraps to cell 0. Both heights are 144, so the shade is the
  // neutral 128.
  EXPECT_EQ(CMap[255 * 256 + 255], 128);
  uint64_t sum = 0;
  int lo = 255, hi = 0;
  for (uint8_t c : CMap) {
    sum += c;
    lo = std::min<int>(lo, c);
    hi = std::max<int>(hi, c);
  }
  EXPECT_EQ(lo, 40);
  EXPECT_EQ(hi, 232);
  EXPECT_EQ(sum, 128ull * 65536);  // nothing clamped: the differences cancel
}

TEST_F(World, HeightMapLeavesTheGeneratorWhereTheSkyExpectsIt) {
  // Draw count is the contract with the backdrop: a fresh run must agree.
  const uint32_t after = rand_state;
  // Repeats the fixture's own steps, so the maps the other World tests read come out the same.
  terrain_reset();
  ComputeMap();
  EXPECT_EQ(rand_state, after);
  EXPECT_NE(after, 1u);
}

TEST(ShadeMap, DiagonalDifferenceCentredAndClampedWithTheWrap) {
  terrain_reset();
  // The shade is neighbour - cell + 128, held to 0..255: 100 and 0 give 28, 200 and 73 give 1, and
  // 0 and 128 give 256, which becomes 255.
  const struct {
    int cell, neighbour, shade;
  } cases[] = {{0, 255, 255},   {255, 0, 0},  {248, 120, 0}, {0, 128, 255}, {100, 100, 128},
               {100, 227, 255}, {100, 0, 28}, {200, 72, 0},  {200, 73, 1}};
  // Each case at an interior cell and at each seam: (255,255)->(0,0),
  // (255,y)->(0,y+1), (x,255)->(x+1,0).
  const int places[][2] = {{10 + 10 * 256, 11 + 11 * 256},
                           {65535, 0},
                           {255 + 7 * 256, 0 + 8 * 256},
                           {9 + 255 * 256, 10}};
  for (const auto& c : cases)
    for (const auto& p : places) {
      HMap[p[0]] = static_cast<uint8_t>(c.cell);
      HMap[p[1]] = static_cast<uint8_t>(c.neighbour);
      ComputeCMap();
      EXPECT_EQ(CMap[p[0]], c.shade) << c.cell << " -> " << c.neighbour << " at " << p[0];
      // Flattens the map again, so the next place is not affected by this one and the check after
      // the loops sees equal heights throughout.
      HMap[p[0]] = HMap[p[1]] = 0;
    }
  ComputeCMap();
  for (uint8_t v : CMap) ASSERT_EQ(v, 128);  // flat map
}

TEST(Palette, TellingRowsAsTheAdapterShowsThem) {
  machine_reset();
  outp(kDacWriteIndex, 77);  // wherever the index was left, entry 0 comes first
  set_pal();
  // One write is the test's own above, the other is set_pal's. The adapter moves to the next entry
  // after three data bytes, so a single index write serves all 256 * 3 = 768.
  EXPECT_EQ(port_writes(kDacWriteIndex), 2u);
  EXPECT_EQ(port_writes(kDacData), 768u);
  // Colour levels have six bits, 0 to 63. Green reaches 63 at entry 126 and is 0 at 127, which is
  // what 64 leaves in six bits.
  const struct {
    int entry;
    uint8_t r, g, b;
  } rows[] = {{0, 0, 0, 0},    {1, 1, 1, 0},    {2, 2, 1, 0},     {32, 32, 16, 0},
              {63, 63, 32, 0}, {64, 0, 32, 0},  {126, 62, 63, 0}, {127, 63, 0, 0},
              {128, 0, 0, 0},  {191, 0, 0, 63}, {192, 0, 0, 63},  {255, 63, 63, 63}};
  for (const auto& row : rows) {
    EXPECT_EQ(colour_table[row.entry * 3 + 0], row.r) << row.entry;
    EXPECT_EQ(colour_table[row.entry * 3 + 1], row.g) << row.entry;
    EXPECT_EQ(colour_table[row.entry * 3 + 2], row.b) << row.entry;
  }
}

}  // namespace

namespace {

TEST(HeightSeeding, FirstVisitsAndTheUntouchedTail) {
  // The zeros expected below rely on this reset having cleared the map, since seeding does not
  // visit those cells.
  terrain_reset();
  seed_heights();
  EXPECT_EQ(HMap[0], 45);
  EXPECT_EQ(HMap[1], 0);  // stepped over
  EXPECT_EQ(HMap[2], 33);
  EXPECT_EQ(HMap[3], 75);  // visited twice: the later value stays
  for (int k = 65530; k < 65536; ++k) EXPECT_EQ(HMap[k], 0) << k;
  for (uint8_t h : HMap) ASSERT_LE(h, 254);
}

// One smoothing pass on a map that is `fill` everywhere but the given cells.
struct Cell {
  int x, y, v;
};
// Fills the whole map first and then sets the cells, so a cell listed twice keeps its later value.
uint8_t smoothed_at(int x, int y, uint8_t fill, std::initializer_list<Cell> cells) {
  std::memset(HMap, fill, sizeof HMap);
  for (const Cell& c : cells) HMap[c.y * 256 + c.x] = static_cast<uint8_t>(c.v);
  smooth_heights();
  return HMap[y * 256 + x];
}

TEST(HeightSmoothing, NeighbourSumsWrapModulo256) {
  // The cell (100, 100) and its neighbours below, right, above, left; the
  // upper and left ones are read after they are smoothed themselves, so the
  // cases put their values where the pass has not yet reached: the cell
  // (0, 0)'s above (0, 255) and left (255, 0) neighbours.
  const struct {
    // The result is the sum modulo 256, divided by 4 and rounded down: 200 + 100 = 300 leaves 44
    // and gives 11, and 4 * 255 = 1020 leaves 252 and gives 63.
    int below, right, above, left, want;
  } cases[] = {{127, 127, 2, 0, 0},
               {200, 100, 0, 0, 11},
               {255, 255, 255, 255, 63},
               {1, 1, 1, 0, 0},
               {63, 63, 63, 63, 63}};
  for (const auto& c : cases)
    EXPECT_EQ(smoothed_at(0, 0, 0,
                          {{0, 1, c.below}, {1, 0, c.right}, {0, 255, c.above}, {255, 0, c.left}}),
              c.want)
        << c.below << " " << c.right << " " << c.above << " " << c.left;
}

TEST(HeightSmoothing, UniformMapsUpTo63StayAnd64DoesNot) {
  // 63 is the largest value that survives, as 4 * 63 = 252 still fits in a byte.
  for (int v : {0, 1, 31, 63}) {
    std::memset(HMap, v, sizeof HMap);
    smooth_heights();
    for (uint8_t h : HMap) ASSERT_EQ(h, v) << v;
  }
  std::memset(HMap, 64, sizeof HMap);
  smooth_heights();
  EXPECT_EQ(HMap[0], 0);   // 256 wraps to 0
  EXPECT_EQ(HMap[1], 48);  // reads that 0 as its left neighbour: 192 / 4
}

TEST(HeightScaling, EightTimesClampedToAByte) {
  const int cases[][2] = {{0, 0}, {1, 8}, {31, 248}, {32, 255}, {63, 255}};
  for (const auto& c : cases) {
    std::memset(HMap, c[0], sizeof HMap);
    scale_heights();
    EXPECT_EQ(HMap[0], c[1]) << c[0];
    // The last cell shows that the scaling reaches the end of the map.
    EXPECT_EQ(HMap[65535], c[1]) << c[0];
  }
}

}  // namespace

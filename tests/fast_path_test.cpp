// The fast paths against the straightforward forms in reference.h: the same
// bytes, the same column state, on fixtures made to hit the seams (random
// maps and pages, every wrap, steps of more than a cell per column, column
// states no frame produces).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "render/column.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/column_states.h"
#include "tests/reference.h"

namespace {

using namespace flyover;

// ---- Fixtures ----

// Saves the engine's tables and puts them back, so the random contents
// here leave nothing behind for other tests.
class Equivalence : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_h_.assign(HMap, HMap + kMapCells);
    saved_c_.assign(CMap, CMap + kMapCells);
    saved_v_.assign(Video, Video + kStoreBytes);
    saved_b_.assign(back, back + kStoreBytes);
    std::memcpy(saved_ly_, lasty, sizeof lasty);
    std::memcpy(saved_lc_, lastc, sizeof lastc);
    saved_rand_ = rand_state;
  }
  void TearDown() override {
    rand_state = saved_rand_;
    // The vectors got their sizes in SetUp. GoogleTest calls TearDown even after a fatal assertion
    // has ended the test body, so a failing test also puts the tables back.
    std::memcpy(HMap, saved_h_.data(), kMapCells);
    std::memcpy(CMap, saved_c_.data(), kMapCells);
    std::memcpy(Video, saved_v_.data(), kStoreBytes);
    std::memcpy(back, saved_b_.data(), kStoreBytes);
    std::memcpy(lasty, saved_ly_, sizeof lasty);
    std::memcpy(lastc, saved_lc_, sizeof lastc);
  }

  // Each byte takes one draw and keeps its low 8 bits, so adding or resizing a fill changes the
  // random cases that follow it in the same test.
  void fill_random(uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(rng_());
  }

  // GoogleTest builds a new fixture object for each test, so this fixed seed gives a test the same
  // cases whether it runs alone or after others.
  std::mt19937 rng_{20240611};

 private:
  std::vector<uint8_t> saved_h_, saved_c_, saved_v_, saved_b_;
  int32_t saved_ly_[kColumns], saved_lc_[kColumns];
  uint32_t saved_rand_ = 0;
};

using test::Snapshot;
using test::State;

// ASSERT_TRUE returns from this helper only. The caller's loop goes on after a mismatch, so one
// run reports each case that differs, under its own label.
void expect_same(const Snapshot& want, const Snapshot& got, const std::string& what) {
  ASSERT_TRUE(test::same(want, got)) << what;
}

class LineEquivalence : public Equivalence {
 protected:
  void set_state(State st) { test::set_state(st, rng_); }

  // Runs both walks from the same maps, page and column state.
  void compare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s, State st,
               const std::string& what) {
    fill_random(Video, kStoreBytes);
    set_state(st);
    const Snapshot before = Snapshot::take();
    ref::Line(x0, y0, x1, y1, hy, s);
    const Snapshot want = Snapshot::take();
    // The reference has changed the page and the column state by now. Without the restore, Line
    // would start from where ref::Line ended and the comparison would mean nothing.
    before.restore();
    Line(x0, y0, x1, y1, hy, s);
    expect_same(want, Snapshot::take(), what);
  }
};

TEST_F(LineEquivalence, SpansAcrossEverySeam) {
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  // Coordinates carry the cell in the high 16 bits and the fraction of a cell in the low 16: 250 *
  // C + 0xF000 is fifteen sixteenths of the way through column 250.
  constexpr int32_t C = 65536;  // one cell
  struct Span {
    const char* what;
    int32_t x0, y0, x1, y1;
  };
  // The map is 256 cells wide, so a span ending at 262 * C is back in column 6. In the 32-bit wrap
  // case x1 - x0 does not fit in int32_t; modulo 2^32 it is 12 * C + 1, a short step across the
  // limit. 2000 * C spread over the 320 pixels of a row is 6.25 cells per column.
  const Span spans[] = {
      {"zero length", 100 * C + 0x1234, 50 * C + 0x8765, 100 * C + 0x1234, 50 * C + 0x8765},
      {"short, one cell", 10 * C + 0x100, 20 * C + 0x200, 10 * C + 0x9000, 20 * C + 0x4000},
      {"far slice, rising x and y", 40 * C, 60 * C, 68 * C + 0x3456, 71 * C + 0x789A},
      {"falling x, rising y", 90 * C + 0x1111, 30 * C, 62 * C, 58 * C + 0x2222},
      {"falling both", 200 * C, 180 * C, 172 * C + 5, 152 * C + 7},
      {"across column 255", 250 * C + 0xF000, 7 * C, 262 * C, 12 * C},
      {"across row 255", 3 * C, 253 * C, 9 * C, 266 * C},
      {"across both seams", 251 * C, 252 * C, 263 * C, 261 * C},
      {"negative coordinates", -3 * C - 1, -1, -25 * C, -17 * C},
      {"32-bit wrap", INT32_MAX - 3 * C, INT32_MIN + 5 * C, INT32_MIN + 9 * C, INT32_MAX - 8 * C},
      {"step under 320 units", 5 * C, 5 * C, 5 * C + 300, 5 * C - 1000},
      {"several cells per column", 0, 0, 2000 * C, -1500 * C},
      {"half the 32-bit range", 0, 0, INT32_MAX, INT32_MIN},
  };
  struct Projection {
    int32_t hy, s;
  };
  // Of the last four, 32768, 40000 and -33000 lie outside the signed 16-bit range of -32768 to
  // 32767; {600, 30000} lies inside it in both values.
  const Projection projections[] = {{220, 7680},
                                    {220, 404},
                                    {-35, 1462},
                                    {475, 2048},
                                    {0, 0},
                                    {300, -5000},
                                    // Beyond what the lanes take: the plain way.
                                    {220, 32768},
                                    {40000, 3},
                                    {-33000, 1},
                                    {600, 30000}};
  const State states[] = {State::Fresh, State::Frame, State::BelowPage, State::Wild};
  for (const Span& sp : spans)
    for (const Projection& pr : projections)
      for (State st : states)
        compare(sp.x0, sp.y0, sp.x1, sp.y1, pr.hy, pr.s, st,
                std::string(sp.what) + ", hy " + std::to_string(pr.hy) + ", s " +
                    std::to_string(pr.s) + ", state " + std::to_string(static_cast<int>(st)));
}

TEST_F(LineEquivalence, RandomSpansOverRandomMaps) {
  for (int round = 0; round < 300; ++round) {
    // True at round 0 as well, so the maps are random from the first span on; 300 rounds use six
    // pairs of maps.
    if (round % 50 == 0) {
      fill_random(HMap, kMapCells);
      fill_random(CMap, kMapCells);
    }
    // Spans of a frame's sizes (up to 36 half cells away), anywhere.
    const test::RandomSlice sl = test::random_slice(rng_, 37);
    compare(sl.x0, sl.y0, sl.x1, sl.y1, sl.hy, sl.s, round % 3 == 0 ? State::Fresh : State::Frame,
            "round " + std::to_string(round));
  }
}

TEST_F(Equivalence, DrawColumnMatchesTheRowByRowFill) {
  struct Case {
    // lasty and lastc go into the column's slots, y and c into the call. The first case below
    // climbs 10 rows, from 200 to 190, while the colour falls by 64 * 65536. From 200 to -32700 is
    // 32900 rows, which wraps to -32636 in 16 bits; from 200 to -400 is 600 rows, above the
    // largest reciprocal divisor, 256.
    int32_t lasty, lastc, y, c;
  };
  // The worked ramps, the clip, rows below the page, 16-bit row counts that
  // wrap, divisors past the reciprocals, colours past 2^24.
  std::vector<Case> cases = {
      {200, 128 * 65536, 190, 64 * 65536},
      {50, 100 * 65536, -50, 200 * 65536},
      {0, 5, -3, 9},
      {200, -1, 199, 77 * 65536},
      {230, 40 * 65536, 180, 232 * 65536},
      {200, 9, -32700, 255 * 65536},
      {200, 0, -400, 255 * 65536},
      {32767, 1, 100, 2},
      {-5, 3, -20, 4},
      {100, 1 << 29, 50, -(1 << 29)},
      {120, 3, 119, 3 + 1023},
      {120, 3, 119, 3 - 1},
  };
  // y runs from -250 to 249, so the row count reaches 450 and is zero or negative in other cases.
  // The cast has to come before the subtraction: in the generator's unsigned type, 100 - 250 would
  // wrap. Braces evaluate left to right, which fixes the order of the draws.
  for (int k = 0; k < 3000; ++k)
    cases.push_back({static_cast<int32_t>(rng_() % 201), static_cast<int32_t>(rng_() % (1 << 24)),
                     static_cast<int16_t>(rng_() % 500) - 250,
                     static_cast<int32_t>(rng_() % (1 << 24))});
  for (const Case& t : cases) {
    const auto i = static_cast<int16_t>(rng_() % kColumns);
    fill_random(Video, kPageBytes);
    lasty[i] = t.lasty;
    lastc[i] = t.lastc;
    const Snapshot before = Snapshot::take();
    ref::draw_column(static_cast<int16_t>(t.y), i, t.c);
    const Snapshot want = Snapshot::take();
    before.restore();
    draw_column(static_cast<int16_t>(t.y), i, t.c);
    expect_same(want, Snapshot::take(),
                "lasty " + std::to_string(t.lasty) + " lastc " + std::to_string(t.lastc) + " y " +
                    std::to_string(t.y) + " c " + std::to_string(t.c));
  }
}

TEST(Divide, ReciprocalsGiveTheTruncatingQuotient) {
  // Every divisor the reciprocals serve, at the edges of the dividend's range
  // and around every multiple there, where a rounding error would show first.
  for (int32_t d = 1; d <= 256; ++d) {
    std::vector<int32_t> ns = {0, 1, -1, d - 1, d, d + 1, -d, (1 << 24) - 1, -(1 << 24) + 1};
    // The largest multiple of d below 2^24. For d = 10 it is 16777210: one less must give 1677720,
    // and a reciprocal a hair too large would already give 1677721.
    const int32_t top = ((1 << 24) - 1) / d * d;
    for (int32_t m : {top, top - d, top / 2 / d * d, d * 1000})
      for (int32_t e = -1; e <= 1; ++e) {
        // A multiple and its two neighbours, in both signs, since the quotient must truncate
        // toward zero for negative dividends too: -19 / 10 is -1.
        ns.push_back(m + e);
        ns.push_back(-(m + e));
      }
    for (int32_t n : ns) {
      if (n <= -(1 << 24) || n >= (1 << 24)) continue;
      ASSERT_EQ(divide(n, d), n / d) << n << " / " << d;
    }
  }
  std::mt19937 rng(7);
  for (int k = 0; k < 2000000; ++k) {
    const int32_t d = 1 + static_cast<int32_t>(rng() % 256);
    const int32_t n = static_cast<int32_t>(rng() % (1 << 25)) - (1 << 24) + 1;
    ASSERT_EQ(divide(n, d), n / d) << n << " / " << d;
  }
  // Outside the reciprocals: the divider.
  for (const auto& [n, d] : std::vector<std::pair<int32_t, int32_t>>{
           {1 << 24, 3}, {-(1 << 24), 3}, {INT32_MAX, 255}, {1000, 257}, {-1000, -7}, {5, 32767}})
    EXPECT_EQ(divide(n, d), n / d) << n << " / " << d;
}

// The SSE2 walk divides in single precision: for |n| < 2^24 and d in
// 1..256 the correctly rounded quotient must truncate to the integer one.
// It is closest to failing at the largest dividends, just short of a
// multiple of d.
TEST(Divide, SinglePrecisionQuotientTruncatesToTheIntegerOne) {
  // Integers below 2^24 in size convert to float exactly, so the division is the only step that
  // rounds. The cast then truncates toward zero, as integer division does.
  const auto single = [](int32_t n, int32_t d) {
    return static_cast<int32_t>(static_cast<float>(n) / static_cast<float>(d));
  };
  for (int32_t d = 1; d <= 256; ++d) {
    const int32_t top = ((1 << 24) - 1) / d;
    // top is a quotient here, not a multiple. top + 1 is included for the dividend just below its
    // multiple: with d = 256, 65536 * 256 - 1 = 16777215 gives 65535.99609375, which single
    // precision holds exactly and which truncates to 65535.
    for (int32_t k = std::max(0, top - 4096); k <= top + 1; ++k)
      for (int32_t e = -1; e <= 1; ++e) {
        const int32_t n = k * d + e;
        if (n >= (1 << 24)) continue;
        ASSERT_EQ(single(n, d), n / d) << n << " / " << d;
        ASSERT_EQ(single(-n, d), -n / d) << -n << " / " << d;
      }
  }
  std::mt19937 rng(11);
  for (int k = 0; k < 2000000; ++k) {
    const int32_t d = 1 + static_cast<int32_t>(rng() % 256);
    const int32_t n = static_cast<int32_t>(rng() % (1 << 25)) - (1 << 24) + 1;
    ASSERT_EQ(single(n, d), n / d) << n << " / " << d;
  }
}

TEST_F(Equivalence, ViewMatchesSlicesDrawnThroughTheReference) {
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  fill_random(back, kPageBytes);
  struct Camera {
    int32_t x, y;
    float a;
  };
  // The cameras sit close to the wraps: 128 * 65535 is 128 units short of cell 128, -1 is the last
  // unit before cell 0, and 0xF000 is in the last sixteenth of column 255.
  const Camera cams[] = {{128 * 65535, 128 * 65535, 0.0f},
                         {-1, -1, 2.5f},
                         {255 * 65536 + 0xF000, 0x800, -1.2f},
                         {INT32_MAX - 0x1000, INT32_MIN + 0x1000, 4.0f},
                         {77 * 65536 + 0x1234, 201 * 65536 + 0xABCD, 100.0f}};
  for (const Camera& cam : cams) {
    const std::string what = "camera " + std::to_string(cam.x) + "," + std::to_string(cam.y);
    const Snapshot before = Snapshot::take();
    std::memset(display_memory, 0x80, kScreenBytes);
    ref::View(cam.x, cam.y, cam.a);
    const Snapshot want = Snapshot::take();
    const std::vector<uint8_t> shown(display_memory, display_memory + kScreenBytes);
    before.restore();
    // Filled again so that the reference's frame does not stay on display: a View that never
    // copied its page out would otherwise pass.
    std::memset(display_memory, 0x80, kScreenBytes);
    View(cam.x, cam.y, cam.a);
    expect_same(want, Snapshot::take(), what);
    EXPECT_EQ(std::memcmp(shown.data(), display_memory, kScreenBytes), 0) << what << ": display";
  }
}

TEST_F(Equivalence, BackToPageMatchesTheUnitByUnitCopy) {
  fill_random(back, kPageBytes);
  for (int32_t xo : {0, 1, 7, 8, 9, 63, 64, 65, 95, 96, 97, 150, 151, 152, 153, 159, 160, -1,
                     -96, -97, INT32_MAX, INT32_MIN, INT32_MAX - 65535, 12345678}) {
    // A new random page for each offset keeps the last copy's result from covering up a byte this
    // copy fails to write.
    fill_random(Video, kPageBytes);
    const Snapshot before = Snapshot::take();
    ref::back_to_page(xo);
    const Snapshot want = Snapshot::take();
    before.restore();
    back_to_page(xo);
    expect_same(want, Snapshot::take(), "xo " + std::to_string(xo));
  }
}

}  // namespace

namespace {

// Random starting stores and generator states: the smoothing and the blurs
// then run over values no program start gives (up to 255 everywhere), and
// the seeding over other draws, at every seam.
TEST_F(Equivalence, ComputeMapMatchesTheCellByCellPasses) {
  for (int round = 0; round < 4; ++round) {
    if (round > 0)
      fill_random(HMap, kMapCells);
    else
      std::memset(HMap, 0, kMapCells);
    fill_random(CMap, kMapCells);
    const uint32_t seed = round == 0 ? 1 : static_cast<uint32_t>(rng_());
    // The reference works on its own arrays, so no snapshot is needed. c starts at zero while CMap
    // is random, so a CMap cell that ComputeMap fails to write shows up as a difference.
    std::vector<uint8_t> h(HMap, HMap + kMapCells), c(kMapCells);
    ref::Generator g{seed};
    ref::ComputeMap(h.data(), c.data(), g);
    rand_state = seed;
    ComputeMap();
    // A different number of draws shows here even if the maps agree.
    EXPECT_EQ(rand_state, g.state) << "round " << round;
    for (int k = 0; k < kMapCells; ++k) {
      ASSERT_EQ(HMap[k], h[k]) << "round " << round << ": HMap cell (" << k % 256 << ", " << k / 256
                               << ")";
      ASSERT_EQ(CMap[k], c[k]) << "round " << round << ": CMap cell (" << k % 256 << ", " << k / 256
                               << ")";
    }
  }
}

TEST_F(Equivalence, ComputeCMapMatchesOnEveryDifference) {
  fill_random(HMap, kMapCells);
  ComputeCMap();
  std::vector<uint8_t> c(kMapCells);
  // Reads the same HMap after the engine's pass, so the comparison relies on ComputeCMap leaving
  // the heights alone.
  ref::ComputeCMap(HMap, c.data());
  for (int k = 0; k < kMapCells; ++k)
    ASSERT_EQ(CMap[k], c[k]) << "cell (" << k % 256 << ", " << k / 256 << ")";
}

TEST_F(Equivalence, CalcBackMatchesThePixelByPixelPasses) {
  for (int round = 0; round < 4; ++round) {
    if (round > 0) {
      fill_random(back, kStoreBytes);
      fill_random(Video, kStoreBytes);
    } else {
      std::memset(back, 0, kStoreBytes);
      std::memset(Video, 0, kStoreBytes);
    }
    const uint32_t seed = round == 0 ? 1 : static_cast<uint32_t>(rng_());
    // Both copies are taken before calc_back runs, so the two versions start from equal stores as
    // well as equal seeds.
    std::vector<uint8_t> b(back, back + kStoreBytes), v(Video, Video + kStoreBytes);
    ref::Generator g{seed};
    ref::calc_back(b.data(), v.data(), g);
    rand_state = seed;
    calc_back();
    EXPECT_EQ(rand_state, g.state) << "round " << round;
    // Compares the whole of each store, not just the first kPageBytes, so a write past the page is
    // caught too.
    for (int k = 0; k < kStoreBytes; ++k) {
      ASSERT_EQ(back[k], b[k]) << "round " << round << ": back byte " << k << " (row " << k / 320
                               << ", column " << k % 320 << ")";
      ASSERT_EQ(Video[k], v[k]) << "round " << round << ": Video byte " << k;
    }
  }
}

}  // namespace

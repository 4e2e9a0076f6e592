// The column fill, the divisions, the page copy and the synthesis against the
// straightforward forms in reference.h, on fixtures made to hit the seams
// (random maps and pages, every wrap, column states no frame produces). The
// span walk's builds are in span_paths_test.cpp.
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
#include "synthesis/plain.h"
#include "terrain/terrain.h"
#include "tests/column_states.h"
#include "tests/reference.h"
#include "tests/support.h"

namespace {

using namespace flyover;

// ---- Fixtures ----

// Puts the engine's tables back afterwards, so the random contents here
// leave nothing behind for other tests.
class Equivalence : public ::testing::Test {
 protected:
  void fill_random(uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(rng_());
  }

  std::mt19937 rng_{20240611};

 private:
  test::KeepTables kept_;
};

using test::Snapshot;
using test::State;

void expect_same(const Snapshot& want, const Snapshot& got, const std::string& what) {
  ASSERT_TRUE(test::same(want, got)) << what;
}

TEST_F(Equivalence, DrawColumnMatchesTheRowByRowFill) {
  struct Case {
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
    const int32_t top = ((1 << 24) - 1) / d * d;
    for (int32_t m : {top, top - d, top / 2 / d * d, d * 1000})
      for (int32_t e = -1; e <= 1; ++e) {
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
  const auto single = [](int32_t n, int32_t d) {
    return static_cast<int32_t>(static_cast<float>(n) / static_cast<float>(d));
  };
  for (int32_t d = 1; d <= 256; ++d) {
    const int32_t top = ((1 << 24) - 1) / d;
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

TEST_F(Equivalence, BackToPageMatchesTheUnitByUnitCopy) {
  fill_random(back, kPageBytes);
  for (int32_t xo : {0,
                     1,
                     7,
                     8,
                     9,
                     63,
                     64,
                     65,
                     95,
                     96,
                     97,
                     150,
                     151,
                     152,
                     153,
                     159,
                     160,
                     -1,
                     -96,
                     -97,
                     INT32_MAX,
                     INT32_MIN,
                     INT32_MAX - 65535,
                     12345678}) {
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
// Both the lane paths and the plain ones, which this build would not
// otherwise run.
class Synthesis : public Equivalence, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { plain_synthesis = GetParam(); }
  void TearDown() override { plain_synthesis = false; }
};
INSTANTIATE_TEST_SUITE_P(Paths, Synthesis, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "plain" : "lanes";
                         });

TEST_P(Synthesis, ComputeMapMatchesTheCellByCellPasses) {
  for (int round = 0; round < 4; ++round) {
    if (round > 0)
      fill_random(HMap, kMapCells);
    else
      std::memset(HMap, 0, kMapCells);
    fill_random(CMap, kMapCells);
    const uint32_t seed = round == 0 ? 1 : static_cast<uint32_t>(rng_());
    std::vector<uint8_t> h(HMap, HMap + kMapCells), c(kMapCells);
    ref::Generator g{seed};
    ref::ComputeMap(h.data(), c.data(), g);
    rand_state = seed;
    ComputeMap();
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
  ref::ComputeCMap(HMap, c.data());
  for (int k = 0; k < kMapCells; ++k)
    ASSERT_EQ(CMap[k], c[k]) << "cell (" << k % 256 << ", " << k / 256 << ")";
}

TEST_P(Synthesis, CalcBackMatchesThePixelByPixelPasses) {
  for (int round = 0; round < 4; ++round) {
    if (round > 0) {
      fill_random(back, kStoreBytes);
      fill_random(Video, kStoreBytes);
    } else {
      std::memset(back, 0, kStoreBytes);
      std::memset(Video, 0, kStoreBytes);
    }
    const uint32_t seed = round == 0 ? 1 : static_cast<uint32_t>(rng_());
    std::vector<uint8_t> b(back, back + kStoreBytes), v(Video, Video + kStoreBytes);
    ref::Generator g{seed};
    ref::calc_back(b.data(), v.data(), g);
    rand_state = seed;
    calc_back();
    EXPECT_EQ(rand_state, g.state) << "round " << round;
    for (int k = 0; k < kStoreBytes; ++k) {
      ASSERT_EQ(back[k], b[k]) << "round " << round << ": back byte " << k << " (row " << k / 320
                               << ", column " << k % 320 << ")";
      ASSERT_EQ(Video[k], v[k]) << "round " << round << ": Video byte " << k;
    }
  }
}

}  // namespace

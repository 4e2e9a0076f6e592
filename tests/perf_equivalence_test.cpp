// The fast routines against straightforward ones written out step by step:
// the same bytes, the same column state, on fixtures made to hit the seams
// (random maps and pages, every wrap, steps of more than a cell per column,
// column states no frame produces).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/column.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace {

using namespace flyover;

// ---- References: the straightforward forms, one step per line ----

namespace ref {

// Fills column i upward from the last top to y, blending from the last slice's colour to c.
// Colours are map bytes times 65536. Shifted right by 10 they fit 16 bits, and by 8 more they give
// page bytes 0..63. With lasty 200, lastc 128 * 65536, y 190 and c 64 * 65536, the slope is -410
// and cc starts at 8192, so row 199 gets 32 and row 190 gets 17.
void draw_column(int16_t y, int16_t i, int32_t c) {
  int16_t aa = static_cast<int16_t>(lasty[i]);
  if (y < aa) {
    // -1 means the column has no colour yet. Starting from c itself makes the slope zero, so the
    // first fill is flat.
    if (lastc[i] == -1) lastc[i] = c;
    // The narrowing is part of the behaviour under test: lasty 200 and y -32700 are 32900 rows
    // apart, which wraps to -32636 and turns the slope's sign. The true distance is 1..65535, so
    // the wrapped divisor is never zero.
    const int32_t rows = static_cast<int16_t>(aa - y);
    // The division truncates towards zero and the shift then rounds down, so the order matters for
    // falling colours: -4194304 / 10 is -419430, and shifted it is -410, not -409.
    auto sc = static_cast<int16_t>(((c - lastc[i]) / rows) >> 10);
    auto cc = static_cast<int16_t>(lastc[i] >> 10);
    // Rows below the page are stepped over without a write, so the ramp enters the page at the
    // right shade. From lasty 230 to y 180 with colours 40 and 232 (times 65536), 30 steps of 245
    // bring cc from 2560 to 9910, and row 199 gets 38.
    while (aa > 200) {
      cc = static_cast<int16_t>(cc + sc);
      --aa;
    }
    // The clip comes after the slope is worked out, so a peak cut off by the top edge keeps the
    // slope of its full height. From 50 to -50 the colour is spread over 100 rows, of which 50 are
    // drawn.
    if (y < 0) y = 0;
    while (y < aa) {
      // lasty is the topmost row already filled, so the next free row is the one above it, aa - 1.
      Video[(aa - 1) * 320 + i] = static_cast<uint8_t>(cc >> 8);
      cc = static_cast<int16_t>(cc + sc);
      --aa;
    }
    // Only a visible slice moves the top, so nearer ground keeps hiding what lies behind it. The
    // stored value is the clipped y, so even a start at -5 ends as 0.
    lasty[i] = y;
  }
  // This runs for hidden slices too: the next visible ramp starts from the colour of the slice
  // just before it, not of the last one drawn.
  lastc[i] = c;
}

// Blends the four cells around a 16.16 position on a 256 by 256 map that wraps both ways. The
// result is the map value times 65536: a flat area of 100 gives 6553600, and the most possible,
// 255 * 65536, stays below 2^24.
int32_t sample(const uint8_t* map, int32_t x0, int32_t y0) {
  const auto u0 = static_cast<uint16_t>((x0 >> 16) & 255);
  const auto v0 = static_cast<uint16_t>((y0 >> 8) & 0xFF00);
  // Column and row wrap separately, so cell 255 blends with cell 0 of the same row instead of
  // running on into the next one.
  const uint16_t u1 = (u0 + 1) & 255, v1 = (v0 + 256) & 0xFF00;
  // Only the upper 8 of the 16 fraction bits count. Halfway between 10 and 20, a is 128 and the
  // blend is 2560 + 1280 = 3840, which is 15 * 256.
  const int32_t a = (x0 >> 8) & 255, b = (y0 >> 8) & 255;
  int32_t h0 = map[static_cast<uint16_t>(v0 + u0)], h1 = map[static_cast<uint16_t>(v0 + u1)];
  int32_t h2 = map[static_cast<uint16_t>(v1 + u0)], h3 = map[static_cast<uint16_t>(v1 + u1)];
  h0 = h0 * 256 + (h1 - h0) * a;
  h2 = h2 * 256 + (h3 - h2) * a;
  return h0 * 256 + (h2 - h0) * b;
}

// Walks one slice from left to right, one sample per column. The end point itself is not sampled,
// since the step is a 320th of the span.
void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  // Subtracting as unsigned keeps the wrap defined, and reading the result as signed takes the
  // short way round: from INT32_MAX - 3 cells to INT32_MIN + 9 cells is 786433 units, a step of
  // 2457. Spans under 320 units give a step of zero.
  const int32_t sx =
      static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0)) / 320;
  const int32_t sy =
      static_cast<int32_t>(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0)) / 320;
  for (int16_t i = 0; i < 320; ++i) {
    // The shift by 15 leaves heights in half units, 0..510, the scale that hy uses.
    const int32_t h = sample(HMap, x0, y0) >> 15;
    const int32_t c = sample(CMap, x0, y0);
    // Row 100 is the horizon, and larger map values land lower on the page. With hy 220 and s
    // 7680, a height of 200 gives -20 * 7680 >> 11 = -75, so row 25.
    const int32_t y = (((h - hy) * s) >> 11) + 100;
    draw_column(static_cast<int16_t>(y), i, c);
    // Added as unsigned because positions may run over the end of 32 bits, where signed addition
    // would be undefined.
    x0 = static_cast<int32_t>(static_cast<uint32_t>(x0) + static_cast<uint32_t>(sx));
    y0 = static_cast<int32_t>(static_cast<uint32_t>(y0) + static_cast<uint32_t>(sy));
  }
}

// The synthesis as first written: one cell, one pixel, one draw at a time.
struct Generator {
  uint32_t state;
  // The state advances before it is read, and bits 16..30 are returned, so a draw is 0..32767.
  // From state 1 the first draw is 346.
  int next() {
    state = state * 22695477u + 1u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

int clamp(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

// Shades each cell by its diagonal neighbour's height minus its own, so level ground gives 128.
// Differences beyond the byte range are clamped: -200 gives 0 and 200 gives 255.
void ComputeCMap(const uint8_t* h, uint8_t* c) {
  for (int j = 0; j < 256; ++j)
    for (int i = 0; i < 256; ++i) {
      // The 16-bit cast wraps the row as the mask wraps the column, so cell (255, 255) looks at
      // cell 0.
      const uint16_t n = static_cast<uint16_t>(((i + 1) * 256) + ((j + 1) & 0xFF));
      c[i * 256 + j] = static_cast<uint8_t>(clamp(h[n] - h[i * 256 + j] + 128));
    }
}

// Seeds scattered cells, smooths them in four passes, scales them up and derives the colour map.
// Cells the seeding skips keep what the store held before, so the result depends on the starting
// contents as well as on the generator.
void ComputeMap(uint8_t* h, uint8_t* c, Generator& g) {
  uint16_t i = 0;
  while (i < 65530) {
    // Each draw has its own statement because C++ does not fix the order of calls within one
    // expression, and the sequence of draws must match.
    const int r1 = g.next();
    const int r2 = g.next();
    // The product is at most 127 * 2 = 254, so it fits a byte. A third of the remainders of r2
    // make the cell zero.
    h[i] = static_cast<uint8_t>(((r1 % 256) / 2) * (r2 % 3));
    const int r3 = g.next();
    // The step is 0..3. A step of zero seeds the same cell again with fresh draws, and the last
    // step reaches 65532 at most, so the 16-bit index cannot wrap and restart the loop.
    i = static_cast<uint16_t>(i + r3 % 4);
  }
  // The smoothing works in place: the cells above and to the left are usually new already, while
  // those below and to the right are still old. Another scan order would give other bytes.
  for (int p = 0; p < 4; ++p)
    for (uint16_t ii = 0; ii < 256; ++ii) {
      const auto row = static_cast<uint16_t>(ii * 256);
      for (uint16_t j = 0; j < 256; ++j) {
        const auto below = static_cast<uint16_t>(((row + 256) & 0xFF00) + j);
        const auto right = static_cast<uint16_t>(row + ((j + 1) & 0xFF));
        const auto above = static_cast<uint16_t>(((row + 0xFF00) & 0xFF00) + j);
        const auto left = static_cast<uint16_t>(row + ((j - 1) & 0xFF));
        // The sum is cut to a byte before the shift, so it wraps: four neighbours of 100 sum to
        // 400, become 144 and give 36, not 100. Every smoothed cell is therefore 0..63.
        const auto sum = static_cast<uint8_t>(h[below] + h[right] + h[above] + h[left]);
        h[static_cast<uint16_t>(row + j)] = static_cast<uint8_t>(sum >> 2);
      }
    }
  // Smoothed values of 32 and above all saturate at 255. The colour map is computed after this
  // step because it compares the final heights.
  for (int k = 0; k < 65536; ++k) h[k] = static_cast<uint8_t>(clamp(8 * h[k]));
  ComputeCMap(h, c);
}

// Smooths the left `width` columns of a 320-byte row in place, wrapping at `width` and at row 200.
// The sum stays an int here, so four neighbours of 100 give 100, unlike in the height map's
// smoothing.
void blur(uint8_t* b, int width) {
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < width; ++i) {
      const int sum = b[j * 320 + (i + 1) % width] + b[j * 320 + (i + width - 1) % width] +
                      b[((j + 1) % 200) * 320 + i] + b[((j + 199) % 200) * 320 + i];
      b[j * 320 + i] = static_cast<uint8_t>(sum >> 2);
    }
}

// Seeds noise, blurs it, enlarges it through v, adds grain, blurs again and lifts the result into
// the sky range. Both stores are changed, and v is left holding the enlarged picture.
void calc_back(uint8_t* b, uint8_t* v, Generator& g) {
  uint16_t off = 0;
  for (int iy = 0; iy < 200; ++iy) {
    int ix = 0;
    while (ix < 320) {
      // The divisor falls from 255 in row 0 to 56 in row 199, so it is never zero and the seeds
      // get darker downwards.
      b[off] = static_cast<uint8_t>(g.next() % (255 - iy));
      const int step = g.next() % 5 + 1;
      ix += step;
      off = static_cast<uint16_t>(off + step);
    }
    // off runs on from the overshoot of the row's last step instead of restarting at iy * 320.
    // Each row adds 321..325, so the last row writes beyond byte 64000: the store must be larger
    // than the page, yet 65000 still fits 16 bits.
    off = static_cast<uint16_t>(off + 1);
  }
  for (int p = 0; p < 5; ++p) blur(b, 160);
  // Each source byte becomes a block 16 pixels wide and 2 high, so only the first 20 columns and
  // 100 rows of the blurred noise are used.
  for (int iy = 0; iy < 200; ++iy)
    for (int ix = 0; ix < 320; ++ix) v[iy * 320 + ix] = b[(iy / 2) * 320 + ix / 16];
  // One draw per pixel, in page order. A value of 40 with a draw giving 10 becomes 60, while 5
  // with 31 would be -52 and becomes 0.
  for (int o = 0; o < 64000; ++o) b[o] = static_cast<uint8_t>(clamp(2 * (v[o] - g.next() % 32)));
  for (int p = 0; p < 8; ++p) blur(b, 320);
  // Puts every page byte in 192..255; anything that was 63 or more ends at 255.
  for (int o = 0; o < 64000; ++o) b[o] = static_cast<uint8_t>(clamp(b[o] + 192));
}

}  // namespace ref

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
  // GoogleTest runs this even after a fatal assertion in the test body, so a failed comparison
  // does not leak random tables either.
  void TearDown() override {
    rand_state = saved_rand_;
    std::memcpy(HMap, saved_h_.data(), kMapCells);
    std::memcpy(CMap, saved_c_.data(), kMapCells);
    std::memcpy(Video, saved_v_.data(), kStoreBytes);
    std::memcpy(back, saved_b_.data(), kStoreBytes);
    std::memcpy(lasty, saved_ly_, sizeof lasty);
    std::memcpy(lastc, saved_lc_, sizeof lastc);
  }

  void fill_random(uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(rng_());
  }

  // The fixed seed repeats the same fixtures on each run, and each test gets its own fixture
  // object, so its data does not depend on which tests ran before.
  std::mt19937 rng_{20240611};

 private:
  std::vector<uint8_t> saved_h_, saved_c_, saved_v_, saved_b_;
  int32_t saved_ly_[kColumns], saved_lc_[kColumns];
  uint32_t saved_rand_ = 0;
};

// Column states: as a frame leaves them, and ones no frame produces.
enum class State { Fresh, Frame, BelowPage, Wild };

// Holds what drawing a slice changes, the page and the column state. The video copy spans the
// whole store, so a stray write past the page shows up as well.
struct Snapshot {
  std::vector<uint8_t> video;
  std::vector<int32_t> ly, lc;
  static Snapshot take() {
    return {std::vector<uint8_t>(Video, Video + kStoreBytes),
            std::vector<int32_t>(lasty, lasty + kColumns),
            std::vector<int32_t>(lastc, lastc + kColumns)};
  }
  void restore() const {
    std::memcpy(Video, video.data(), kStoreBytes);
    std::memcpy(lasty, ly.data(), sizeof lasty);
    std::memcpy(lastc, lc.data(), sizeof lastc);
  }
};

// Compares whole vectors first and goes byte by byte only on a difference, to name the first one.
// The fatal assertions leave this helper only, so the caller carries on with its next case.
void expect_same(const Snapshot& want, const Snapshot& got, const std::string& what) {
  if (want.video == got.video && want.ly == got.ly && want.lc == got.lc) return;
  for (int k = 0; k < kStoreBytes; ++k)
    ASSERT_EQ(want.video[k], got.video[k])
        << what << ": Video byte " << k << " (row " << k / 320 << ", column " << k % 320 << ")";
  for (int i = 0; i < kColumns; ++i) {
    ASSERT_EQ(want.ly[i], got.ly[i]) << what << ": lasty[" << i << "]";
    ASSERT_EQ(want.lc[i], got.lc[i]) << what << ": lastc[" << i << "]";
  }
}

class LineEquivalence : public Equivalence {
 protected:
  void set_state(State st) {
    for (int i = 0; i < kColumns; ++i) {
      const uint32_t r = static_cast<uint32_t>(rng_());
      switch (st) {
        case State::Fresh:
          lasty[i] = 200;
          lastc[i] = -1;
          break;
        case State::Frame:
          lasty[i] = static_cast<int32_t>(r % 201);
          // 0..255 * 65536 is the full range `sample` can return; about one column in seven has no
          // colour yet.
          lastc[i] = r % 7 == 0 ? -1 : static_cast<int32_t>(rng_() % (255 * 65536 + 1));
          break;
        case State::BelowPage:  // rows under the page to skip
          lasty[i] = 150 + static_cast<int32_t>(r % 300);
          lastc[i] = static_cast<int32_t>(rng_() % (255 * 65536 + 1));
          break;
        case State::Wild:  // beyond 16 bits, negative, colours past 2^24
          lasty[i] = static_cast<int32_t>(rng_() % 90000) - 45000;
          lastc[i] = r % 5 == 0 ? -1 : static_cast<int32_t>(rng_() % (1u << 30)) - (1 << 29);
          break;
      }
    }
  }

  // Runs both walks from the same maps, page and column state.
  void compare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s, State st,
               const std::string& what) {
    // Random bytes on the page expose a row that only one of the walks writes.
    fill_random(Video, kStoreBytes);
    set_state(st);
    const Snapshot before = Snapshot::take();
    ref::Line(x0, y0, x1, y1, hy, s);
    const Snapshot want = Snapshot::take();
    before.restore();
    // The unqualified name is the engine's routine, run from the restored state so that both walks
    // start alike.
    Line(x0, y0, x1, y1, hy, s);
    expect_same(want, Snapshot::take(), what);
  }
};

TEST_F(LineEquivalence, SpansAcrossEverySeam) {
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  constexpr int32_t C = 65536;  // one cell
  struct Span {
    const char* what;
    int32_t x0, y0, x1, y1;
  };
  // The last two spans step 6.25 and about 102 cells per column, so neighbouring columns share no
  // map cells.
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
  // 7680 and 404 are the scales of the nearest and farthest slices of a frame: 30720 / 4 at d = 0
  // and 30720 / 76 at d = 36.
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
    if (round % 50 == 0) {
      fill_random(HMap, kMapCells);
      fill_random(CMap, kMapCells);
    }
    // Spans of a frame's sizes (up to 36 half cells away), anywhere.
    const auto x0 = static_cast<int32_t>(rng_()), y0 = static_cast<int32_t>(rng_());
    const double th = static_cast<double>(rng_() % 100000) / 100000.0 * 2 * M_PI,
                 r = static_cast<double>(rng_() % 37) * 32768.0;
    // The offset goes through a signed integer first because converting a negative double straight
    // to unsigned is undefined. The unsigned sum then wraps past the end of 32 bits.
    const auto x1 = static_cast<int32_t>(
        static_cast<uint32_t>(x0) + static_cast<uint32_t>(static_cast<int32_t>(std::cos(th) * r)));
    const auto y1 = static_cast<int32_t>(
        static_cast<uint32_t>(y0) + static_cast<uint32_t>(static_cast<int32_t>(std::sin(th) * r)));
    // Gives -35..475, exactly the eye heights a frame can have: a ground height of 0..510 less 35.
    const int32_t hy = static_cast<int32_t>(rng_() % 511) - 35;
    const int32_t s = 404 + static_cast<int32_t>(rng_() % (7680 - 404 + 1));
    compare(x0, y0, x1, y1, hy, s, round % 3 == 0 ? State::Fresh : State::Frame,
            "round " + std::to_string(round));
  }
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
  // Tops lie on the page, while y runs from -250 to 249, so hidden, visible and clipped fills all
  // occur.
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
    // The largest multiple of d below 2^24: 16776960 for 256. A quotient changes at its multiples,
    // so each is tried with its neighbours on both sides and in both signs.
    const int32_t top = ((1 << 24) - 1) / d * d;
    for (int32_t m : {top, top - d, top / 2 / d * d, d * 1000})
      for (int32_t e = -1; e <= 1; ++e) {
        ns.push_back(m + e);
        ns.push_back(-(m + e));
      }
    for (int32_t n : ns) {
      // Neighbours of a multiple can fall outside the range: for d = 1 the top is 2^24 - 1, and
      // one more is dropped here.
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

TEST_F(Equivalence, ViewMatchesSlicesDrawnThroughTheReference) {
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  fill_random(back, kPageBytes);
  struct Camera {
    int32_t x, y;
    float a;
  };
  const Camera cams[] = {{128 * 65535, 128 * 65535, 0.0f},
                         {-1, -1, 2.5f},
                         {255 * 65536 + 0xF000, 0x800, -1.2f},
                         {INT32_MAX - 0x1000, INT32_MIN + 0x1000, 4.0f},
                         {77 * 65536 + 0x1234, 201 * 65536 + 0xABCD, 100.0f}};
  for (const Camera& cam : cams) {
    View(cam.x, cam.y, cam.a);
    // The result is copied out because the reference frame below is drawn into the same page and
    // column arrays.
    const std::vector<uint8_t> got(Video, Video + kPageBytes);
    const std::vector<int32_t> got_ly(lasty, lasty + kColumns), got_lc(lastc, lastc + kColumns);

    // The frame as View builds it, with every slice through ref::Line.
    back_to_page(ftol(static_cast<double>(cam.a) * (320.0 / M_PI)));
    for (int i = 0; i < kColumns; ++i) {
      lasty[i] = 200;
      lastc[i] = -1;
    }
    // The eye is 35 half units off the ground under the camera. For the slice at d = 0 that gives
    // 35 * 7680 >> 11 = 131, row 231, so it draws nothing and only sets each column's starting
    // colour.
    const int32_t hy = (ref::sample(HMap, cam.x, cam.y) >> 15) - 35;
    const double thL = static_cast<double>(cam.a) - 2.0 * M_PI / 7.0;
    const double thR = static_cast<double>(cam.a) + 2.0 * M_PI / 7.0;
    // Slices go from near to far, as lasty needs in order to hide the ground behind.
    for (int32_t d = 0; d < 40;) {
      const double r = static_cast<double>(static_cast<float>(d) * 65536.0f);
      ref::Line(ftol(std::cos(thL) * r * 0.5f + cam.x), ftol(std::sin(thL) * r * 0.5f + cam.y),
                ftol(std::cos(thR) * r * 0.5f + cam.x), ftol(std::sin(thR) * r * 0.5f + cam.y), hy,
                30720 / (2 * d + 4));
      // Each test sees d as already advanced, so the steps add up: 15 goes to 17, 25 to 29, 29 to
      // 36, and 36 to 43, which ends the loop.
      d = d + 1;
      if (d > 15) d = d + 1;
      if (d > 25) d = d + 2;
      if (d > 32) d = d + 3;
    }
    for (int k = 0; k < kPageBytes; ++k)
      ASSERT_EQ(Video[k], got[k]) << "camera " << cam.x << "," << cam.y << " byte " << k;
    for (int i = 0; i < kColumns; ++i) {
      ASSERT_EQ(lasty[i], got_ly[i]) << i;
      ASSERT_EQ(lastc[i], got_lc[i]) << i;
    }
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
    back_to_page(xo);
    // Units of two pixels, row by row, with the row's wrap.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(xo) + 65536u);
    // The second remainder brings negative values into 0..159. xo 0 starts at unit 96 and xo 64 at
    // unit 0; INT32_MAX wraps to a negative t with remainder -33 and starts at 127.
    const int32_t s = (t % 160 + 160) % 160;
    for (int yy = 0, off = 0; yy < 32000; yy += 160) {
      int x = s;
      for (int ix = 0; ix < 160; ++ix, ++off, ++x) {
        if (x >= 160) x -= 160;
        ASSERT_EQ(Video[2 * off], back[2 * (yy + x)]) << "xo " << xo << " unit " << off;
        ASSERT_EQ(Video[2 * off + 1], back[2 * (yy + x) + 1]) << "xo " << xo << " unit " << off;
      }
    }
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
    // The starting heights are copied before either version runs, since unseeded cells carry over
    // into the smoothing.
    std::vector<uint8_t> h(HMap, HMap + kMapCells), c(kMapCells);
    ref::Generator g{seed};
    ref::ComputeMap(h.data(), c.data(), g);
    rand_state = seed;
    ComputeMap();
    // Equal end states show that both versions made the same draws, even where an extra one would
    // leave the maps unchanged.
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
  // Random neighbours differ by anything from -255 to 255, so both ends of the clamp are reached.
  fill_random(HMap, kMapCells);
  ComputeCMap();
  std::vector<uint8_t> c(kMapCells);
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
    // Both stores are copied in full: the seeding leaves gaps that keep old bytes, and it writes
    // beyond the page.
    std::vector<uint8_t> b(back, back + kStoreBytes), v(Video, Video + kStoreBytes);
    ref::Generator g{seed};
    ref::calc_back(b.data(), v.data(), g);
    rand_state = seed;
    calc_back();
    EXPECT_EQ(rand_state, g.state) << "round " << round;
    for (int k = 0; k < kStoreBytes; ++k) {
      ASSERT_EQ(back[k], b[k]) << "round " << round << ": back byte " << k << " (row " << k / 320
                               << ", column " << k % 320 << ")";
      // Video is checked too because the enlarged picture stays there, and the bytes after the
      // page must be left as they were.
      ASSERT_EQ(Video[k], v[k]) << "round " << round << ": Video byte " << k;
    }
  }
}

}  // namespace

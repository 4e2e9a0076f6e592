// Every build of the span walk against the plain one: the same bytes, the
// same column state. Each case runs the plain path first, then the path under
// test from the same maps, page and column state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "machine/machine.h"
#include "render/render.h"
#include "render/span_path.h"
#include "sky/sky.h"
#include "support.h"
#include "tests/column_states.h"
#include "terrain/terrain.h"

namespace {

using namespace flyover;

// One map cell in the 16.16 fixed-point coordinates that Line and View take: the upper half counts
// cells, the lower half is the fraction within one.
constexpr int32_t kCell = 65536;

// Plain is listed for the test that forces each path; the comparison loops skip it, as it supplies
// the expected result.
const SpanPath kPaths[] = {SpanPath::Plain, SpanPath::Sse2, SpanPath::Avx2};

using test::same;
using test::Snapshot;
using test::State;
using test::kStates;
using test::kStateNames;

// Keeps the engine's tables, pages, column state and chosen path as they
// were, so the random contents here leave nothing behind.
class SpanPaths : public ::testing::Test {
 protected:
  // Each vector holds two arrays end to end, HMap before CMap and Video before back. TearDown
  // copies them out by the same offsets, so the two methods must change together.
  void SetUp() override {
    path_ = span_path();
    maps_.assign(HMap, HMap + kMapCells);
    maps_.insert(maps_.end(), CMap, CMap + kMapCells);
    pages_.assign(Video, Video + kStoreBytes);
    pages_.insert(pages_.end(), back, back + kStoreBytes);
    screen_.assign(display_memory, display_memory + kScreenBytes);
    state_ = Snapshot::take();
  }
  // Runs after a failed assertion too, so a mismatch halfway through a test still puts the tables
  // and the chosen path back.
  void TearDown() override {
    set_span_path(path_);
    std::memcpy(HMap, maps_.data(), kMapCells);
    std::memcpy(CMap, maps_.data() + kMapCells, kMapCells);
    std::memcpy(Video, pages_.data(), kStoreBytes);
    std::memcpy(back, pages_.data() + kStoreBytes, kStoreBytes);
    std::memcpy(display_memory, screen_.data(), kScreenBytes);
    state_.restore();
  }

  // Takes one draw per byte and keeps its low eight bits, so adding or removing a call changes the
  // contents of everything filled later in the same test.
  void fill_random(uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(rng_());
  }

  void set_state(State st) { test::set_state(st, rng_); }

  // One slice on every path the CPU runs, against the plain path.
  void compare_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s, State st,
                    const std::string& what) {
    // Random bytes under the slice make a pixel that only one of the two paths writes stand out.
    fill_random(Video, kStoreBytes);
    set_state(st);
    // Taken after the fill and set_state, since this is the start that each further path is put
    // back to.
    const Snapshot before = Snapshot::take();
    ASSERT_TRUE(set_span_path(SpanPath::Plain));
    Line(x0, y0, x1, y1, hy, s);
    const Snapshot want = Snapshot::take();
    for (SpanPath p : kPaths) {
      // set_span_path returns false for a path the CPU cannot run, and that path is passed over
      // rather than failed.
      if (p == SpanPath::Plain || !set_span_path(p)) continue;
      // Without this the plain path's pixels would still be in place, and a path that drew nothing
      // would pass.
      before.restore();
      Line(x0, y0, x1, y1, hy, s);
      ASSERT_TRUE(same(want, Snapshot::take()))
          << span_path_name(p) << ", " << what << ", hy " << hy << ", s " << s << ", state "
          << kStateNames[static_cast<int>(st)];
    }
  }

  // The seed is fixed and googletest builds a new fixture for each test, so a test gets the same
  // numbers whether it runs alone or after others.
  std::mt19937 rng_{18};

 private:
  SpanPath path_ = SpanPath::Plain;
  std::vector<uint8_t> maps_, pages_, screen_;
  Snapshot state_;
};

TEST_F(SpanPaths, EachPathCanBeForcedWhereTheCpuRunsIt) {
  EXPECT_TRUE(span_path_available(SpanPath::Plain));
#if defined(__SSE2__)
  EXPECT_TRUE(span_path_available(SpanPath::Sse2));
#endif
#if defined(__x86_64__) || defined(__i386__)
  // Asks the processor at run time, because a build for plain x86 may run on a machine with or
  // without AVX2.
  EXPECT_EQ(span_path_available(SpanPath::Avx2), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(span_path_available(SpanPath::Avx2));
#endif
  for (SpanPath p : kPaths) {
    const SpanPath was = span_path();
    if (span_path_available(p)) {
      EXPECT_TRUE(set_span_path(p)) << span_path_name(p);
      EXPECT_EQ(span_path(), p) << span_path_name(p);
    } else {
      // A refused path must leave the current one in force; the loops that skip unavailable paths
      // count on a clean refusal.
      EXPECT_FALSE(set_span_path(p)) << span_path_name(p);
      EXPECT_EQ(span_path(), was) << span_path_name(p);
    }
  }
}

TEST_F(SpanPaths, SpansAcrossSeamsCornersAndTheWrap) {
  // The maps are filled once for all the spans; compare_line renews only the page and the column
  // state.
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  struct Span {
    const char* what;
    int32_t x0, y0, x1, y1;
  };
  // Ends are given in cells plus a fraction, and cell numbers wrap at 256: "across column 255"
  // runs from 250.94 to 262, which is column 6. "Just before a corner" starts in cell 29 with
  // fraction 0xFFFF. "32-bit wrap on a corner" ends at INT32_MAX + 1 - 20 cells, exactly 20 cells
  // below INT32_MIN once wrapped. Over a row of 320 pixels, 100 cells make about a third of a cell
  // per pixel and 2000 make 6.25.
  const Span spans[] = {
      {"no step", 100 * kCell + 0x1234, 50 * kCell + 0x8765, 100 * kCell + 0x1234,
       50 * kCell + 0x8765},
      {"inside one cell", 10 * kCell + 0x100, 20 * kCell + 0x200, 10 * kCell + 0x9000,
       20 * kCell + 0x4000},
      {"from a cell corner", 30 * kCell, 40 * kCell, 42 * kCell, 47 * kCell},
      {"just before a corner", 30 * kCell - 1, 40 * kCell - 1, 18 * kCell - 1, 52 * kCell - 1},
      {"along a cell edge", 60 * kCell, 9 * kCell + 0x8000, 60 * kCell, 31 * kCell + 0x8000},
      {"diagonal through corners", 5 * kCell, 5 * kCell, 25 * kCell, 25 * kCell},
      {"far slice, rising x and y", 40 * kCell, 60 * kCell, 68 * kCell + 0x3456,
       71 * kCell + 0x789A},
      {"falling x, rising y", 90 * kCell + 0x1111, 30 * kCell, 62 * kCell, 58 * kCell + 0x2222},
      {"falling both", 200 * kCell, 180 * kCell, 172 * kCell + 5, 152 * kCell + 7},
      {"across column 255", 250 * kCell + 0xF000, 7 * kCell, 262 * kCell, 12 * kCell},
      {"across row 255", 3 * kCell, 253 * kCell, 9 * kCell, 266 * kCell},
      {"across both seams", 251 * kCell, 252 * kCell, 263 * kCell, 261 * kCell},
      {"negative coordinates", -3 * kCell - 1, -1, -25 * kCell, -17 * kCell},
      {"32-bit wrap", INT32_MAX - 3 * kCell, INT32_MIN + 5 * kCell, INT32_MIN + 9 * kCell,
       INT32_MAX - 8 * kCell},
      {"32-bit wrap on a corner", INT32_MIN, INT32_MIN, INT32_MAX - 20 * kCell + 1,
       INT32_MIN + 15 * kCell},
      {"a cell every 3 columns", 0, 0, 100 * kCell, 70 * kCell},
      {"several cells per column", 0, 0, 2000 * kCell, -1500 * kCell},
      {"half the 32-bit range", 0, 0, INT32_MAX, INT32_MIN},
  };
  // Of the values below, hy 40000 and -33000 and s 32768 do not fit in a signed 16-bit number.
  struct Projection {
    int32_t hy, s;
  };
  // A frame's projections, and ones beyond what the lanes take.
  const Projection projections[] = {{220, 7680}, {220, 404},   {-35, 1462},  {475, 2048},
                                    {0, 0},      {300, -5000}, {220, 32768}, {40000, 3},
                                    {-33000, 1}, {600, 30000}};
  for (const Span& sp : spans)
    for (const Projection& pr : projections)
      for (State st : kStates) {
        compare_line(sp.x0, sp.y0, sp.x1, sp.y1, pr.hy, pr.s, st, sp.what);
        // A failed ASSERT leaves only compare_line, not its caller, so the test has to look for
        // the failure and stop here itself.
        if (HasFatalFailure()) return;
      }
}

TEST_F(SpanPaths, RandomSpansOfAFramesSizes) {
  for (int round = 0; round < 400; ++round) {
    // True for round 0 as well, so the maps are random before the first slice. As 50 is a multiple
    // of 5, each of the five states gets ten rounds on each pair of maps.
    if (round % 50 == 0) {
      fill_random(HMap, kMapCells);
      fill_random(CMap, kMapCells);
    }
    const test::RandomSlice sl = test::random_slice(rng_, 80);
    compare_line(sl.x0, sl.y0, sl.x1, sl.y1, sl.hy, sl.s, kStates[round % 5], "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Whole frames through View, the page as it reaches the screen included.
struct Camera {
  // Position in the same 1/65536 cell units as a slice's ends.
  int32_t x, y;
  float a;
};

// Adds a whole-frame comparison to the fixture and inherits its saving and restoring, so these
// tests may also overwrite the maps, the backdrop and the screen.
class SpanPathViews : public SpanPaths {
 protected:
  // One frame on every path the CPU runs, against the plain path.
  void compare_view(const Camera& cam) {
    fill_random(Video, kStoreBytes);
    fill_random(display_memory, kScreenBytes);
    const Snapshot before = Snapshot::take();
    // The screen is kept apart from the snapshot, so it needs its own copy before the frame, its
    // own restore for each path and its own comparison after it.
    const std::vector<uint8_t> screen_before(display_memory, display_memory + kScreenBytes);
    ASSERT_TRUE(set_span_path(SpanPath::Plain));
    View(cam.x, cam.y, cam.a);
    const Snapshot want = Snapshot::take();
    const std::vector<uint8_t> screen(display_memory, display_memory + kScreenBytes);
    for (SpanPath p : kPaths) {
      if (p == SpanPath::Plain || !set_span_path(p)) continue;
      before.restore();
      // Puts the random screen back, so that a path whose frame did not reach the screen cannot
      // pass on the plain path's picture.
      std::memcpy(display_memory, screen_before.data(), kScreenBytes);
      View(cam.x, cam.y, cam.a);
      ASSERT_TRUE(same(want, Snapshot::take()))
          << span_path_name(p) << ", camera " << cam.x << "," << cam.y << " heading " << cam.a;
      ASSERT_TRUE(std::memcmp(display_memory, screen.data(), kScreenBytes) == 0)
          << span_path_name(p) << ": the screen differs, camera " << cam.x << "," << cam.y;
    }
  }
};

TEST_F(SpanPathViews, OnEverySeamAndTheWrap) {
  fill_random(HMap, kMapCells);
  fill_random(CMap, kMapCells);
  fill_random(back, kPageBytes);
  // 128 * 65535 is 128 units short of the corner of cell 128, so that camera stands in cell 127.
  // The pair near INT32_MAX and INT32_MIN is a sixteenth of a cell from the 32-bit wrap on both
  // axes.
  const Camera cams[] = {{128 * 65535, 128 * 65535, 0.0f},
                         {-1, -1, 2.5f},
                         {0, 0, 0.785f},
                         {255 * kCell + 0xF000, 0x800, -1.2f},
                         {INT32_MAX - 0x1000, INT32_MIN + 0x1000, 4.0f},
                         {77 * kCell + 0x1234, 201 * kCell + 0xABCD, 100.0f}};
  for (const Camera& cam : cams) {
    compare_view(cam);
    if (HasFatalFailure()) return;
  }
}

// From the top of a peak over a plain the far slices reach hundreds of rows
// above the near ones' tops in one step, more than a frame's vector lanes
// take: those columns go one by one within the frame.
TEST_F(SpanPathViews, FromAPeakOverAPlain) {
  // The peak is 5 by 5 cells, 126 to 130 each way, at the greatest height a byte holds; the camera
  // below stands at the centre of its middle cell, 128.5 in x and y.
  std::memset(HMap, 0, kMapCells);
  for (int y = 126; y < 131; ++y)
    for (int x = 126; x < 131; ++x) HMap[y * 256 + x] = 255;
  fill_random(CMap, kMapCells);
  fill_random(back, kPageBytes);
  for (float a : {0.0f, 1.3f, 3.9f}) {
    compare_view({128 * kCell + 0x8000, 128 * kCell + 0x8000, a});
    if (HasFatalFailure()) return;
  }
}

// The program's own course: every pass's screen on each path against the
// plain path's, from the same start.
TEST_F(SpanPaths, TheAutopilotsCourse) {
  constexpr int kPasses = 400;
  ASSERT_TRUE(set_span_path(SpanPath::Plain));
  // No host is attached and no key bytes are raised, so nothing but the program's own state steers
  // the course.
  test::start_program();
  std::vector<std::vector<uint8_t>> screens;
  for (int n = 0; n < kPasses; ++n) {
    frame_pass();
    // Every pass's screen is kept, not just the last, so that a mismatch is reported at the first
    // pass where it appears.
    screens.emplace_back(display_memory, display_memory + kScreenBytes);
  }
  for (SpanPath p : kPaths) {
    if (p == SpanPath::Plain || !set_span_path(p)) continue;
    // Starts the program afresh for each path; otherwise the second course would go on from pass
    // 400 of the first and match none of the stored screens.
    test::start_program();
    for (int n = 0; n < kPasses; ++n) {
      frame_pass();
      ASSERT_TRUE(
          std::memcmp(display_memory, screens[static_cast<size_t>(n)].data(), kScreenBytes) == 0)
          << span_path_name(p) << ": pass " << n;
    }
  }
}

}  // namespace

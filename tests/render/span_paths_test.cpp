// Every form of the span walk against the reference form (tests/reference.h):
// the plain walk (Line) from any column state, and each vector build as
// frames run it, from the column states a frame passes through. The same
// bytes and the same column state, on random maps and pages, across every
// seam.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "machine/machine.h"
#include "render/render.h"
#include "render/span.h"
#include "render/span_path.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/column_states.h"
#include "tests/reference.h"
#include "tests/support.h"

namespace {

using namespace flyover;
using test::Snapshot;
using test::State;

constexpr int32_t kCell = 65536;

const SpanPath kPaths[] = {SpanPath::Plain, SpanPath::Sse2, SpanPath::Avx2};

struct Slice {
  int32_t x0, y0, x1, y1, hy, s;
};

std::string describe(const Slice& sl) {
  return "slice " + std::to_string(sl.x0) + "," + std::to_string(sl.y0) + " to " +
         std::to_string(sl.x1) + "," + std::to_string(sl.y1) + ", hy " + std::to_string(sl.hy) +
         ", s " + std::to_string(sl.s);
}

// Keeps the engine's tables, pages, column state and chosen path as they
// were, so the random contents here leave nothing behind.
class SpanPaths : public ::testing::Test {
 protected:
  void SetUp() override { path_ = span_path(); }
  void TearDown() override { set_span_path(path_); }

  void fill_random(uint8_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(rng_());
  }
  void random_maps() {
    fill_random(HMap, kMapCells);
    fill_random(CMap, kMapCells);
  }

  // The slices in turn from a fresh column state over a random page: the
  // reference form, then Line, then a frame on every vector build the CPU
  // runs. The vector builds draw only within frames, so they start fresh as
  // a frame does and reach other states through the slices before.
  void compare_frame(const std::vector<Slice>& slices, const std::string& what) {
    fill_random(Video, kStoreBytes);
    test::set_state(State::Fresh, rng_);
    const Snapshot before = Snapshot::take();
    for (const Slice& sl : slices) ref::Line(sl.x0, sl.y0, sl.x1, sl.y1, sl.hy, sl.s);
    const Snapshot want = Snapshot::take();

    before.restore();
    for (const Slice& sl : slices) Line(sl.x0, sl.y0, sl.x1, sl.y1, sl.hy, sl.s);
    ASSERT_TRUE(test::same(want, Snapshot::take())) << "Line, " << what;

    for (SpanPath p : kPaths) {
      if (!set_span_path(p)) continue;
      before.restore();
      open_frame();
      for (const Slice& sl : slices) frame_line(sl.x0, sl.y0, sl.x1, sl.y1, sl.hy, sl.s);
      close_frame();
      ASSERT_TRUE(test::same(want, Snapshot::take()))
          << span_path_name(p) << " in a frame, " << what;
    }
  }

  std::mt19937 rng_{18};

 private:
  SpanPath path_ = SpanPath::Plain;
  test::KeepTables kept_;
};

TEST_F(SpanPaths, OnlyAPathThisBuildAndCpuRunCanBeChosen) {
  EXPECT_TRUE(span_path_available(SpanPath::Plain));
#if defined(__SSE2__)
  // Else every vector comparison here would be skipped and pass unseen.
  EXPECT_TRUE(span_path_available(SpanPath::Sse2));
#endif
  for (SpanPath p : kPaths) {
    const SpanPath was = span_path();
    EXPECT_EQ(set_span_path(p), span_path_available(p)) << span_path_name(p);
    EXPECT_EQ(span_path(), span_path_available(p) ? p : was) << span_path_name(p);
  }
}

// Each span under each projection, drawn from each state a frame's column
// state passes through: fresh; part-way down, after one of a frame's
// slices; every column reached to the top within the lanes' row counts;
// and every column reached past them (more than 256 rows in one step).
TEST_F(SpanPaths, SpansAcrossSeamsCornersAndTheWrapFromEveryFrameState) {
  random_maps();
  struct Span {
    const char* what;
    int32_t x0, y0, x1, y1;
  };
  const Span spans[] = {
      {"no step", 100 * kCell + 0x1234, 50 * kCell + 0x8765, 100 * kCell + 0x1234,
       50 * kCell + 0x8765},
      {"inside one cell", 10 * kCell + 0x100, 20 * kCell + 0x200, 10 * kCell + 0x9000,
       20 * kCell + 0x4000},
      {"step under 320 units", 5 * kCell, 5 * kCell, 5 * kCell + 300, 5 * kCell - 1000},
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
  struct Projection {
    int32_t hy, s;
  };
  // A frame's projections, and ones beyond what the vector samplers' lanes
  // take; the last puts low ground on rows -32700 and above, more than 32767
  // rows above a fresh column, where draw_column's 16-bit row count wraps.
  const Projection projections[] = {{220, 7680}, {220, 404},   {-35, 1462},  {475, 2048},
                                    {0, 0},      {300, -5000}, {220, 32768}, {40000, 3},
                                    {-33000, 1}, {600, 30000}, {16400, 4096}};
  // Over heights 0..510 a scale of 224 spans 56 rows: with hy 1426 every
  // column lands on rows -56..0, reached to the top in at most 256 rows.
  const Slice mid{20 * kCell + 0x4321, 9 * kCell, 48 * kCell, 30 * kCell + 0x1111, 220, 1462};
  struct Before {
    const char* what;
    std::optional<Slice> slice;
  };
  const Before befores[] = {
      {"fresh", std::nullopt},
      {"part-way", mid},
      {"reached to the top", Slice{mid.x0, mid.y0, mid.x1, mid.y1, 1426, 224}},
      {"reached past 256 rows", Slice{mid.x0, mid.y0, mid.x1, mid.y1, 5000, 2048}},
  };
  // The fixture holds: the third state is every column reached to the top.
  test::set_state(State::Fresh, rng_);
  ref::Line(mid.x0, mid.y0, mid.x1, mid.y1, 1426, 224);
  for (int i = 0; i < kColumns; ++i) ASSERT_EQ(lasty[i], 0) << "column " << i;
  for (const Span& sp : spans)
    for (const Projection& pr : projections)
      for (const Before& b : befores) {
        const Slice sl{sp.x0, sp.y0, sp.x1, sp.y1, pr.hy, pr.s};
        std::vector<Slice> slices;
        if (b.slice) slices.push_back(*b.slice);
        slices.push_back(sl);
        compare_frame(slices, std::string(sp.what) + " from " + b.what + ", " + describe(sl));
        if (HasFatalFailure()) return;
      }
}

// Line is the walk for any column state, including those no frame leaves:
// rows below the page still to skip, top rows beyond 16 bits or negative,
// colours past 2^24.
TEST_F(SpanPaths, LineFromColumnStatesNoFrameLeaves) {
  for (int round = 0; round < 400; ++round) {
    if (round % 50 == 0) random_maps();
    const State st = test::kStates[round % 5];
    const test::RandomSlice r = test::random_slice(rng_, round % 2 ? 80 : 5000);
    fill_random(Video, kStoreBytes);
    test::set_state(st, rng_);
    const Snapshot before = Snapshot::take();
    ref::Line(r.x0, r.y0, r.x1, r.y1, r.hy, r.s);
    const Snapshot want = Snapshot::take();
    before.restore();
    Line(r.x0, r.y0, r.x1, r.y1, r.hy, r.s);
    ASSERT_TRUE(test::same(want, Snapshot::take()))
        << "round " << round << ", state " << test::kStateNames[static_cast<int>(st)] << ", "
        << describe({r.x0, r.y0, r.x1, r.y1, r.hy, r.s});
  }
}

// Frames of random slices of a frame's sizes, anywhere on random maps.
TEST_F(SpanPaths, RandomFramesOfAFramesSlices) {
  for (int round = 0; round < 200; ++round) {
    if (round % 25 == 0) random_maps();
    std::vector<Slice> slices;
    const int n = 1 + round % 6;
    for (int k = 0; k < n; ++k) {
      const test::RandomSlice r = test::random_slice(rng_, 80);
      slices.push_back({r.x0, r.y0, r.x1, r.y1, r.hy, r.s});
    }
    compare_frame(slices, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Whole frames through View, the page as it reaches the screen included,
// on every path against the reference View.
struct Camera {
  int32_t x, y;
  float a;
};

class SpanPathViews : public SpanPaths {
 protected:
  void compare_view(const Camera& cam) {
    fill_random(Video, kStoreBytes);
    fill_random(display_memory, kScreenBytes);
    const Snapshot before = Snapshot::take();
    const std::vector<uint8_t> screen_before(display_memory, display_memory + kScreenBytes);
    ref::View(cam.x, cam.y, cam.a);
    const Snapshot want = Snapshot::take();
    const std::vector<uint8_t> screen(display_memory, display_memory + kScreenBytes);
    for (SpanPath p : kPaths) {
      if (!set_span_path(p)) continue;
      before.restore();
      std::memcpy(display_memory, screen_before.data(), kScreenBytes);
      View(cam.x, cam.y, cam.a);
      ASSERT_TRUE(test::same(want, Snapshot::take()))
          << span_path_name(p) << ", camera " << cam.x << "," << cam.y << " heading " << cam.a;
      ASSERT_TRUE(std::memcmp(display_memory, screen.data(), kScreenBytes) == 0)
          << span_path_name(p) << ": the screen differs, camera " << cam.x << "," << cam.y;
    }
  }
};

TEST_F(SpanPathViews, OnEverySeamAndTheWrap) {
  random_maps();
  fill_random(back, kPageBytes);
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

// The program's own course: every pass's screen on each vector path against
// the plain path's, from the same start.
TEST_F(SpanPaths, TheAutopilotsCourse) {
  constexpr int kPasses = 400;
  ASSERT_TRUE(set_span_path(SpanPath::Plain));
  test::start_program();
  std::vector<std::vector<uint8_t>> screens;
  for (int n = 0; n < kPasses; ++n) {
    frame_pass();
    screens.emplace_back(display_memory, display_memory + kScreenBytes);
  }
  for (SpanPath p : kPaths) {
    if (p == SpanPath::Plain || !set_span_path(p)) continue;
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

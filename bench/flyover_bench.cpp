// Benchmarks of the frame's parts, the world synthesis and the whole pass.
// Everything runs over the real world, synthesised once from a fresh start,
// so the figures are those of the program and not of a made-up fixture.
//
//   ./build/bench/flyover_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only
//
// FLYOVER_SPAN_PATH chooses the span walk of the cases that do not force one.
//
// Besides the mean and median of the repetitions each case reports their
// minimum: on a shared machine the least disturbed run is the steadiest figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "flight/flight.h"
#include "host/run/span_path_env.h"
#include "machine/machine.h"
#include "render/render.h"
#include "render/span.h"
#include "render/span_path.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace {

using namespace flyover;

// Cells are 65536 units apart in map positions.
constexpr int32_t kCell = 65536;

void synthesise_world() {
  static bool done = false;
  if (done) return;
  fresh_start();
  start_up();
  done = true;
}

// The patch of `n` x `n` cells (wrapping) whose shades stray least or most
// from level (128): where the view sees flat land or the steepest hills.
struct Patch {
  int x, y;
};
Patch find_patch(int n, bool steepest) {
  // Summed deviations per cell over a wrapped window, by brute force: it runs
  // once, before any timing.
  std::vector<int> dev(kMapCells);
  for (int k = 0; k < kMapCells; ++k) dev[k] = std::abs(CMap[k] - 128);
  Patch best{0, 0};
  long best_sum = steepest ? -1 : 1L << 40;
  for (int y = 0; y < 256; y += 4) {
    for (int x = 0; x < 256; x += 4) {
      long sum = 0;
      for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx) sum += dev[((y + dy) & 255) * 256 + ((x + dx) & 255)];
      if (steepest ? sum > best_sum : sum < best_sum) {
        best_sum = sum;
        best = {x, y};
      }
    }
  }
  return best;
}

// The least of the repetitions, added to every case's aggregates.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct Camera {
  int32_t x, y;
  float a;
};

// The camera of each View case; filled in once the world exists. The flat and
// steep cameras stand at the patch's near corner looking along its diagonal.
std::vector<Camera>& cameras() {
  static std::vector<Camera> c;
  if (c.empty()) {
    synthesise_world();
    const Patch flat = find_patch(24, false);
    const Patch steep = find_patch(24, true);
    c = {
        {128 * 65535, 128 * 65535, 0.0f},  // the program's first frame
        {128 * 65535, 128 * 65535, 2.0f},  // same place, turned
        {flat.x * kCell + kCell / 2, flat.y * kCell + kCell / 2, 0.785f},
        {steep.x * kCell + kCell / 2, steep.y * kCell + kCell / 2, 0.785f},
        {255 * kCell + 0xE000, 0x2000, -2.4f},           // on both seams of the map
        {INT32_MAX - 0x3000, INT32_MIN + 0x3000, 3.9f},  // at the 32-bit wrap
    };
  }
  return c;
}
const char* const kCameraNames[] = {
    "start", "start_turned", "flat", "steep", "map_seam", "int32_wrap",
};

void reset_columns() {
  for (int i = 0; i < kColumns; ++i) {
    lasty[i] = 200;
    lastc[i] = -1;
  }
}

void BM_View(benchmark::State& state) {
  const Camera cam = cameras()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kCameraNames[state.range(0)]);
  for (auto _ : state) {
    View(cam.x, cam.y, cam.a);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_View)->DenseRange(0, 5)->ComputeStatistics("min", least);

// One depth slice from the first frame's camera, d as View forms it, as
// the only slice of a frame: every call draws what a frame's first slice at
// that depth would, on the build of the walk that frames run.
void first_frame_slice(benchmark::State& state, int32_t d) {
  const int32_t x0 = 128 * 65535, y0 = 128 * 65535;
  const double r = d * 65536.0 * 0.5;
  const double th = 2.0 * std::numbers::pi / 7.0;
  const int32_t xL = ftol(std::cos(-th) * r + x0), yL = ftol(std::sin(-th) * r + y0);
  const int32_t xR = ftol(std::cos(th) * r + x0), yR = ftol(std::sin(th) * r + y0);
  const int32_t s = 30720 / (2 * d + 4);
  for (auto _ : state) {
    open_frame();
    frame_line(xL, yL, xR, yR, 220, s);
    close_frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320);
}

void BM_Line(benchmark::State& state) {
  synthesise_world();
  first_frame_slice(state, static_cast<int32_t>(state.range(0)));
}
BENCHMARK(BM_Line)->Arg(1)->Arg(10)->Arg(36)->ComputeStatistics("min", least);

// A frame's worth of column fills without the sampling: 320 columns, each
// filled from the bottom in ten calls that uncover ten rows apiece, with a
// shade that varies from call to call.
void BM_draw_column(benchmark::State& state) {
  synthesise_world();
  for (auto _ : state) {
    reset_columns();
    for (int16_t k = 0; k < 10; ++k) {
      const int16_t y = static_cast<int16_t>(190 - 10 * k);
      for (int16_t i = 0; i < 320; ++i)
        draw_column(y, i, ((i + 37 * k) & 127) * 65536 + 64 * 65536);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 320 * 100);  // pixels
}
BENCHMARK(BM_draw_column)->ComputeStatistics("min", least);

void BM_back_to_page(benchmark::State& state) {
  synthesise_world();
  const int32_t xo = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    back_to_page(xo);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_back_to_page)->Arg(64)->Arg(0)->Arg(65)->ComputeStatistics("min", least);

void BM_move_screen(benchmark::State& state) {
  synthesise_world();
  for (auto _ : state) {
    move_screen(Video, display_memory, kPageBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPageBytes);
}
BENCHMARK(BM_move_screen)->ComputeStatistics("min", least);

// set_pal, ComputeMap and calc_back from program-start state; the resets of
// the maps, pages and generator are not timed.
void BM_WorldSynthesis(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fresh_start();
    state.ResumeTiming();
    set_pal();
    ComputeMap();
    calc_back();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorldSynthesis)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

// One pass of the frame loop as the program runs it: frame, flight and
// autopilot, from the program's start onward.
void BM_Pass(benchmark::State& state) {
  fresh_start();
  start_up();
  for (auto _ : state) {
    frame_pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Pass)->ComputeStatistics("min", least);

// The same work on each build of the span walk, forced: the cases above run
// the one the CPU gets by default.
class ForcedPath {
 public:
  explicit ForcedPath(benchmark::State& state)
      : was_(span_path()), path_(static_cast<SpanPath>(state.range(0))) {
    state.SetLabel(span_path_name(path_));
    ok_ = set_span_path(path_);
    if (!ok_) state.SkipWithError("this CPU does not run the path");
  }
  ~ForcedPath() { set_span_path(was_); }
  bool ok() const { return ok_; }

 private:
  SpanPath was_, path_;
  bool ok_ = false;
};
constexpr int kPlain = static_cast<int>(SpanPath::Plain), kAvx2 = static_cast<int>(SpanPath::Avx2);

void BM_PathView(benchmark::State& state) {
  const Camera cam = cameras()[static_cast<size_t>(state.range(1))];
  ForcedPath forced(state);
  if (!forced.ok()) return;
  for (auto _ : state) {
    View(cam.x, cam.y, cam.a);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathView)
    ->ArgsProduct({benchmark::CreateDenseRange(kPlain, kAvx2, 1), {0, 3, 5}})
    ->ComputeStatistics("min", least);

void BM_PathLine(benchmark::State& state) {
  synthesise_world();
  ForcedPath forced(state);
  if (!forced.ok()) return;
  first_frame_slice(state, static_cast<int32_t>(state.range(1)));
}
BENCHMARK(BM_PathLine)
    ->ArgsProduct({benchmark::CreateDenseRange(kPlain, kAvx2, 1), {1, 10, 36}})
    ->ComputeStatistics("min", least);

void BM_PathPass(benchmark::State& state) {
  ForcedPath forced(state);
  if (!forced.ok()) return;
  fresh_start();
  start_up();
  for (auto _ : state) {
    frame_pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PathPass)->DenseRange(kPlain, kAvx2, 1)->ComputeStatistics("min", least);

}  // namespace

int main(int argc, char** argv) {
  flyover::span_path_from_environment();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The window's sharp scaler on its own: one picture from a page of random
// colour indices, at the window sizes that matter, SIMD and plain.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "host/common/placement.h"
#include "host/window/scaler.h"

namespace {

using namespace flyover;

double least(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

// state.range(0) x state.range(1) is the window; range(2) != 0 is the plain code.
void BM_SharpScale(benchmark::State& state) {
  const Placement p = place_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::mt19937 rng(1);
  std::vector<uint8_t> page(320 * 200);
  for (uint8_t& b : page) b = static_cast<uint8_t>(rng());
  std::array<uint32_t, 256> palette;
  for (uint32_t& c : palette) c = 0xFF000000u | (rng() & 0xFFFFFFu);
  SharpScaler s;
  s.use_plain_code(state.range(2) != 0);
  s.configure(320, 200, p.fx, p.fy, p.picture.w, p.picture.h);
  std::vector<uint32_t> out(static_cast<size_t>(p.picture.w) * static_cast<size_t>(p.picture.h));
  for (auto _ : state) {
    s.scale(page.data(), palette.data(), out.data(), p.picture.w * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(p.picture.w) + "x" + std::to_string(p.picture.h) +
                 (state.range(2) ? " plain" : " SIMD"));
}
BENCHMARK(BM_SharpScale)
    ->Args({960, 720, 0})
    ->Args({960, 720, 1})
    ->Args({800, 600, 0})
    ->Args({1600, 1200, 0})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1001, 751, 0})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", least);

}  // namespace

BENCHMARK_MAIN();

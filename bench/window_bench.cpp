// The window's sharp scaler on its own: one picture from a page of random
// colour indices, at the window sizes that matter, SIMD and plain. Then a
// whole frame's drawing on SDL's software renderer (on a surface in the
// format of a 24-bit X display), as the window drew it before and as it
// draws it now.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "host/image/placement.h"
#include "host/image/scaler.h"
#include "host/window/soft_view.h"

namespace {

using namespace flyover;

double least(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}

struct Page {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(320 * 200);
  std::array<uint32_t, 256> palette{};
  Page() {
    std::mt19937 rng(1);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (uint32_t& c : palette) c = 0xFF000000u | (rng() & 0xFFFFFFu);
  }
};

// state.range(0) x state.range(1) is the window; range(2) != 0 is the plain code.
void BM_SharpScale(benchmark::State& state) {
  const Placement p =
      place_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const Page pg;
  const std::vector<uint8_t>& page = pg.bytes;
  const std::array<uint32_t, 256>& palette = pg.palette;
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

// A window of state.range(0) x state.range(1) on the software renderer;
// range(2) != 0 draws with SoftView, else as the window drew before.
void BM_SoftwareFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Placement p = place_picture(w, h);
  const Page pg;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!r) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SoftView view;
  SDL_Texture* frame =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  SDL_Texture* sharp = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                         320 * p.fx, 200 * p.fy);
  SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
  if (state.range(2)) view.attach(r, surface->format->format);
  std::vector<uint32_t> argb(320 * 200);
  for (auto _ : state) {
    if (state.range(2)) {
      view.draw(pg.bytes.data(), pg.palette, w, h, p);
    } else {
      for (size_t i = 0; i < argb.size(); ++i) argb[i] = pg.palette[pg.bytes[i]];
      SDL_UpdateTexture(frame, nullptr, argb.data(), 320 * 4);
      render_sharp(r, frame, sharp, p);
    }
    SDL_RenderPresent(r);
    benchmark::DoNotOptimize(surface->pixels);
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) +
                 (state.range(2) ? " SoftView" : " as before"));
  view.detach();
  SDL_DestroyTexture(sharp);
  SDL_DestroyTexture(frame);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SoftwareFrame)
    ->Args({960, 720, 0})
    ->Args({960, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", least);

}  // namespace

BENCHMARK_MAIN();

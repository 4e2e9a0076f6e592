// The window's own sharp scaler against the two stages written out pixel by
// pixel, and against what SDL's software renderer drew for the same page
// before the window scaled the picture itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "host/image/placement.h"
#include "host/image/scaler.h"
#include "host/window/soft_view.h"

namespace flyover {
namespace {

constexpr int kW = 320, kH = 200;

struct Picture {
  std::vector<uint8_t> page;
  std::array<uint32_t, 256> palette;
};

Picture random_picture(uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p;
  p.page.resize(kW * kH);
  for (uint8_t& b : p.page) b = static_cast<uint8_t>(rng());
  // Full bytes in every channel, the fourth opaque as the window's are.
  for (uint32_t& c : p.palette) c = 0xFF000000u | (rng() & 0xFFFFFFu);
  return p;
}

// Stage pixel `at` and the weight, of 128, of stage pixel at + 1, for output
// pixel i: the output's pixel centres laid over the stage's in 16.16 fixed
// point, clamped to the stage at both ends.
std::pair<int, int> stage_position(int n, int out, int i) {
  const int64_t step = int64_t{n} * 65536 / out;
  const int64_t first = (step * 32768 + 32768) / 65536 - 32768;
  const int64_t fp = first + step * i;
  if (fp < 0) return {0, 0};
  if (fp / 65536 >= n - 1) return {n - 2, 128};
  return {static_cast<int>(fp / 65536), static_cast<int>(fp / 512 % 128)};
}

// The nearest stage as an image of its own, then the linear stage, one
// output pixel at a time.
std::vector<uint32_t> reference(const Picture& pic, int fx, int fy, int out_w, int out_h) {
  const size_t sw = size_t{kW} * size_t(fx), sh = size_t{kH} * size_t(fy);
  std::vector<uint32_t> stage(sw * sh);
  for (size_t y = 0; y < sh; ++y) {
    for (size_t x = 0; x < sw; ++x) {
      stage[y * sw + x] = pic.palette[pic.page[y / size_t(fy) * kW + x / size_t(fx)]];
    }
  }
  std::vector<uint32_t> out;
  for (int y = 0; y < out_h; ++y) {
    const std::pair<int, int> row = stage_position(int(sh), out_h, y);
    for (int x = 0; x < out_w; ++x) {
      const std::pair<int, int> col = stage_position(int(sw), out_w, x);
      const int wx = col.second, wy = row.second;
      auto at = [&](int dx, int dy, int shift) {
        const size_t i = size_t(row.first + dy) * sw + size_t(col.first + dx);
        return static_cast<int>(stage[i] >> shift & 0xFF);
      };
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int left = (128 - wy) * at(0, 0, shift) + wy * at(0, 1, shift);
        const int right = (128 - wy) * at(1, 0, shift) + wy * at(1, 1, shift);
        pixel |= static_cast<uint32_t>(((128 - wx) * left + wx * right) >> 14) << shift;
      }
      out.push_back(pixel);
    }
  }
  return out;
}

struct Size {
  int w, h;
};

// Windows of every kind: the default, exact multiples, one axis exact, odd
// sides, shapes with bars, and a picture smaller than a single multiple.
const Size kWindows[] = {{960, 720},   {1600, 1200}, {800, 600},   {1200, 720}, {800, 900},
                         {320, 240},   {321, 241},   {640, 480},   {1001, 751}, {333, 250},
                         {1920, 1080}, {427, 1000},  {2880, 2160}, {1366, 768}, {1280, 960},
                         {1920, 1440}, {2240, 1680}};

std::vector<uint32_t> scaled(const Picture& pic, const Placement& p, bool plain, int pad) {
  SharpScaler s;
  s.use_plain_code(plain);
  s.configure(kW, kH, p.fx, p.fy, p.picture.w, p.picture.h);
  // A pitch wider than the row, its padding marked, to show the rows go
  // where they belong and nowhere else.
  const int pitch = p.picture.w + pad;
  std::vector<uint32_t> buf(size_t(pitch) * size_t(p.picture.h), 0xDEADBEEFu);
  s.scale(pic.page.data(), pic.palette.data(), buf.data(), pitch * 4);
  std::vector<uint32_t> out;
  for (int y = 0; y < p.picture.h; ++y) {
    for (int x = 0; x < pitch; ++x) {
      const uint32_t v = buf[size_t(y) * size_t(pitch) + size_t(x)];
      if (x < p.picture.w) {
        out.push_back(v);
      } else if (v != 0xDEADBEEFu) {
        ADD_FAILURE() << "wrote past the row at " << x << "," << y;
        return {};
      }
    }
  }
  return out;
}

size_t first_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size();
}

TEST(SharpScaler, MatchesTheTwoStagesOnEveryWindowShape) {
  const Picture pic = random_picture(18);
  for (const Size& win : kWindows) {
    const Placement p = place_picture(win.w, win.h);
    const std::vector<uint32_t> want = reference(pic, p.fx, p.fy, p.picture.w, p.picture.h);
    for (bool plain : {false, true}) {
      const std::vector<uint32_t> got = scaled(pic, p, plain, 3);
      const size_t at = first_difference(got, want);
      EXPECT_EQ(at, want.size()) << win.w << "x" << win.h << (plain ? " plain" : " SIMD")
                                 << ": first difference at pixel " << at % size_t(p.picture.w)
                                 << "," << at / size_t(p.picture.w);
    }
  }
}

TEST(SharpScaler, ScalesUpLinearlyWhereTheMultipleIsCapped) {
  // A renderer's texture limit can hold the nearest stage below the picture.
  const Picture pic = random_picture(7);
  for (const Size& out : {Size{700, 500}, Size{1000, 601}}) {
    Placement p;
    p.picture = {0, 0, out.w, out.h};
    p.fx = 2;
    p.fy = 1;
    const std::vector<uint32_t> want = reference(pic, p.fx, p.fy, out.w, out.h);
    for (bool plain : {false, true}) {
      EXPECT_EQ(first_difference(scaled(pic, p, plain, 0), want), want.size())
          << out.w << "x" << out.h;
    }
  }
}

TEST(SharpScaler, ExactMultiplesArePlainNearestScaling) {
  for (int f = 1; f <= 12; ++f) {
    const std::vector<SharpTap> taps = sharp_taps(kW, f, kW * f);
    for (int i = 0; i < kW * f; ++i) {
      ASSERT_EQ(taps[size_t(i)], (SharpTap{i / f, i / f, 0})) << "factor " << f << " pixel " << i;
    }
  }
}

// The rectangle's pixels of a surface, without the fourth byte.
std::vector<uint32_t> pixels_of(const SDL_Surface* surface, const PixelRect& rect) {
  std::vector<uint32_t> out;
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = rect.x; x < rect.x + rect.w; ++x) out.push_back(row[x] & 0xFFFFFFu);
  }
  return out;
}

// What the window drew before, through SDL's software renderer on a surface
// of the window's format: the page in a 320 x 200 texture, nearest to the
// covering multiple in a target texture, linear from there to the picture.
// The whole surface, or only the picture's rectangle.
std::vector<uint32_t> drawn_by_sdl(const Picture& pic, int w, int h, const Placement& p,
                                   bool whole = false) {
  std::vector<uint32_t> out;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  SDL_Texture* frame =
      r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH)
        : nullptr;
  SDL_Texture* sharp = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             kW * p.fx, kH * p.fy)
                         : nullptr;
  if (frame && sharp && SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest) == 0 &&
      SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear) == 0) {
    std::vector<uint32_t> argb(kW * kH);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = pic.palette[pic.page[i]];
    SDL_UpdateTexture(frame, nullptr, argb.data(), kW * 4);
    render_sharp(r, frame, sharp, p);
    SDL_RenderPresent(r);
    out = pixels_of(surface, whole ? PixelRect{0, 0, w, h} : p.picture);
  } else {
    ADD_FAILURE() << "SDL's software renderer: " << SDL_GetError();
  }
  if (sharp) SDL_DestroyTexture(sharp);
  if (frame) SDL_DestroyTexture(frame);
  if (r) SDL_DestroyRenderer(r);
  if (surface) SDL_FreeSurface(surface);
  return out;
}

TEST(SharpScaler, ShowsWhatSdlsSoftwareRendererShowed) {
  const Picture pic = random_picture(3);
  for (const Size& win : {Size{960, 720}, Size{1600, 1200}, Size{800, 600}, Size{1001, 751},
                          Size{1920, 1080}, Size{333, 250}}) {
    const Placement p = place_picture(win.w, win.h);
    const std::vector<uint32_t> want = drawn_by_sdl(pic, win.w, win.h, p);
    std::vector<uint32_t> got = scaled(pic, p, false, 0);
    for (uint32_t& v : got) v &= 0xFFFFFFu;
    const size_t at = first_difference(got, want);
    EXPECT_EQ(at, want.size()) << win.w << "x" << win.h << ": first difference at pixel "
                               << at % size_t(p.picture.w) << "," << at / size_t(p.picture.w);
  }
}

// The window's path on the software renderer, bars and all, on a surface
// that starts out white so that undrawn bars would show. The view's texture
// takes the window's format where it can (here the surface's, or another
// byte order that SDL then converts), else one of its own.
TEST(SoftView, DrawsWhatTheRendererDrewBefore) {
  const Picture pic = random_picture(5);
  std::array<uint32_t, 256> argb;
  std::copy(pic.palette.begin(), pic.palette.end(), argb.begin());
  for (const Size& win : {Size{960, 720}, Size{1200, 720}, Size{800, 900}, Size{333, 250}}) {
    const Placement p = place_picture(win.w, win.h);
    const std::vector<uint32_t> want = drawn_by_sdl(pic, win.w, win.h, p, true);
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565}) {
      SDL_Surface* surface =
          SDL_CreateRGBSurfaceWithFormat(0, win.w, win.h, 32, SDL_PIXELFORMAT_RGB888);
      ASSERT_NE(surface, nullptr) << SDL_GetError();
      SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
      ASSERT_NE(r, nullptr) << SDL_GetError();
      SoftView view;
      view.attach(r, format);
      ASSERT_TRUE(view.active());
      // Over a fresh texture, over the last frame's, then after the
      // textures are to be made again.
      for (int frame = 0; frame < 3; ++frame) {
        if (frame == 2) view.recreate_textures();
        SDL_FillRect(surface, nullptr, 0xFFFFFFu);
        ASSERT_TRUE(view.draw(pic.page.data(), argb, win.w, win.h, p)) << SDL_GetError();
        SDL_RenderPresent(r);
        EXPECT_EQ(first_difference(pixels_of(surface, {0, 0, win.w, win.h}), want), want.size())
            << win.w << "x" << win.h << " " << SDL_GetPixelFormatName(format) << " frame " << frame;
      }
      view.detach();
      EXPECT_FALSE(view.active());
      SDL_DestroyRenderer(r);
      SDL_FreeSurface(surface);
    }
  }
}

}  // namespace
}  // namespace flyover

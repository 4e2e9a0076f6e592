// The engine's routines written out the straightforward way, one step per
// line: the fast paths are checked against these, and a test that needs a
// value the engine works out on the way (a map position, the backdrop scroll,
// the generator's next state) takes it from here, not from the code under
// test. Routines that draw work on the engine's own tables, as the engine's
// do, so a test can run both from one state and compare.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "machine/machine.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace ref {

// ---- The generator ----

inline uint32_t step(uint32_t state) { return state * 22695477u + 1u; }

// The state after n more draws.
inline uint32_t advance(uint32_t state, int n) {
  while (n-- > 0) state = step(state);
  return state;
}

// The value of the draw that leaves `state`, and of the next draw from it.
inline int value(uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }
inline int next_value(uint32_t state) { return value(step(state)); }

struct Generator {
  uint32_t state;
  int next() {
    state = step(state);
    return value(state);
  }
};

// ---- Positions and the scroll ----

// A flight coordinate in cells as the 16.16 map position a frame is drawn at.
inline int32_t map_position(float v) { return flyover::ftol(static_cast<double>(v) * 65535.0f); }

// The backdrop's scroll offset for a heading, and its reduction to pixel
// pairs 0..159 (the sum wraps on 32 bits).
inline int32_t scroll_offset(float heading) {
  return flyover::ftol(static_cast<double>(heading) * (320.0 / std::numbers::pi));
}
inline int scroll_of(int32_t xo) {
  const auto t = static_cast<int32_t>(static_cast<uint32_t>(xo) + 65536u);
  return (t % 160 + 160) % 160;
}
inline int scroll_units(float heading) { return scroll_of(scroll_offset(heading)); }

// ---- The pages ----

// Each row of the frame page is the backdrop's row turned left by the scroll,
// one two-pixel unit at a time.
inline void back_to_page(int32_t xo) {
  const int s = scroll_of(xo);
  for (int row = 0; row < 200; ++row)
    for (int u = 0; u < 160; ++u) {
      const int from = row * 320 + 2 * ((u + s) % 160);
      flyover::Video[row * 320 + 2 * u] = flyover::back[from];
      flyover::Video[row * 320 + 2 * u + 1] = flyover::back[from + 1];
    }
}

// ---- The frame ----

// The bilinear sample of a map at a 16.16 position.
inline int32_t sample(const uint8_t* map, int32_t x0, int32_t y0) {
  const auto u0 = static_cast<uint16_t>((x0 >> 16) & 255);
  const auto v0 = static_cast<uint16_t>((y0 >> 8) & 0xFF00);
  const auto u1 = static_cast<uint16_t>((u0 + 1) & 255);
  const auto v1 = static_cast<uint16_t>((v0 + 256) & 0xFF00);
  const int32_t a = (x0 >> 8) & 255, b = (y0 >> 8) & 255;
  int32_t h0 = map[static_cast<uint16_t>(v0 + u0)], h1 = map[static_cast<uint16_t>(v0 + u1)];
  int32_t h2 = map[static_cast<uint16_t>(v1 + u0)], h3 = map[static_cast<uint16_t>(v1 + u1)];
  h0 = h0 * 256 + (h1 - h0) * a;
  h2 = h2 * 256 + (h3 - h2) * a;
  return h0 * 256 + (h2 - h0) * b;
}

// The column fill: one row at a time, rows below the page stepped over.
inline void draw_column(int16_t y, int16_t i, int32_t c) {
  using flyover::lastc, flyover::lasty;
  auto aa = static_cast<int16_t>(lasty[i]);
  if (y < aa) {
    if (lastc[i] == -1) lastc[i] = c;
    const int32_t rows = static_cast<int16_t>(aa - y);
    auto sc = static_cast<int16_t>(((c - lastc[i]) / rows) >> 10);
    auto cc = static_cast<int16_t>(lastc[i] >> 10);
    while (aa > 200) {
      cc = static_cast<int16_t>(cc + sc);
      --aa;
    }
    if (y < 0) y = 0;
    while (y < aa) {
      flyover::Video[(aa - 1) * 320 + i] = static_cast<uint8_t>(cc >> 8);
      cc = static_cast<int16_t>(cc + sc);
      --aa;
    }
    lasty[i] = y;
  }
  lastc[i] = c;
}

// The span walk: 320 samples from (x0, y0) towards (x1, y1), each projected
// and filled in turn.
inline void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  const int32_t sx =
      static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0)) / 320;
  const int32_t sy =
      static_cast<int32_t>(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0)) / 320;
  for (int16_t i = 0; i < 320; ++i) {
    const int32_t h = sample(flyover::HMap, x0, y0) >> 15;
    const int32_t c = sample(flyover::CMap, x0, y0);
    const int32_t y = (((h - hy) * s) >> 11) + 100;
    draw_column(static_cast<int16_t>(y), i, c);
    x0 = static_cast<int32_t>(static_cast<uint32_t>(x0) + static_cast<uint32_t>(sx));
    y0 = static_cast<int32_t>(static_cast<uint32_t>(y0) + static_cast<uint32_t>(sy));
  }
}

// One frame: the scrolled backdrop, then the 23 slices nearest first, then
// the page to the display.
inline void View(int32_t x0, int32_t y0, float aa) {
  using flyover::ftol;
  back_to_page(scroll_offset(aa));
  for (int i = 0; i < flyover::kColumns; ++i) {
    flyover::lasty[i] = 200;
    flyover::lastc[i] = -1;
  }
  const int32_t hy = (sample(flyover::HMap, x0, y0) >> 15) - 35;
  const double thL = static_cast<double>(aa) - 2.0 * std::numbers::pi / 7.0;
  const double thR = static_cast<double>(aa) + 2.0 * std::numbers::pi / 7.0;
  for (int32_t d = 0; d < 40;) {
    const double r = static_cast<double>(static_cast<float>(d) * 65536.0f);
    Line(ftol(std::cos(thL) * r * 0.5f + x0), ftol(std::sin(thL) * r * 0.5f + y0),
         ftol(std::cos(thR) * r * 0.5f + x0), ftol(std::sin(thR) * r * 0.5f + y0), hy,
         30720 / (2 * d + 4));
    d = d + 1;
    if (d > 15) d = d + 1;
    if (d > 25) d = d + 2;
    if (d > 32) d = d + 3;
  }
  std::memcpy(flyover::display_memory, flyover::Video, flyover::kPageBytes);
}

// ---- The synthesis: one cell, one pixel, one draw at a time ----

inline int clamp(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

inline void ComputeCMap(const uint8_t* h, uint8_t* c) {
  for (int j = 0; j < 256; ++j)
    for (int i = 0; i < 256; ++i) {
      const auto n = static_cast<uint16_t>(((i + 1) * 256) + ((j + 1) & 0xFF));
      c[i * 256 + j] = static_cast<uint8_t>(clamp(h[n] - h[i * 256 + j] + 128));
    }
}

inline void ComputeMap(uint8_t* h, uint8_t* c, Generator& g) {
  uint16_t i = 0;
  while (i < 65530) {
    const int r1 = g.next();
    const int r2 = g.next();
    h[i] = static_cast<uint8_t>(((r1 % 256) / 2) * (r2 % 3));
    const int r3 = g.next();
    i = static_cast<uint16_t>(i + r3 % 4);
  }
  for (int p = 0; p < 4; ++p)
    for (uint16_t ii = 0; ii < 256; ++ii) {
      const auto row = static_cast<uint16_t>(ii * 256);
      for (uint16_t j = 0; j < 256; ++j) {
        const auto below = static_cast<uint16_t>(((row + 256) & 0xFF00) + j);
        const auto right = static_cast<uint16_t>(row + ((j + 1) & 0xFF));
        const auto above = static_cast<uint16_t>(((row + 0xFF00) & 0xFF00) + j);
        const auto left = static_cast<uint16_t>(row + ((j - 1) & 0xFF));
        const auto sum = static_cast<uint8_t>(h[below] + h[right] + h[above] + h[left]);
        h[static_cast<uint16_t>(row + j)] = static_cast<uint8_t>(sum >> 2);
      }
    }
  for (int k = 0; k < 65536; ++k) h[k] = static_cast<uint8_t>(clamp(8 * h[k]));
  ComputeCMap(h, c);
}

inline void blur(uint8_t* b, int width) {
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < width; ++i) {
      const int sum = b[j * 320 + (i + 1) % width] + b[j * 320 + (i + width - 1) % width] +
                      b[((j + 1) % 200) * 320 + i] + b[((j + 199) % 200) * 320 + i];
      b[j * 320 + i] = static_cast<uint8_t>(sum >> 2);
    }
}

inline void calc_back(uint8_t* b, uint8_t* v, Generator& g) {
  uint16_t off = 0;
  for (int iy = 0; iy < 200; ++iy) {
    int ix = 0;
    while (ix < 320) {
      b[off] = static_cast<uint8_t>(g.next() % (255 - iy));
      const int gap = g.next() % 5 + 1;
      ix += gap;
      off = static_cast<uint16_t>(off + gap);
    }
    off = static_cast<uint16_t>(off + 1);
  }
  for (int p = 0; p < 5; ++p) blur(b, 160);
  for (int iy = 0; iy < 200; ++iy)
    for (int ix = 0; ix < 320; ++ix) v[iy * 320 + ix] = b[(iy / 2) * 320 + ix / 16];
  for (int o = 0; o < 64000; ++o) b[o] = static_cast<uint8_t>(clamp(2 * (v[o] - g.next() % 32)));
  for (int p = 0; p < 8; ++p) blur(b, 320);
  for (int o = 0; o < 64000; ++o) b[o] = static_cast<uint8_t>(clamp(b[o] + 192));
}

}  // namespace ref

// What the builds of the span walk share: one slice's samples and the
// step-by-step sample they all reduce to.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "render/render.h"
#include "render/sample.h"

namespace flyover {

// One slice's samples: the projected row, narrowed to 16 bits as
// draw_column takes it, and the colour sample of every column.
struct Samples {
  alignas(32) int16_t y[kColumns];
  alignas(32) int32_t c[kColumns];
};

// The sample of one column, step by step: cell, weights, both interpolations
// and the projection.
inline void sample(int32_t x, int32_t y, int32_t hy, int32_t s, Samples& out, int i) {
  const Corners k = corners(x, y);
  const int32_t h = interpolate(HMap, k) >> 15;
  out.c[i] = interpolate(CMap, k);
  out.y[i] = static_cast<int16_t>(wrap_add(wrap_mul(wrap_sub(h, hy), s) >> 11, 100));
}

// How a build of the walk samples a slice of 320 columns from (x0, y0) in
// steps of (sx, sy), the positions wrapping modulo 2^32.
using Sampler = void (*)(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                         Samples& out);

// The plain walk (line.cpp), which defines the others: each column's sample
// in turn, then each column's draw_column in turn.
void sample_plain(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                  Samples& out);
void draw_plain(const Samples& in);

// The samples of the slice from (x0, y0) towards (x1, y1), through a build's
// sampler. Line is slice_samples with sample_plain, then draw_plain.
void slice_samples(Sampler sampler, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy,
                   int32_t s, Samples& out);

// The vector samplers' projection is a 16-bit multiply-add: it needs h - hy
// (h is 0..510) and s within 16 signed bits, and rows within 16 bits so that
// they pack without saturating. A frame's slices are far inside that.
inline bool projection_fits(int32_t hy, int32_t s) {
  const int64_t dh = std::max<int64_t>(std::abs(int64_t{hy}), std::abs(510 - int64_t{hy}));
  const int64_t sa = std::abs(int64_t{s});
  return dh <= 32767 && sa <= 32767 && dh * sa + 100 * 2048 < int64_t{32768} * 2048;
}

// How a path ends a frame, given the scroll View passes back_to_page. Null:
// the sky is drawn first (back_to_page) and the page copied after the
// slices (move_screen). Otherwise the sky goes in after the slices, only
// into the rows above each column's terrain, and each finished row goes to
// the screen as it is made. Within View that is the same page: lasty only
// falls from 200, and every slice that reaches a column fills it from its
// old top row down to its new one, so the terrain covers rows lasty..199
// of each column and nothing else.
using PageFinish = void (*)(int32_t xo);
PageFinish page_finish();

// A frame's slices, as View runs them (span_path.cpp): open_frame sets the
// column state fresh (every top row 200, no colour), each frame_line leaves
// the page and the column state as Line would, and close_frame leaves lasty
// and lastc as the slices left them. In between a path may keep the column
// state its own way, so nothing else may touch it. The vector builds draw
// only within a frame: there every top row is 0..200 and every previous
// colour none or a sample's, which is all their decisions handle.
void open_frame();
void frame_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s);
void close_frame();

// A build of the walk: its sampler, how it ends the page, and a frame's
// column state (set fresh, each slice's draw, written back).
struct SpanBuild {
  Sampler sample;
  PageFinish finish;
  void (*open)();
  void (*draw)(const Samples&);
  void (*close)();
};
// The vector builds, each in a file of its own; span_path.cpp lists them.
#if defined(__SSE2__)
#define FLYOVER_HAVE_SSE2_PATH 1
extern const SpanBuild kSse2Walk;  // line_sse2.cpp
#endif
#if defined(__x86_64__) || defined(__i386__)
#define FLYOVER_HAVE_AVX2_PATH 1
extern const SpanBuild kAvx2Walk;  // line_avx2.cpp
#endif

}  // namespace flyover

// The span walk as the program ran it: each column sampled in turn, then
// filled in turn. This is the walk the vector builds (line_sse2.cpp,
// line_avx2.cpp) must equal, byte for byte and in the column state left.
#include <algorithm>

#include "render/render.h"
#include "render/sample.h"
#include "render/span.h"

namespace flyover {

void sample_plain(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                  Samples& out) {
  for (int i = 0; i < kColumns; ++i) {
    sample(x0, y0, hy, s, out, i);
    x0 = wrap_add(x0, sx);
    y0 = wrap_add(y0, sy);
  }
}

void draw_plain(const Samples& in) {
  for (int16_t i = 0; i < kColumns; ++i) draw_column(in.y[i], i, in.c[i]);
}

void slice_samples(Sampler sampler, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy,
                   int32_t s, Samples& out) {
  // Differences wrap modulo 2^32 so spans across the map position's wrap stay short.
  const int32_t sx = wrap_sub(x1, x0) / 320;
  const int32_t sy = wrap_sub(y1, y0) / 320;
  if (sx == 0 && sy == 0) {
    // A span with no step (the nearest slice of every frame): one sample
    // serves every column.
    sample(x0, y0, hy, s, out, 0);
    std::fill(out.y + 1, out.y + kColumns, out.y[0]);
    std::fill(out.c + 1, out.c + kColumns, out.c[0]);
    return;
  }
  sampler(x0, y0, sx, sy, hy, s, out);
}

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  Samples samples;
  slice_samples(sample_plain, x0, y0, x1, y1, hy, s, samples);
  draw_plain(samples);
}

}  // namespace flyover

#include "render/render.h"
#include "render/sample.h"

namespace flyover {

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  // Differences wrap modulo 2^32 so spans across the map position's wrap stay short.
  const int32_t sx = wrap_sub(x1, x0) / 320;
  const int32_t sy = wrap_sub(y1, y0) / 320;
  for (int16_t i = 0; i < 320; ++i) {
    const Corners k = corners(x0, y0);
    const int32_t h = interpolate(HMap, k) >> 15;
    const int32_t c = interpolate(CMap, k);
    const int32_t y = (((h - hy) * s) >> 11) + 100;
    draw_column(static_cast<int16_t>(y), i, c);
    x0 = wrap_add(x0, sx);
    y0 = wrap_add(y0, sy);
  }
}

}  // namespace flyover

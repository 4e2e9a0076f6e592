#include <cmath>
#include <numbers>

#include "machine/machine.h"
#include "render/render.h"
#include "render/sample.h"
#include "render/span.h"
#include "sky/sky.h"

namespace flyover {

namespace {
constexpr double kScrollPerRadian = 320.0 / std::numbers::pi;  // 101.85916357881302
constexpr double kHalfField = 2.0 * std::numbers::pi / 7.0;    // 0.8975979010256552
}  // namespace

void View(int32_t x0, int32_t y0, float aa) {
  const int32_t xo = ftol(static_cast<double>(aa) * kScrollPerRadian);
  const PageFinish finish = page_finish();
  if (finish == nullptr) back_to_page(xo);

  open_frame();

  const int32_t hy = (interpolate(HMap, corners(x0, y0)) >> 15) - 35;

  // The edge directions are the same for every slice of the frame.
  const double thL = static_cast<double>(aa) - kHalfField;
  const double thR = static_cast<double>(aa) + kHalfField;
  const double cl = std::cos(thL), sl = std::sin(thL);
  const double cr = std::cos(thR), sr = std::sin(thR);
  const double cx = x0, cy = y0;

  int32_t d = 0;
  while (d < 40) {
    const int32_t s = 30720 / (2 * d + 4);
    // Offset first (times d*65536, times 0.5), then the camera coordinate;
    // the sum is truncated, not the offset alone.
    const double r = static_cast<double>(static_cast<float>(d) * 65536.0f);
    const int32_t xL = ftol(cl * r * 0.5f + cx);
    const int32_t yL = ftol(sl * r * 0.5f + cy);
    const int32_t xR = ftol(cr * r * 0.5f + cx);
    const int32_t yR = ftol(sr * r * 0.5f + cy);
    frame_line(xL, yL, xR, yR, hy, s);
    d = d + 1;
    if (d > 15) d = d + 1;
    if (d > 25) d = d + 2;
    if (d > 32) d = d + 3;
  }

  close_frame();

  if (finish != nullptr)
    finish(xo);
  else
    move_screen(Video, display_memory, kPageBytes);
}

}  // namespace flyover

#include "host/image/placement.h"

#include <algorithm>

namespace flyover {

namespace {
constexpr int kSourceW = 320, kSourceH = 200;
constexpr int kAspectW = 4, kAspectH = 3;

int ceil_div(int a, int b) { return (a + b - 1) / b; }
}  // namespace

Placement place_picture(int w, int h, int max_texture) {
  Placement p;
  if (w <= 0 || h <= 0) return p;

  // The larger 4:3 rectangle that fits, its free side rounded to nearest;
  // rounding never makes it overflow the drawable (see the comparison).
  int pw, ph;
  if (static_cast<long long>(w) * kAspectH >= static_cast<long long>(h) * kAspectW) {
    ph = h;
    pw = static_cast<int>((2LL * h * kAspectW + kAspectH) / (2 * kAspectH));
  } else {
    pw = w;
    ph = static_cast<int>((2LL * w * kAspectH + kAspectW) / (2 * kAspectW));
  }
  pw = std::max(pw, 1);
  ph = std::max(ph, 1);
  p.picture = {(w - pw) / 2, (h - ph) / 2, pw, ph};

  p.fx = std::max(1, ceil_div(pw, kSourceW));
  p.fy = std::max(1, ceil_div(ph, kSourceH));
  if (max_texture > 0) {
    p.fx = std::clamp(p.fx, 1, std::max(1, max_texture / kSourceW));
    p.fy = std::clamp(p.fy, 1, std::max(1, max_texture / kSourceH));
  }
  return p;
}

}  // namespace flyover

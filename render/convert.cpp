#include <cmath>

#include "render/render.h"

namespace flyover {

int32_t ftol(double v) {
  // 2^63 is exact in double; anything at or past it (or NaN) is out of range.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(v > -kLimit && v < kLimit)) return 0;
  const auto t = static_cast<int64_t>(v);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

}  // namespace flyover

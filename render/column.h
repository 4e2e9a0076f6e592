// The column fill's arithmetic, shared by draw_column and the span walk,
// which decides and fills a slice's columns in batches.
#pragma once
#include <array>
#include <cstdint>

#include "render/render.h"
#include "sky/sky.h"

namespace flyover {

// What one sample adds to its column: the rows bottom - 1 up to top, row
// bottom - 1 - k receiving the 16-bit accumulator cc + k * sc shifted right
// by 8. Empty when top >= bottom.
struct Ramp {
  int16_t top, bottom, cc, sc;
};

// m = floor(2^32 / d) + 1 for d = 1..256.
inline constexpr std::array<uint64_t, 257> kReciprocal = [] {
  std::array<uint64_t, 257> m{};
  for (std::size_t d = 1; d <= 256; ++d) m[d] = (uint64_t{1} << 32) / d + 1;
  return m;
}();

// n / d truncated toward zero. The ramp's divisions (a colour difference,
// |n| < 2^24, by a row count, mostly 1..200) go through the reciprocal:
// with m d = 2^32 + e, 0 < e <= d, and n = q d + r, floor(n m / 2^32) is
// q + (r + n e / 2^32) / d floored, which is q while n d < 2^32. Anything
// outside those bounds goes to the divider.
inline int32_t divide(int32_t n, int32_t d) {
  if (d >= 1 && d <= 256 && n > -(1 << 24) && n < (1 << 24)) {
    const int32_t sign = n >> 31;  // 0 or -1
    const uint64_t mag = static_cast<uint32_t>((n ^ sign) - sign);
    const auto q = static_cast<int32_t>((mag * kReciprocal[d]) >> 32);
    return (q ^ sign) - sign;
  }
  return n / d;
}

// Decides what sample (y, c) adds to column i and updates the column state;
// the caller writes the ramp.
inline Ramp open_column(int16_t y, int16_t i, int32_t c) {
  Ramp r{0, 0, 0, 0};
  const auto aa = static_cast<int16_t>(lasty[i]);
  if (y < aa) {
    const int32_t c0 = lastc[i] == -1 ? c : lastc[i];  // no colour yet: a flat ramp
    // Row count taken before the clip, in 16 bits; the quotient truncates,
    // the shift floors, and the step is narrowed to 16 bits.
    const int32_t rows = static_cast<int16_t>(aa - y);
    const auto dc = static_cast<int32_t>(static_cast<uint32_t>(c) - static_cast<uint32_t>(c0));
    r.sc = static_cast<int16_t>(divide(dc, rows) >> 10);
    r.cc = static_cast<int16_t>(c0 >> 10);
    r.bottom = aa;
    // Rows below the page's last are skipped, the ramp still advancing by
    // one step each (the sum wraps in 16 bits like the steps it stands for).
    if (aa > 200) {
      r.cc = static_cast<int16_t>(r.cc + r.sc * (aa - 200));
      r.bottom = 200;
    }
    r.top = y < 0 ? int16_t{0} : y;
    lasty[i] = r.top;
  }
  lastc[i] = c;
  return r;
}

// Writes a ramp into column i of Video, bottom row first. Two rows per turn
// on two accumulators, so the stores need not wait on one chain of additions.
inline void fill_ramp(const Ramp& r, int16_t i) {
  int n = r.bottom - r.top;
  if (n <= 0) return;
  uint8_t* v = Video + (r.bottom - 1) * 320 + i;
  const auto sc2 = static_cast<int16_t>(2 * r.sc);
  int16_t cc = r.cc;
  auto cd = static_cast<int16_t>(cc + r.sc);
  // Two exits rather than an odd-row tail: the compiler leaves this loop
  // scalar, where its vectorised form would scatter one byte at a time.
  for (;;) {
    v[0] = static_cast<uint8_t>(cc >> 8);
    if (--n == 0) break;
    v[-320] = static_cast<uint8_t>(cd >> 8);
    if (--n == 0) break;
    cc = static_cast<int16_t>(cc + sc2);
    cd = static_cast<int16_t>(cd + sc2);
    v -= 640;
  }
}

}  // namespace flyover

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sky/sky.h"

namespace flyover {

namespace {

// A forward copy of `n` bytes, n even and at most 320, in 16-byte blocks
// with the last block overlapping the one before it (both write the same
// bytes). Kept out of the library's memcpy: for runs this short its call
// and start-up cost more than the copy.
inline void copy_run(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= 16) {
    for (size_t k = 0; k + 16 < n; k += 16) std::memcpy(d + k, s + k, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else {
    for (size_t k = 0; k < n; k += 2) std::memcpy(d + k, s + k, 2);
  }
}

}  // namespace

// Pixel pairs move whole, so the sky scrolls in steps of two pixels. The
// reduction keeps the 32-bit wrap of the original arithmetic near the limits.
size_t sky_rotation(int32_t xo) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(xo) + 65536u);
  int32_t s = t % 160;
  if (s < 0) s += 160;
  return static_cast<size_t>(s) * 2;
}

void back_to_page(int32_t xo) {
  // Each row is rotated left by s units: units s..159, then 0..s-1.
  const size_t tail = sky_rotation(xo);
  const size_t head = 320 - tail;
  for (int row = 0; row < 64000; row += 320) {
    copy_run(Video + row, back + row + tail, head);
    copy_run(Video + row + head, back + row, tail);
  }
}

void move_screen(const uint8_t* src, uint8_t* dest, uint16_t len) {
  // Whole 16-bit units only: an odd last byte is not copied.
  const size_t n = static_cast<size_t>(len / 2) * 2;
  size_t k = 0;
#if defined(__SSE2__)
  // A vector loop rather than the library's copy, which for a page is a
  // string move: as fast here, and it leaves instruction counts comparable
  // (a profiler counts a string move as one instruction per byte).
  for (; k + 64 <= n; k += 64) {
    const auto* s = reinterpret_cast<const __m128i*>(src + k);
    auto* d = reinterpret_cast<__m128i*>(dest + k);
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
    const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
    _mm_storeu_si128(d, a);
    _mm_storeu_si128(d + 1, b);
    _mm_storeu_si128(d + 2, c);
    _mm_storeu_si128(d + 3, e);
  }
#endif
  std::memcpy(dest + k, src + k, n - k);
}

}  // namespace flyover

// Shared by the in-place four-neighbour passes (the height smoothing and the
// backdrop blur). Each new value waits on its left neighbour and the one
// above, both new, so a row is a serial chain; but the cells of one
// anti-diagonal wait only on the one before. A band of rows is swept as a
// skewed wavefront: lane k holds row k of the band, one column behind lane
// k - 1, so a step takes its left neighbours from the lanes themselves and
// the ones above from the lanes shifted by one. The band is skewed into a
// scratch copy (row k moved k places right), whose columns are then the
// diagonals, by transposing squares of it.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace flyover::wavefront {

// Four rounds of the same interleave transpose 16 x 16 bytes.
inline void transpose16x16(__m128i r[16]) {
  for (int s = 0; s < 4; ++s) {
    __m128i b[16];
    for (int i = 0; i < 8; ++i) {
      b[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
      b[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
    }
    for (int i = 0; i < 16; ++i) r[i] = b[i];
  }
}

// Three rounds transpose 8 x 8 16-bit lanes.
inline void transpose8x8(__m128i r[8]) {
  for (int s = 0; s < 3; ++s) {
    __m128i b[8];
    for (int i = 0; i < 4; ++i) {
      b[2 * i] = _mm_unpacklo_epi16(r[i], r[i + 4]);
      b[2 * i + 1] = _mm_unpackhi_epi16(r[i], r[i + 4]);
    }
    for (int i = 0; i < 8; ++i) r[i] = b[i];
  }
}

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace flyover::wavefront

#endif

// Four lanes of the shared generator for the synthesis' long runs of draws:
// the states, and so the values, are those of single steps, but four are
// worked out side by side instead of one multiply waiting on the last.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "synthesis/rand_leap.h"

namespace flyover::rand_lanes {

struct Leap {
  __m128i mul, add;
};
inline Leap leap(RandLeap l) {
  return {_mm_set1_epi32(static_cast<int>(l.mul)), _mm_set1_epi32(static_cast<int>(l.add))};
}

// state * mul + add in every lane, modulo 2^32 (SSE2 multiplies only the even
// lanes, so the odd ones go through a second multiply).
inline __m128i step(__m128i s, const Leap& l) {
  const __m128i even = _mm_mul_epu32(s, l.mul);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), l.mul);
  const __m128i low = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                         _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  return _mm_add_epi32(low, l.add);
}

// rand_value of every lane.
inline __m128i value(__m128i s) {
  return _mm_and_si128(_mm_srli_epi32(s, 16), _mm_set1_epi32(0x7FFF));
}

// Four states a leap of `l` apart, the first s.
inline __m128i run(uint32_t s, RandLeap l) {
  uint32_t t[4];
  for (auto& x : t) {
    x = s;
    s = l(s);
  }
  return _mm_setr_epi32(static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2]),
                        static_cast<int>(t[3]));
}

}  // namespace flyover::rand_lanes

#endif

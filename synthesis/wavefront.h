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

#include <algorithm>
#include <cstddef>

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

// One pass over a page held as diagonals: kBands bands of kLanes rows (16
// bytes or 8 16-bit sums to a vector), and in band b the vector at(b, t) has
// in lane k the cell of row kLanes b + k, column t - k. A cell's left
// neighbour is then the same lane of the vector before, its right one that
// of the vector after; above and below are the next lane over, or the last
// lane / lane 0 of the neighbouring band. Lanes off their row's columns are
// padding: they are worked out like the rest and never read as a cell,
// except two that hold a row's seams (column -1, the last column before the
// pass; column `width`, column 0 after it). Each new cell is the sum of its
// four neighbours over four, in the lanes' own arithmetic (bytes wrap).
//
// Every band is swept kLanes steps behind the band above, since its first
// row waits on that band's last; so the bands are stepped side by side, one
// step each in turn, and none waits on its own last step.
template <class Elem, int kBands, class At>
inline void sweep(int width, At at) {
  constexpr int kLanes = 16 / static_cast<int>(sizeof(Elem));
  constexpr int kBytes = static_cast<int>(sizeof(Elem));
  const auto add = [](__m128i a, __m128i b) {
    if constexpr (kBytes == 1)
      return _mm_add_epi8(a, b);
    else
      return _mm_add_epi16(a, b);
  };
  // Over four: bytes shift as 16-bit lanes, so the bits each takes from the
  // byte above go.
  const auto quarter = [](__m128i v) {
    if constexpr (kBytes == 1)
      return _mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi8(0x3F));
    else
      return _mm_srli_epi16(v, 2);
  };
  // One lane set, lane t + 1 read at kOneLane + kLanes - 1 - t.
  static constexpr auto kOneLane = [] {
    struct {
      Elem e[2 * kLanes]{};
    } a;
    a.e[kLanes] = static_cast<Elem>(~Elem{0});
    return a;
  }();

  __m128i seam[kBands];
  for (int b = 0; b < kBands; ++b) {
    // Each lane's first left neighbour is its row's last column, still old;
    // lane 0's is read from the vector before column 0.
    alignas(16) Elem s[kLanes];
    for (int k = 0; k < kLanes; ++k) s[k] = at(b, width - 1 + k)[k];
    seam[b] = load(s);
    store(at(b, -1), seam[b]);
  }
  const int steps = width + kLanes - 1;
  // Band b takes its step t = T - kLanes b at turn T; so the vector it
  // writes, the one above its first row (band b - 1, t + kLanes - 1) and the
  // one below its last (band b + 1, t - kLanes + 1) sit at fixed places from
  // the turn.
  Elem *self[kBands], *up[kBands], *down[kBands];
  for (int b = 0; b < kBands; ++b) {
    self[b] = at(b, -kLanes * b);
    up[b] = at((b + kBands - 1) % kBands, -kLanes * b + kLanes - 1);
    down[b] = at((b + 1) % kBands, -kLanes * b - kLanes + 1);
  }
  const auto step = [&](int b, std::ptrdiff_t turn) {
    const Elem* p = self[b] + turn;
    const __m128i v = load(p - kLanes), right = load(p + kLanes);
    const __m128i below = _mm_or_si128(_mm_srli_si128(right, kBytes),
                                       _mm_slli_si128(load(down[b] + turn), 16 - kBytes));
    const __m128i outside = add(add(right, below), _mm_srli_si128(load(up[b] + turn), 16 - kBytes));
    return quarter(add(add(v, outside), _mm_slli_si128(v, kBytes)));
  };
  for (int T = 0; T < steps + kLanes * (kBands - 1); ++T) {
    const std::ptrdiff_t turn = kLanes * std::ptrdiff_t{T};
    // The band that starts its rows at this turn, if any, is the last.
    const bool starting = T / kLanes < kBands;
    const int hi = starting ? T / kLanes : kBands, lo = std::max(0, (T - steps + kLanes) / kLanes);
    for (int b = lo; b < hi; ++b) store(self[b] + turn, step(b, turn));
    if (!starting) continue;
    const int t = T % kLanes;
    __m128i n = step(hi, turn);
    if (t < kLanes - 1) {
      const __m128i m = load(&kOneLane.e[kLanes - 1 - t]);
      n = _mm_or_si128(_mm_andnot_si128(m, n), _mm_and_si128(m, seam[hi]));
    }
    store(at(hi, t), n);
    // Lane t has just left column 0: the last column's right neighbour.
    at(hi, width + t)[t] = at(hi, t)[t];
  }
}

}  // namespace flyover::wavefront

#endif

// The vector samplers' walk along a slice, written once for every lane width.
// Each build (line_sse2.cpp, line_avx2.cpp) supplies its lanes as a struct L
// (LaneTypes and static functions) and defines FLYOVER_LANES_TARGET, the
// target its functions are compiled for, before including this; the walk is
// in an unnamed namespace so that each build's copy stays its own.
//
// The interpolation, expanded, is exactly
//   256 * (a * (h1 - h0) + b * (h2 - h0)) + a * b * k + 65536 * h0,
// with k = h3 - h2 - h1 + h0 and no term overflowing. With the cell fixed
// only the weights vary, and each half is one multiply-add of signed 16-bit
// pairs (pmaddwd): (128 a, 128 b) . (2 (h1 - h0), 2 (h2 - h0)), and
// (a*b - 32768, 16384) . (k, 2k + 4 h0), which keeps a*b (up to 65025)
// within 16 signed bits and adds the corner's 65536 * h0 on the way. So the
// walk follows the cell of its lanes and fetches a cell's corners only when
// it moves into another.
#pragma once
#include <bit>
#include <cstdint>

#include "render/render.h"
#include "render/sample.h"
#include "render/span.h"

#ifndef FLYOVER_LANES_TARGET
#error "define FLYOVER_LANES_TARGET before including render/cell_walk.h"
#endif
// Inlined whatever the compiler's estimate: a call would pass the lanes
// through memory.
#define FLYOVER_LANES_INLINE FLYOVER_LANES_TARGET __attribute__((always_inline)) inline

namespace flyover {
namespace {

// What every build's lanes hold, R::V being its register: a map's cell as
// two multiply-add operands, the cell of both maps, the weights of a
// register's positions with their cell keys, and the samples' rows and
// colours. (The register comes inside R: as a template argument itself it
// would lose its alignment attribute.)
template <class R>
struct LaneTypes {
  using V = typename R::V;
  struct MapLanes {
    V d, e;
  };
  struct CellLanes {
    MapLanes h, c;
  };
  struct Weights {
    V ab;   // 128 a | 128 b << 16
    V abx;  // (a*b - 32768) | 16384 << 16
    V key;  // cell_key of each position
  };
  struct Rows {
    V y, c;
  };
};

// A position's key: its bits 16..31, x's low, y's high. That is more than the
// cell's place in the map, so positions a whole map apart count as in
// different cells, which costs a lookup and changes nothing.
inline uint32_t cell_key(uint32_t x, uint32_t y) { return x >> 16 | (y & 0xFFFF0000u); }

// The operands of a cell of a map, (2 (h1 - h0), 2 (h2 - h0)) and
// (k, 2k + 4 h0), in every lane.
template <class L>
FLYOVER_LANES_INLINE typename L::MapLanes map_lanes(const uint8_t* map, const Corners& k) {
  const int32_t m0 = map[k.i00], m1 = map[k.i01], m2 = map[k.i10], m3 = map[k.i11];
  const int32_t kab = m3 - m2 - m1 + m0;
  return {L::pair16(2 * (m1 - m0), 2 * (m2 - m0)), L::pair16(kab, 2 * kab + 4 * m0)};
}

// Both maps' operands for the cell of a key.
template <class L>
FLYOVER_LANES_INLINE typename L::CellLanes cell_lanes(uint32_t key) {
  const Corners k =
      corners(static_cast<int32_t>(key << 16), static_cast<int32_t>(key & 0xFFFF0000u));
  return {map_lanes<L>(HMap, k), map_lanes<L>(CMap, k)};
}

// The lanes in neither of a register's first two cells (a third cell, which
// the far slices' eight lanes often reach, or a walk of more than a cell per
// column): one cell at a time, the lowest lane's first. `known` has the four
// bits of each lane already sampled set (L::mask). Out of line, so the
// common path keeps its registers.
template <class L>
FLYOVER_LANES_TARGET __attribute__((noinline)) void other_cells(typename L::Rows& r,
                                                                typename L::V xv, typename L::V yv,
                                                                uint32_t known, typename L::V hyv,
                                                                typename L::V sv) {
  const typename L::Weights w = L::weights(xv, yv);
  alignas(32) int32_t keys[L::kLanes];
  L::spill(keys, w.key);
  while (known != L::kAllLanes) {
    const auto key = static_cast<uint32_t>(keys[std::countr_zero(~known) / 4]);
    const typename L::V here = L::same(w.key, L::splat(static_cast<int32_t>(key)));
    r = L::keep(here, L::project(cell_lanes<L>(key), w, hyv, sv), r);
    known |= L::mask(here);
  }
}

// sample_plain's result, L::kLanes columns at a time.
template <class L>
FLYOVER_LANES_INLINE void walk_cells(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy,
                                     int32_t s, Samples& out) {
  using V = typename L::V;
  constexpr int n = L::kLanes;
  if (!projection_fits(hy, s)) {
    sample_plain(x0, y0, sx, sy, hy, s, out);
    return;
  }
  const V hyv = L::pair16(hy, -100);
  const V sv = L::pair16(s, 2048);
  // Positions of columns i..i + n - 1; the products and sums wrap modulo 2^32.
  V xv = L::along(x0, sx), yv = L::along(y0, sy);
  const V sxn = L::splat(wrap_mul(n, sx)), syn = L::splat(wrap_mul(n, sy));

  // Start in the first column's cell.
  uint32_t cell = cell_key(static_cast<uint32_t>(x0), static_cast<uint32_t>(y0));
  V cellv = L::splat(static_cast<int32_t>(cell));
  typename L::CellLanes cl = cell_lanes<L>(cell);
  // The last column of the n, followed in scalar registers: along a straight
  // walk a cell's columns are consecutive (no n steps go round the 32-bit
  // wrap), so the n are in the cell when their last is, given that the
  // column before them was. The test need not wait for the vector keys.
  auto xl = static_cast<uint32_t>(wrap_add(x0, wrap_mul(n - 1, sx)));
  auto yl = static_cast<uint32_t>(wrap_add(y0, wrap_mul(n - 1, sy)));
  const auto sxs = static_cast<uint32_t>(wrap_mul(n, sx));
  const auto sys = static_cast<uint32_t>(wrap_mul(n, sy));
  for (int i = 0; i < kColumns; i += n) {
    const typename L::Weights w = L::weights(xv, yv);
    typename L::Rows r = L::project(cl, w, hyv, sv);
    const uint32_t last = cell_key(xl, yl);
    if (last != cell) [[unlikely]] {
      // Into another cell within these n: move to the cell of the last of
      // them, as the next n start there or beyond, and keep the lanes still
      // in the old one.
      V known = L::same(w.key, cellv);
      cell = last;
      cellv = L::splat(static_cast<int32_t>(last));
      cl = cell_lanes<L>(last);
      r = L::keep(known, r, L::project(cl, w, hyv, sv));
      const uint32_t in_either = L::mask(L::either(known, L::same(w.key, cellv)));
      if (in_either != L::kAllLanes) [[unlikely]]
        other_cells<L>(r, xv, yv, in_either, hyv, sv);
    }
    xl += sxs;
    yl += sys;
    L::store(out, i, r);
    xv = L::add(xv, sxn);
    yv = L::add(yv, syn);
  }
}

}  // namespace
}  // namespace flyover

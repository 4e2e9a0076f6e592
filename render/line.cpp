// The span walk, in two steps per slice: first the 320 samples, then the
// columns they reach. Each column's fill depends only on its own state, so
// the columns can be decided and written in batches; the bytes written and
// the column state left behind are those of 320 draw_column calls in order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/machine.h"
#include "render/column.h"
#include "render/render.h"
#include "render/sample.h"
#include "render/span.h"
#include "render/span_path.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace flyover {

void sample_plain(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                  Samples& out) {
  for (int i = 0; i < kColumns; ++i) {
    sample(x0, y0, hy, s, out, i);
    x0 = wrap_add(x0, sx);
    y0 = wrap_add(y0, sy);
  }
}

namespace {

void draw_plain(const Samples& in) {
  for (int16_t i = 0; i < kColumns; ++i) draw_column(in.y[i], i, in.c[i]);
}

#if defined(__SSE2__)

// Four columns at a time, while they share a map cell. Expanded, the
// interpolation is exactly
//   256 * (a * (h1 - h0) + b * (h2 - h0)) + a * b * k + 65536 * h0,
// with k = h3 - h2 - h1 + h0 and no term overflowing. With the cell fixed
// only the weights vary, and each half is one multiply-add of signed 16-bit
// pairs (pmaddwd): (128 a, 128 b) . (2 (h1 - h0), 2 (h2 - h0)), and
// (a*b - 32768, 16384) . (k, 2k + 4 h0), which keeps a*b (up to 65025)
// within 16 signed bits and adds the corner's 65536 * h0 on the way.
struct MapLanes {
  __m128i d, e;
};
struct CellLanes {
  MapLanes h, c;
};

inline __m128i pair16(int32_t lo, int32_t hi) {
  return _mm_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(lo) | static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

MapLanes map_lanes(const uint8_t* map, const Corners& k) {
  const int32_t m0 = map[k.i00], m1 = map[k.i01], m2 = map[k.i10], m3 = map[k.i11];
  const int32_t kab = m3 - m2 - m1 + m0;
  return {pair16(2 * (m1 - m0), 2 * (m2 - m0)), pair16(kab, 2 * kab + 4 * m0)};
}

// The lanes of the cell of a key: the cell bits of x (16..31) in its low
// half and those of y in its high half.
CellLanes cell_lanes(uint32_t key) {
  const Corners k =
      corners(static_cast<int32_t>(key << 16), static_cast<int32_t>(key & 0xFFFF0000u));
  return {map_lanes(HMap, k), map_lanes(CMap, k)};
}

// The weights of four positions, as the multiply-adds take them, and the
// positions' cells.
struct Weights {
  __m128i ab;   // 128 a | 128 b << 16
  __m128i abx;  // (a*b - 32768) | 16384 << 16
  // The positions' bits 16..31, x's low, y's high: more than the cell's
  // place in the map, so lanes a whole map apart count as in different
  // cells, which costs a lookup and changes nothing.
  __m128i key;
};

// a*b in the low half of each lane, 0 in the high half, from 256 a and 256 b
// in the low halves: their high product (pmulhuw). WebAssembly has no high
// product, and the two widening multiplies that stand in for it cost more
// than a low product of a and b, which fits 16 bits.
inline __m128i weight_product(__m128i a256, __m128i b256) {
#if defined(__wasm_simd128__)
  return _mm_mullo_epi16(_mm_srli_epi32(a256, 8), _mm_srli_epi32(b256, 8));
#else
  return _mm_mulhi_epu16(a256, b256);
#endif
}

inline Weights weights(__m128i xv, __m128i yv) {
  // 256 a and 256 b are the positions' bits 8..15 in place.
  const __m128i hi8 = _mm_set1_epi32(0xFF00);
  const __m128i high = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  const __m128i a = _mm_and_si128(xv, hi8), b = _mm_and_si128(yv, hi8);
  return {_mm_or_si128(_mm_srli_epi32(a, 1), _mm_slli_epi32(b, 15)),
          _mm_xor_si128(weight_product(a, b), pair16(-32768, 16384)),
          _mm_or_si128(_mm_srli_epi32(xv, 16), _mm_and_si128(yv, high))};
}

inline __m128i interpolate4(const MapLanes& m, const Weights& w) {
  return _mm_add_epi32(_mm_madd_epi16(w.ab, m.d), _mm_madd_epi16(w.abx, m.e));
}

// Rows of four samples. The projection is one multiply-add too, the caller
// having checked that h - hy and s fit 16 signed bits: (h - hy, 100) .
// (s, 2048), shifted right by 11, is ((h - hy) * s >> 11) + 100. The 16-bit
// subtraction of (hy, -100) from (h, 0) forms the first pair.
struct Rows4 {
  __m128i y, c;
};
inline Rows4 project4(const CellLanes& cl, const Weights& w, __m128i hyv, __m128i sv) {
  const __m128i h = _mm_srai_epi32(interpolate4(cl.h, w), 15);
  const __m128i p = _mm_madd_epi16(_mm_sub_epi16(h, hyv), sv);
  return {_mm_srai_epi32(p, 11), interpolate4(cl.c, w)};
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

void sample_slice_sse2(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                       Samples& out) {
  if (!projection_fits(hy, s)) {
    sample_plain(x0, y0, sx, sy, hy, s, out);
    return;
  }
  const __m128i hyv = pair16(hy, -100);
  const __m128i sv = pair16(s, 2048);
  // Positions of columns i..i+3; the additions wrap modulo 2^32.
  __m128i xv = _mm_setr_epi32(x0, wrap_add(x0, sx), wrap_add(x0, wrap_mul(2, sx)),
                              wrap_add(x0, wrap_mul(3, sx)));
  __m128i yv = _mm_setr_epi32(y0, wrap_add(y0, sy), wrap_add(y0, wrap_mul(2, sy)),
                              wrap_add(y0, wrap_mul(3, sy)));
  const __m128i sx4 = _mm_set1_epi32(wrap_mul(4, sx));
  const __m128i sy4 = _mm_set1_epi32(wrap_mul(4, sy));

  // Start in the first column's cell.
  const auto first = static_cast<uint32_t>(_mm_cvtsi128_si32(weights(xv, yv).key));
  __m128i cellv = _mm_set1_epi32(static_cast<int32_t>(first));
  uint32_t cell = first;
  CellLanes cl = cell_lanes(first);
  // The last column of the four, followed in scalar registers: along a
  // straight walk a cell's columns are consecutive, so the four are in the
  // cell when their last is, given that the column before them was. The
  // test need not wait for the vector keys.
  auto x3 = static_cast<uint32_t>(wrap_add(x0, wrap_mul(3, sx)));
  auto y3 = static_cast<uint32_t>(wrap_add(y0, wrap_mul(3, sy)));
  const auto sx4s = static_cast<uint32_t>(wrap_mul(4, sx));
  const auto sy4s = static_cast<uint32_t>(wrap_mul(4, sy));
  for (int i = 0; i < kColumns; i += 4) {
    const Weights w = weights(xv, yv);
    Rows4 r = project4(cl, w, hyv, sv);
    const uint32_t last = x3 >> 16 | (y3 & 0xFFFF0000u);
    int known = 0xFFFF;
    if (last != cell) [[unlikely]] {
      // Into another cell within these four: move to the cell of the last
      // of them and keep the lanes still in the old one.
      __m128i in_cell = _mm_cmpeq_epi32(w.key, cellv);
      cell = last;
      cellv = _mm_set1_epi32(static_cast<int32_t>(last));
      cl = cell_lanes(last);
      const Rows4 n = project4(cl, w, hyv, sv);
      r = {select(in_cell, r.y, n.y), select(in_cell, r.c, n.c)};
      in_cell = _mm_or_si128(in_cell, _mm_cmpeq_epi32(w.key, cellv));
      known = _mm_movemask_epi8(in_cell);
    }
    x3 += sx4s;
    y3 += sy4s;
    _mm_store_si128(reinterpret_cast<__m128i*>(out.c + i), r.c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.y + i), _mm_packs_epi32(r.y, r.y));
    if (known != 0xFFFF) [[unlikely]] {
      // A lane in neither cell: only a walk of more than a cell per column.
      alignas(16) int32_t px[4], py[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(px), xv);
      _mm_store_si128(reinterpret_cast<__m128i*>(py), yv);
      for (int l = 0; l < 4; ++l)
        if (!(known >> (4 * l) & 1)) sample(px[l], py[l], hy, s, out, i + l);
    }
    xv = _mm_add_epi32(xv, sx4);
    yv = _mm_add_epi32(yv, sy4);
  }
}

// Sixteen columns at a time: the decisions and ramps of draw_column as
// vector arithmetic, and then the new rows of all sixteen written row by
// row, each row a 16-byte blend into Video.

inline __m128i load8(const int16_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i load4(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store4(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Eight 32-bit lanes to 16 bits keeping the low halves, as a cast does (the
// pack cannot saturate once each lane is its own low half sign-extended).
inline __m128i narrow16(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}
// All ones in the lanes with lo < v < hi.
inline __m128i between32(__m128i v, int32_t lo, int32_t hi) {
  return _mm_and_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(lo)),
                       _mm_cmpgt_epi32(_mm_set1_epi32(hi), v));
}
// Lanes 0..3 or 4..7 of eight 16-bit lanes, widened with sign.
inline __m128i widen_lo(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i widen_hi(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// The ramp steps of four lanes, (n / d truncated) >> 10, for |n| < 2^24
// and 1 <= d <= 256, the division in single precision: both operands
// convert exactly, and the correctly rounded quotient truncates to the
// integer one. Where n / d is not whole, its distance to the next whole
// number away from zero is at least 1 / d, and half an ulp there is at
// most |n| / d * 2^-24, which is less.
inline __m128i step4(__m128i n, __m128i d) {
#if defined(__wasm_simd128__)
  // Emscripten's _mm_cvttps_epi32 goes lane by lane.
  const v128_t q = wasm_i32x4_trunc_sat_f32x4(
      wasm_f32x4_div(wasm_f32x4_convert_i32x4(n), wasm_f32x4_convert_i32x4(d)));
#else
  const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
#endif
  return _mm_srai_epi32(q, 10);
}

// A group's ramps, kept from its decisions to its fill: sixteen columns,
// the 16-bit lanes in two halves. A lane writes rows top .. top + rows - 1
// (none when rows is 0), row bottom - 1 - k receiving bits 8..15 of
// cc + k * sc; cb is cc + bottom * sc, which winds the ramp to any row.
struct Fill {
  __m128i cb[2], sc[2];
  __m128i top, rows;  // bytes, 0..200
  int g, lo, hi;
};

// Rows lo..hi - 1 of the group's columns, bottom row first; a lane keeps
// its byte in the rows outside its ramp.
void fill_rows(const Fill& f) {
  const int hi = f.hi;
  // The accumulators at row hi - 1, the group's lowest new row.
  const __m128i his = _mm_set1_epi16(static_cast<int16_t>(hi));
  __m128i a0 = _mm_sub_epi16(f.cb[0], _mm_mullo_epi16(his, f.sc[0]));
  __m128i a1 = _mm_sub_epi16(f.cb[1], _mm_mullo_epi16(his, f.sc[1]));
  // A lane is in its ramp while (row - top) mod 256 < rows, as rows, top
  // and bottom are 0..200; bytes less 128 for the signed compare.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i rows = _mm_xor_si128(f.rows, flip);
  __m128i k = _mm_sub_epi8(_mm_set1_epi8(static_cast<char>((hi - 1) ^ 0x80)), f.top);
  const __m128i one = _mm_set1_epi8(1);
  uint8_t* p = Video + (hi - 1) * 320 + f.g;
  for (int row = hi - 1; row >= f.lo; --row) {
    // The byte is bits 8..15 of the accumulator, whatever its sign.
    const __m128i v = _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8));
    const __m128i on = _mm_cmpgt_epi8(rows, k);
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), select(on, v, old));
    a0 = _mm_add_epi16(a0, f.sc[0]);
    a1 = _mm_add_epi16(a1, f.sc[1]);
    k = _mm_sub_epi8(k, one);
    p -= 320;
  }
}

// Within a frame the top rows are kept here in 16 bits (they are 0..200),
// and lasty is written from them when the frame closes.
alignas(16) int16_t frame_lasty[kColumns];

// Natively the decisions of every group come first and the fills after
// them: the groups' columns are disjoint, so the order of their writes does
// not matter, and one group's decisions need not wait behind the fill of the
// one before. Compiled to WebAssembly each group is filled as soon as it is
// decided, which measured faster there (and slower natively). In a frame
// (kInFrame) the top rows are frame_lasty's and every previous colour is
// none or a sample's, so only the row counts need checking.
#if defined(__wasm_simd128__)
constexpr bool kFillsAfterDecisions = false;
#else
constexpr bool kFillsAfterDecisions = true;
#endif
template <bool kInFrame>
void draw_groups(const Samples& in) {
  const __m128i none = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
  Fill fills[kColumns / 16];
  int count = 0;
  for (int g = 0; g < kColumns; g += 16) {
    const auto colour = [&](int q) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(in.c + g + 4 * q));
    };
    __m128i ly[4];
    if constexpr (!kInFrame)
      for (int q = 0; q < 4; ++q) ly[q] = load4(lasty + g + 4 * q);
    // lasty as draw_column reads it, the low 16 bits; the columns reached.
    __m128i aa[2], y[2], drawn[2], rows[2];
    for (int h = 0; h < 2; ++h) {
      if constexpr (kInFrame)
        aa[h] = load8(frame_lasty + g + 8 * h);
      else
        aa[h] = narrow16(ly[2 * h], ly[2 * h + 1]);
      y[h] = load8(in.y + g + 8 * h);
      drawn[h] = _mm_cmpgt_epi16(aa[h], y[h]);
      rows[h] = _mm_sub_epi16(aa[h], y[h]);  // taken before the clip, in 16 bits
    }
    if (_mm_movemask_epi8(_mm_or_si128(drawn[0], drawn[1])) == 0) {
      // Every column takes its sample's colour, reached or not.
      for (int q = 0; q < 4; ++q) store4(lastc + g + 4 * q, colour(q));
      continue;
    }
    // The lanes need row counts of 1..256, the divisions' bounds (rows - 1
    // has no bits above 7), and a previous colour of 0..2^24 - 1 or none
    // (in a frame always so). Anything else, which no frame has, goes
    // column by column.
    __m128i unfit = zero;
    for (int h = 0; h < 2; ++h) {
      if constexpr (kInFrame) {
        // The top rows being 0..200, too many rows is a sample row above
        // top - 256, which only a column reached has.
        unfit = _mm_or_si128(
            unfit, _mm_cmpgt_epi16(_mm_sub_epi16(aa[h], _mm_set1_epi16(256)), y[h]));
      } else {
        const __m128i lo = load4(lastc + g + 8 * h), hi = load4(lastc + g + 8 * h + 4);
        const __m128i fits =
            _mm_and_si128(_mm_cmpeq_epi16(_mm_srli_epi16(_mm_add_epi16(rows[h], none), 8), zero),
                          _mm_packs_epi32(between32(lo, -2, 1 << 24), between32(hi, -2, 1 << 24)));
        unfit = _mm_or_si128(unfit, _mm_andnot_si128(fits, drawn[h]));
      }
    }
    if (_mm_movemask_epi8(unfit) != 0) [[unlikely]] {
      for (int l = 0; l < 16; ++l) {
        if constexpr (kInFrame) lasty[g + l] = frame_lasty[g + l];
        draw_column(in.y[g + l], static_cast<int16_t>(g + l), in.c[g + l]);
        if constexpr (kInFrame) frame_lasty[g + l] = static_cast<int16_t>(lasty[g + l]);
      }
      continue;
    }
    Fill& f = fills[count];
    __m128i top[2], bottom[2], on[2];
    for (int h = 0; h < 2; ++h) {
      // The divisors: the row counts, and no zero in the lanes not drawn.
      const __m128i d = _mm_or_si128(rows[h], _mm_cmpeq_epi16(rows[h], zero));
      __m128i cc32[2], sc32[2];
      for (int j = 0; j < 2; ++j) {
        const int q = 2 * h + j;
        const __m128i c = colour(q), lc = load4(lastc + g + 4 * q);
        const __m128i c0 = select(_mm_cmpeq_epi32(lc, none), c, lc);  // none yet: flat
        // The drawn lanes' divisors are positive: widened without sign.
        const __m128i dq = j ? _mm_unpackhi_epi16(d, zero) : _mm_unpacklo_epi16(d, zero);
        sc32[j] = step4(_mm_sub_epi32(c, c0), dq);
        cc32[j] = _mm_srai_epi32(c0, 10);
        // Every column takes its sample's colour, reached or not.
        store4(lastc + g + 4 * q, c);
      }
      // Colours below 2^24 and quotients below 2^24 pack without saturating.
      __m128i cc = _mm_packs_epi32(cc32[0], cc32[1]);
      const __m128i sc = _mm_packs_epi32(sc32[0], sc32[1]);
      top[h] = _mm_max_epi16(y[h], zero);  // the top clip
      // Rows below the page's last are skipped, the ramp still advancing
      // one step each, in 16 bits. In a frame no top row is below the page.
      bottom[h] = aa[h];
      if constexpr (!kInFrame) {
        bottom[h] = _mm_min_epi16(aa[h], _mm_set1_epi16(200));
        const __m128i skipped = _mm_max_epi16(_mm_subs_epi16(aa[h], _mm_set1_epi16(200)), zero);
        cc = _mm_add_epi16(cc, _mm_mullo_epi16(sc, skipped));
      }
      f.cb[h] = _mm_add_epi16(cc, _mm_mullo_epi16(bottom[h], sc));
      f.sc[h] = sc;
      // A reached column's top row is its clipped sample row.
      if constexpr (kInFrame) {
        _mm_store_si128(reinterpret_cast<__m128i*>(frame_lasty + g + 8 * h),
                        select(drawn[h], top[h], aa[h]));
      } else {
        ly[2 * h] = select(widen_lo(drawn[h]), widen_lo(top[h]), ly[2 * h]);
        ly[2 * h + 1] = select(widen_hi(drawn[h]), widen_hi(top[h]), ly[2 * h + 1]);
        store4(lasty + g + 8 * h, ly[2 * h]);
        store4(lasty + g + 8 * h + 4, ly[2 * h + 1]);
      }
      on[h] = _mm_and_si128(drawn[h], _mm_cmpgt_epi16(bottom[h], top[h]));
    }
    // The group's rows as bytes, nothing in the lanes that do not write;
    // the highest top is the greatest 255 - top.
    const __m128i onb = _mm_packs_epi16(on[0], on[1]);
    f.top = _mm_and_si128(onb, _mm_packus_epi16(top[0], top[1]));
    const __m128i botb = _mm_and_si128(onb, _mm_packus_epi16(bottom[0], bottom[1]));
    f.rows = _mm_sub_epi8(botb, f.top);
    const __m128i rise = _mm_andnot_si128(f.top, onb);
    // Both maxima at once: the bottoms' in byte 0, the rises' in byte 8.
    __m128i m = _mm_max_epu8(_mm_unpacklo_epi64(botb, rise), _mm_unpackhi_epi64(botb, rise));
    m = _mm_max_epu8(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_max_epu8(m, _mm_srli_epi32(m, 16));
    m = _mm_max_epu8(m, _mm_srli_epi16(m, 8));
    const int lo = 255 - (_mm_extract_epi16(m, 4) & 0xFF), hi = _mm_extract_epi16(m, 0) & 0xFF;
    if (lo < hi) {
      f.g = g;
      f.lo = lo;
      f.hi = hi;
      if constexpr (kFillsAfterDecisions)
        ++count;
      else
        fill_rows(f);
    }
  }
  for (int k = 0; k < count; ++k) fill_rows(fills[k]);
}

void draw_slice_sse2(const Samples& in) { draw_groups<false>(in); }

void open_frame_sse2() {
  for (int i = 0; i < kColumns; i += 8) {
    _mm_store_si128(reinterpret_cast<__m128i*>(frame_lasty + i), _mm_set1_epi16(200));
    store4(lastc + i, _mm_set1_epi32(-1));
    store4(lastc + i + 4, _mm_set1_epi32(-1));
  }
}

void draw_frame_slice_sse2(const Samples& in) { draw_groups<true>(in); }

void close_frame_sse2() {
  for (int i = 0; i < kColumns; i += 8) {
    const __m128i t = load8(frame_lasty + i);
    store4(lasty + i, widen_lo(t));
    store4(lasty + i + 4, widen_hi(t));
  }
}

// The sky after the slices, as finish_page_avx2 (line_avx2.cpp), in 16-byte blocks.
void finish_page_sse2(int32_t xo) {
  const size_t tail = sky_rotation(xo);
  alignas(16) uint8_t tops[kColumns];
  __m128i least = _mm_set1_epi16(200), most = _mm_setzero_si128();
  for (int k = 0; k < kColumns; k += 16) {
    __m128i t[2];
    for (int h = 0; h < 2; ++h) {
      t[h] = _mm_packs_epi32(load4(lasty + k + 8 * h), load4(lasty + k + 8 * h + 4));
      least = _mm_min_epi16(least, t[h]);
      most = _mm_max_epi16(most, t[h]);
    }
    _mm_store_si128(
        reinterpret_cast<__m128i*>(tops + k),
        _mm_xor_si128(_mm_packus_epi16(t[0], t[1]), _mm_set1_epi8(static_cast<char>(0x80))));
  }
  alignas(16) int16_t l8[8], m8[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(l8), least);
  _mm_store_si128(reinterpret_cast<__m128i*>(m8), most);
  const int lo = *std::min_element(l8, l8 + 8), hi = *std::max_element(m8, m8 + 8);

  const auto copy16 = [](uint8_t* d, const uint8_t* s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  };
  const auto copy_row = [&](uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 320; k += 16) copy16(d + k, s + k);
  };
  // The rotation in whole blocks: the first run's last block reads up to 15
  // bytes into the next row (or past the page, still in back's store) and
  // writes past its end, and the second run writes over that. Both runs take
  // 21 blocks between them, the last of the second run writing (harmlessly)
  // past the row when there are only 20; one loop of a fixed count keeps the
  // compiler from turning the runs into library copies of a variable length,
  // which in WebAssembly are calls into the runtime.
  const size_t head = 320 - tail;
  const size_t head_blocks = (head + 15) / 16;
  const auto rotated_row = [&](uint8_t* out, const uint8_t* src) {
    for (size_t k = 0; k < 21; ++k) {
      const bool first = k < head_blocks;
      copy16(first ? out + 16 * k : out + head + 16 * (k - head_blocks),
             first ? src + tail + 16 * k : src + 16 * (k - head_blocks));
    }
  };
  alignas(16) uint8_t sky[kColumns + 16];
  int row = 0;
  for (; row < lo; ++row) {  // sky all across
    rotated_row(sky, back + row * 320);
    copy_row(Video + row * 320, sky);
    copy_row(display_memory + row * 320, sky);
  }
  for (; row < hi; ++row) {  // sky above the columns whose terrain starts lower
    rotated_row(sky, back + row * 320);
    const __m128i rb = _mm_set1_epi8(static_cast<char>(row ^ 0x80));
    uint8_t* v = Video + row * 320;
    uint8_t* d = display_memory + row * 320;
    for (int k = 0; k < kColumns; k += 16) {
      const __m128i above =
          _mm_cmpgt_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(tops + k)), rb);
      const __m128i out = select(above, _mm_load_si128(reinterpret_cast<const __m128i*>(sky + k)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + k), out);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
    }
  }
  for (; row < 200; ++row)  // terrain all across
    copy_row(display_memory + row * 320, Video + row * 320);
}

#endif

// The column state as a frame starts.
void fresh_columns() {
  for (int i = 0; i < kColumns; ++i) {
    lasty[i] = 200;
    lastc[i] = -1;
  }
}
void nothing() {}

// The builds of the walk, indexed by SpanPath; a missing one is null.
struct SpanBuild {
  void (*sample)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, Samples&);
  void (*draw)(const Samples&);
  PageFinish finish;
  // A frame's column state: set fresh, the slices' draw, written back.
  void (*open)();
  void (*draw_in_frame)(const Samples&);
  void (*close)();
};
const SpanBuild kBuilds[] = {
    {sample_plain, draw_plain, nullptr, fresh_columns, draw_plain, nothing},
#if defined(__SSE2__)
    {sample_slice_sse2, draw_slice_sse2, finish_page_sse2, open_frame_sse2, draw_frame_slice_sse2,
     close_frame_sse2},
#else
    {},
#endif
#if defined(FLYOVER_HAVE_AVX2_PATH)
    {sample_slice_avx2, draw_slice_avx2, finish_page_avx2, open_frame_avx2,
     draw_frame_slice_avx2, close_frame_avx2},
#else
    {},
#endif
};
constexpr SpanPath kPaths[] = {SpanPath::Plain, SpanPath::Sse2, SpanPath::Avx2};

bool cpu_runs([[maybe_unused]] SpanPath p) {
#if defined(FLYOVER_HAVE_AVX2_PATH)
  if (p == SpanPath::Avx2) return __builtin_cpu_supports("avx2");
#endif
  return true;
}

SpanPath first_choice() {
  SpanPath best = SpanPath::Plain;
  for (SpanPath p : kPaths)
    if (span_path_available(p)) best = p;
  if (const char* want = std::getenv("FLYOVER_SPAN_PATH")) {
    for (SpanPath p : kPaths)
      if (std::strcmp(want, span_path_name(p)) == 0 && span_path_available(p)) return p;
    std::fprintf(stderr, "FLYOVER_SPAN_PATH=%s: not a span path this build and CPU run; using %s\n",
                 want, span_path_name(best));
  }
  return best;
}

// Chosen at the first walk, unless a test or the host chose first.
bool chosen = false;
SpanPath current_path = SpanPath::Plain;

const SpanBuild& build() {
  if (!chosen) {
    current_path = first_choice();
    chosen = true;
  }
  return kBuilds[static_cast<int>(current_path)];
}

}  // namespace

bool span_path_available(SpanPath p) {
  return kBuilds[static_cast<int>(p)].sample != nullptr && cpu_runs(p);
}

PageFinish page_finish() { return build().finish; }

SpanPath span_path() {
  build();
  return current_path;
}

bool set_span_path(SpanPath p) {
  if (!span_path_available(p)) return false;
  current_path = p;
  chosen = true;
  return true;
}

const char* span_path_name(SpanPath p) {
  switch (p) {
    case SpanPath::Plain:
      return "plain";
    case SpanPath::Sse2:
      return "sse2";
    case SpanPath::Avx2:
      return "avx2";
  }
  return "?";
}

namespace {

void walk(const SpanBuild& b, void (*draw)(const Samples&), int32_t x0, int32_t y0, int32_t x1,
          int32_t y1, int32_t hy, int32_t s) {
  // Differences wrap modulo 2^32 so spans across the map position's wrap stay short.
  const int32_t sx = wrap_sub(x1, x0) / 320;
  const int32_t sy = wrap_sub(y1, y0) / 320;
  Samples samples;
  if (sx == 0 && sy == 0) {
    // A span with no step (the nearest slice of every frame): one sample
    // serves every column.
    sample(x0, y0, hy, s, samples, 0);
    std::fill(samples.y + 1, samples.y + kColumns, samples.y[0]);
    std::fill(samples.c + 1, samples.c + kColumns, samples.c[0]);
  } else {
    b.sample(x0, y0, sx, sy, hy, s, samples);
  }
  draw(samples);
}

// The frame's build, fixed from open_frame to close_frame.
const SpanBuild* in_frame = nullptr;

}  // namespace

void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  const SpanBuild& b = build();
  walk(b, b.draw, x0, y0, x1, y1, hy, s);
}

void open_frame() {
  in_frame = &build();
  in_frame->open();
}

void frame_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  walk(*in_frame, in_frame->draw_in_frame, x0, y0, x1, y1, hy, s);
}

void close_frame() { in_frame->close(); }

}  // namespace flyover

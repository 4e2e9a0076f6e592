// The span walk on SSE2, the portable x86-64 build and, through
// Emscripten's SSE2 headers, the page's WebAssembly SIMD one: the samples
// four columns at a time (render/cell_walk.h), and a frame's decisions and
// fills sixteen columns at a time.
#include "render/span.h"

#if defined(FLYOVER_HAVE_SSE2_PATH)
#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <algorithm>

#include "machine/machine.h"
#include "render/column.h"
#include "render/render.h"
#include "render/sample.h"
#include "sky/sky.h"

#define FLYOVER_LANES_TARGET
#include "render/cell_walk.h"
#include "render/sky_rows.h"

namespace flyover {

namespace {

struct Sse2Register {
  using V = __m128i;
};
// Four columns of samples in the 32-bit lanes of one register.
struct Sse2Lanes : LaneTypes<Sse2Register> {
  static constexpr int kLanes = 4;

  static V splat(int32_t v) { return _mm_set1_epi32(v); }
  static V pair16(int32_t lo, int32_t hi) {
    return splat(static_cast<int32_t>(static_cast<uint16_t>(lo) |
                                      static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }
  static V along(int32_t p, int32_t step) {
    return _mm_setr_epi32(p, wrap_add(p, step), wrap_add(p, wrap_mul(2, step)),
                          wrap_add(p, wrap_mul(3, step)));
  }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V same(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V either(V a, V b) { return _mm_or_si128(a, b); }
  static constexpr uint32_t kAllLanes = 0xFFFF;
  static uint32_t mask(V v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
  static void spill(int32_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

  // a*b in the low half of each lane, 0 in the high half, from 256 a and 256
  // b in the low halves: their high product (pmulhuw). WebAssembly has no
  // high product, and the two widening multiplies that stand in for it cost
  // more than a low product of a and b, which fits 16 bits.
  static V weight_product(V a256, V b256) {
#if defined(__wasm_simd128__)
    return _mm_mullo_epi16(_mm_srli_epi32(a256, 8), _mm_srli_epi32(b256, 8));
#else
    return _mm_mulhi_epu16(a256, b256);
#endif
  }
  static Weights weights(V xv, V yv) {
    // 256 a and 256 b are the positions' bits 8..15 in place.
    const V hi8 = splat(0xFF00);
    const V high = splat(static_cast<int32_t>(0xFFFF0000u));
    const V a = _mm_and_si128(xv, hi8), b = _mm_and_si128(yv, hi8);
    return {_mm_or_si128(_mm_srli_epi32(a, 1), _mm_slli_epi32(b, 15)),
            _mm_xor_si128(weight_product(a, b), pair16(-32768, 16384)),
            _mm_or_si128(_mm_srli_epi32(xv, 16), _mm_and_si128(yv, high))};
  }
  static V interpolate(const MapLanes& m, const Weights& w) {
    return _mm_add_epi32(_mm_madd_epi16(w.ab, m.d), _mm_madd_epi16(w.abx, m.e));
  }
  // The projection is one multiply-add too, the walk having checked that
  // h - hy and s fit 16 signed bits: (h - hy, 100) . (s, 2048), shifted
  // right by 11, is ((h - hy) * s >> 11) + 100. The 16-bit subtraction of
  // (hy, -100) from (h, 0) forms the first pair.
  static Rows project(const CellLanes& cl, const Weights& w, V hyv, V sv) {
    const V h = _mm_srai_epi32(interpolate(cl.h, w), 15);
    const V p = _mm_madd_epi16(_mm_sub_epi16(h, hyv), sv);
    return {_mm_srai_epi32(p, 11), interpolate(cl.c, w)};
  }
  // a where mask is set, b elsewhere.
  static V select(V mask, V a, V b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static Rows keep(V mask, const Rows& a, const Rows& b) {
    return {select(mask, a.y, b.y), select(mask, a.c, b.c)};
  }
  static void store(Samples& out, int i, const Rows& r) {
    _mm_store_si128(reinterpret_cast<__m128i*>(out.c + i), r.c);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.y + i), _mm_packs_epi32(r.y, r.y));
  }
};

inline __m128i select(__m128i mask, __m128i a, __m128i b) { return Sse2Lanes::select(mask, a, b); }

}  // namespace

void sample_slice_sse2(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy, int32_t s,
                       Samples& out) {
  walk_cells<Sse2Lanes>(x0, y0, sx, sy, hy, s, out);
}

namespace {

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

// The decisions of a frame's slice, and its fills. The top rows are
// frame_lasty's and every previous colour is none or a sample's, so only the
// row counts need checking. Natively the decisions of every group come first
// and the fills after them: the groups' columns are disjoint, so the order of
// their writes does not matter, and one group's decisions need not wait
// behind the fill of the one before. Compiled to WebAssembly each group is
// filled as soon as it is decided, which measured faster there (and slower
// natively).
#if defined(__wasm_simd128__)
constexpr bool kFillsAfterDecisions = false;
#else
constexpr bool kFillsAfterDecisions = true;
#endif

}  // namespace

void draw_frame_slice_sse2(const Samples& in) {
  const __m128i none = _mm_set1_epi32(-1), zero = _mm_setzero_si128();
  Fill fills[kColumns / 16];
  int count = 0;
  for (int g = 0; g < kColumns; g += 16) {
    const auto colour = [&](int q) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(in.c + g + 4 * q));
    };
    // The top rows and the columns reached.
    __m128i aa[2], y[2], drawn[2], rows[2];
    for (int h = 0; h < 2; ++h) {
      aa[h] = load8(frame_lasty + g + 8 * h);
      y[h] = load8(in.y + g + 8 * h);
      drawn[h] = _mm_cmpgt_epi16(aa[h], y[h]);
      rows[h] = _mm_sub_epi16(aa[h], y[h]);  // taken before the clip, in 16 bits
    }
    if (_mm_movemask_epi8(_mm_or_si128(drawn[0], drawn[1])) == 0) {
      // Every column takes its sample's colour, reached or not.
      for (int q = 0; q < 4; ++q) store4(lastc + g + 4 * q, colour(q));
      continue;
    }
    // The lanes take row counts of 1..256 (past 32767 draw_column's 16-bit
    // count wraps). The top rows being 0..200, too many rows is a sample row
    // above top - 256, which only a column reached has; such a group goes
    // column by column.
    __m128i unfit = zero;
    for (int h = 0; h < 2; ++h)
      unfit = _mm_or_si128(unfit, _mm_cmpgt_epi16(_mm_sub_epi16(aa[h], _mm_set1_epi16(256)), y[h]));
    if (_mm_movemask_epi8(unfit) != 0) [[unlikely]] {
      for (int l = 0; l < 16; ++l) {
        lasty[g + l] = frame_lasty[g + l];
        draw_column(in.y[g + l], static_cast<int16_t>(g + l), in.c[g + l]);
        frame_lasty[g + l] = static_cast<int16_t>(lasty[g + l]);
      }
      continue;
    }
    Fill& f = fills[count];
    __m128i top[2], on[2];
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
      const __m128i cc = _mm_packs_epi32(cc32[0], cc32[1]);
      const __m128i sc = _mm_packs_epi32(sc32[0], sc32[1]);
      top[h] = _mm_max_epi16(y[h], zero);  // the top clip
      // No top row is below the page, so the ramp starts at the old top.
      f.cb[h] = _mm_add_epi16(cc, _mm_mullo_epi16(aa[h], sc));
      f.sc[h] = sc;
      // A reached column's top row is its clipped sample row.
      _mm_store_si128(reinterpret_cast<__m128i*>(frame_lasty + g + 8 * h),
                      select(drawn[h], top[h], aa[h]));
      on[h] = _mm_and_si128(drawn[h], _mm_cmpgt_epi16(aa[h], top[h]));
    }
    // The group's rows as bytes, nothing in the lanes that do not write;
    // the highest top is the greatest 255 - top.
    const __m128i onb = _mm_packs_epi16(on[0], on[1]);
    f.top = _mm_and_si128(onb, _mm_packus_epi16(top[0], top[1]));
    const __m128i botb = _mm_and_si128(onb, _mm_packus_epi16(aa[0], aa[1]));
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

void open_frame_sse2() {
  for (int i = 0; i < kColumns; i += 8) {
    _mm_store_si128(reinterpret_cast<__m128i*>(frame_lasty + i), _mm_set1_epi16(200));
    store4(lastc + i, _mm_set1_epi32(-1));
    store4(lastc + i + 4, _mm_set1_epi32(-1));
  }
}

void close_frame_sse2() {
  for (int i = 0; i < kColumns; i += 8) {
    const __m128i t = load8(frame_lasty + i);
    store4(lasty + i, widen_lo(t));
    store4(lasty + i + 4, widen_hi(t));
  }
}

namespace {

// The sky's rows in 16-byte blocks.
struct Sse2Rows {
  static constexpr int kSkySlack = 16;
  static void copy16(uint8_t* d, const uint8_t* s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  }
  static void copy_row(uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 320; k += 16) copy16(d + k, s + k);
  }
  // The rotation in whole blocks: the first run's last block reads up to 15
  // bytes into the next row (or past the page, still in back's store) and
  // writes past its end, and the second run writes over that. Both runs take
  // 21 blocks between them, the last of the second run writing (harmlessly)
  // past the row when there are only 20; one loop of a fixed count keeps the
  // compiler from turning the runs into library copies of a variable length,
  // which in WebAssembly are calls into the runtime.
  static void rotated_row(uint8_t* out, const uint8_t* src, size_t tail) {
    const size_t head = 320 - tail;
    const size_t head_blocks = (head + 15) / 16;
    for (size_t k = 0; k < 21; ++k) {
      const bool first = k < head_blocks;
      copy16(first ? out + 16 * k : out + head + 16 * (k - head_blocks),
             first ? src + tail + 16 * k : src + 16 * (k - head_blocks));
    }
  }
  static void blend_row(uint8_t* v, uint8_t* d, const uint8_t* sky, const uint8_t* tops, int row) {
    const __m128i rb = _mm_set1_epi8(static_cast<char>(row ^ 0x80));
    for (int k = 0; k < kColumns; k += 16) {
      const __m128i above =
          _mm_cmpgt_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(tops + k)), rb);
      const __m128i out = select(above, _mm_load_si128(reinterpret_cast<const __m128i*>(sky + k)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(v + k), out);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
    }
  }
};

}  // namespace

// The sky after the slices (render/sky_rows.h), each column's top row found
// eight at a time.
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

  sky_rows<Sse2Rows>(tops, lo, hi, tail);
}

const SpanBuild kSse2Walk = {sample_slice_sse2, finish_page_sse2, open_frame_sse2,
                             draw_frame_slice_sse2, close_frame_sse2};

}  // namespace flyover

#endif

// The span walk for CPUs with AVX2, chosen at run time: the samples eight
// columns at a time (render/cell_walk.h), and a frame's decisions and fills
// sixteen columns at a time, the ramp steps by the reciprocals of divide()
// and each turn of a fill writing two rows. Only the functions here are built
// for AVX2, by attribute, so nothing shared with the portable code can come
// out of this file in an AVX2 build.
#include "render/span.h"

#if defined(FLYOVER_HAVE_AVX2_PATH)
#include <immintrin.h>

#include <algorithm>

#include "machine/machine.h"
#include "render/column.h"
#include "sky/sky.h"

#define FLYOVER_AVX2 __attribute__((target("avx2")))
#define FLYOVER_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define FLYOVER_LANES_TARGET FLYOVER_AVX2
#include "render/cell_walk.h"
#include "render/sky_rows.h"

namespace flyover {

namespace {

struct Avx2Register {
  using V = __m256i;
};
// Eight columns of samples in the 32-bit lanes of one register.
struct Avx2Lanes : LaneTypes<Avx2Register> {
  static constexpr int kLanes = 8;

  FLYOVER_AVX2_INLINE static V splat(int32_t v) { return _mm256_set1_epi32(v); }
  FLYOVER_AVX2_INLINE static V pair16(int32_t lo, int32_t hi) {
    return splat(static_cast<int32_t>(static_cast<uint16_t>(lo) |
                                      static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }
  FLYOVER_AVX2_INLINE static V along(int32_t p, int32_t step) {
    const V lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(splat(p), _mm256_mullo_epi32(lane, splat(step)));
  }
  FLYOVER_AVX2_INLINE static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  FLYOVER_AVX2_INLINE static V same(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  FLYOVER_AVX2_INLINE static V either(V a, V b) { return _mm256_or_si256(a, b); }
  static constexpr uint32_t kAllLanes = 0xFFFFFFFFu;
  FLYOVER_AVX2_INLINE static uint32_t mask(V v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }
  FLYOVER_AVX2_INLINE static void spill(int32_t* p, V v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
  }

  FLYOVER_AVX2_INLINE static Weights weights(V xv, V yv) {
    const V hi8 = splat(0xFF00);
    const V a = _mm256_and_si256(xv, hi8), b = _mm256_and_si256(yv, hi8);
    return {_mm256_or_si256(_mm256_srli_epi32(a, 1), _mm256_slli_epi32(b, 15)),
            _mm256_xor_si256(_mm256_mulhi_epu16(a, b), pair16(-32768, 16384)),
            _mm256_blend_epi16(_mm256_srli_epi32(xv, 16), yv, 0xAA)};
  }
  FLYOVER_AVX2_INLINE static V interpolate(const MapLanes& m, const Weights& w) {
    return _mm256_add_epi32(_mm256_madd_epi16(w.ab, m.d), _mm256_madd_epi16(w.abx, m.e));
  }
  FLYOVER_AVX2_INLINE static Rows project(const CellLanes& cl, const Weights& w, V hyv, V sv) {
    const V h = _mm256_srai_epi32(interpolate(cl.h, w), 15);
    const V p = _mm256_madd_epi16(_mm256_sub_epi16(h, hyv), sv);
    return {_mm256_srai_epi32(p, 11), interpolate(cl.c, w)};
  }
  // a where mask is set, b elsewhere.
  FLYOVER_AVX2_INLINE static Rows keep(V mask, const Rows& a, const Rows& b) {
    return {_mm256_blendv_epi8(b.y, a.y, mask), _mm256_blendv_epi8(b.c, a.c, mask)};
  }
  FLYOVER_AVX2_INLINE static void store(Samples& out, int i, const Rows& r) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.c + i), r.c);
    const V y16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(r.y, r.y), 0x08);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.y + i), _mm256_castsi256_si128(y16));
  }
};

}  // namespace

FLYOVER_AVX2 void sample_slice_avx2(int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t hy,
                                    int32_t s, Samples& out) {
  walk_cells<Avx2Lanes>(x0, y0, sx, sy, hy, s, out);
}

namespace {

// Sixteen 32-bit lanes (two registers) to sixteen 16-bit lanes in column
// order; the lanes must already be their own low halves sign-extended.
FLYOVER_AVX2 inline __m256i pack16(__m256i lo, __m256i hi) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}
// Columns 0..7 (half 0) or 8..15 (half 1) of sixteen 16-bit lanes, widened with sign.
FLYOVER_AVX2 inline __m256i widen(__m256i v, int half) {
  return _mm256_cvtepi16_epi32(half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}

// Eight truncating divisions n / d, d in 1..256 and |n| < 2^24, through the
// reciprocals of divide(), gathered from the low halves of its table (which
// hold m whole for d >= 2; for d = 1 the quotient is the dividend).
FLYOVER_AVX2 inline __m256i divide8(__m256i n, __m256i d) {
  const __m256i m = _mm256_i32gather_epi32(reinterpret_cast<const int*>(kReciprocal.data()), d, 8);
  const __m256i mag = _mm256_abs_epi32(n);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(mag, m), 32);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(mag, 32), _mm256_srli_epi64(m, 32));
  __m256i q = _mm256_blend_epi32(even, odd, 0xAA);
  q = _mm256_blendv_epi8(q, mag, _mm256_cmpeq_epi32(d, _mm256_set1_epi32(1)));
  return _mm256_sign_epi32(q, n);
}

FLYOVER_AVX2 inline __m128i low128(__m256i v) { return _mm256_castsi256_si128(v); }
FLYOVER_AVX2 inline __m128i high128(__m256i v) { return _mm256_extracti128_si256(v, 1); }

// Rows lo..hi - 1 of columns g..g + 15, bottom row first; a lane is written
// in the rows [top, bottom) of its ramp and keeps its byte in all others.
// Two rows a turn, one in each half of a register.
FLYOVER_AVX2_INLINE void fill_rows(int g, int lo, int hi, __m256i top, __m256i bottom, __m256i cc,
                                   __m256i sc) {
  // An odd count of rows starts one row lower, at row hi, where no lane
  // writes (every ramp ends above it; row 200 is still in Video's store and
  // keeps its bytes): no odd row to finish, and no branch on the count.
  hi += (hi - lo) & 1;
  // The accumulators at row hi - 1, the group's lowest new row: a ramp that
  // starts higher is wound back by the rows in between.
  const __m256i his = _mm256_set1_epi16(static_cast<int16_t>(hi));
  const __m256i a = _mm256_sub_epi16(cc, _mm256_mullo_epi16(_mm256_sub_epi16(his, bottom), sc));
  const __m256i b = _mm256_add_epi16(a, sc);
  // Columns 0..7 of rows r and r - 1 in one register, columns 8..15 in the
  // other, so that the pack leaves row r in the low half and row r - 1 in
  // the high half, in column order.
  __m256i lo8 = _mm256_permute2x128_si256(a, b, 0x20), hi8 = _mm256_permute2x128_si256(a, b, 0x31);
  const __m256i sc2 = _mm256_add_epi16(sc, sc);
  const __m256i sc2lo = _mm256_permute2x128_si256(sc2, sc2, 0x00);
  const __m256i sc2hi = _mm256_permute2x128_si256(sc2, sc2, 0x11);
  // Rows 0..200 as signed bytes (less 128) for byte compares, the same
  // sixteen columns in both halves.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m256i topb =
      _mm256_broadcastsi128_si256(_mm_xor_si128(_mm_packus_epi16(low128(top), high128(top)), flip));
  const __m256i botb = _mm256_broadcastsi128_si256(
      _mm_xor_si128(_mm_packus_epi16(low128(bottom), high128(bottom)), flip));
  // Row r in the low half, row r - 1 in the high half.
  __m256i rb = _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>((hi - 1) ^ 0x80)),
                                 _mm_set1_epi8(static_cast<char>((hi - 2) ^ 0x80)));
  const __m256i two = _mm256_set1_epi8(2);
  uint8_t* p = Video + (hi - 1) * 320 + g;
  for (int row = hi - 1; row > lo; row -= 2) {
    // The byte is bits 8..15 of the accumulator, whatever its sign.
    const __m256i v = _mm256_packus_epi16(_mm256_srli_epi16(lo8, 8), _mm256_srli_epi16(hi8, 8));
    const __m256i on =
        _mm256_andnot_si256(_mm256_cmpgt_epi8(topb, rb), _mm256_cmpgt_epi8(botb, rb));
    auto* r0 = reinterpret_cast<__m128i*>(p);
    auto* r1 = reinterpret_cast<__m128i*>(p - 320);
    const __m256i old = _mm256_setr_m128i(_mm_loadu_si128(r0), _mm_loadu_si128(r1));
    const __m256i out = _mm256_blendv_epi8(old, v, on);
    _mm_storeu_si128(r0, low128(out));
    _mm_storeu_si128(r1, high128(out));
    lo8 = _mm256_add_epi16(lo8, sc2lo);
    hi8 = _mm256_add_epi16(hi8, sc2hi);
    rb = _mm256_sub_epi8(rb, two);
    p -= 640;
  }
}

// The least of sixteen unsigned 16-bit lanes.
FLYOVER_AVX2 inline int least16(__m256i v) {
  return _mm_cvtsi128_si32(_mm_minpos_epu16(_mm_min_epu16(low128(v), high128(v)))) & 0xFFFF;
}

// Within a frame the top rows are kept here in 16 bits (they are 0..200),
// and lasty is written from them when the frame closes.
alignas(32) int16_t frame_lasty[kColumns];

// A group's ramps and rows, kept from its decisions to its fill.
struct Fill {
  __m256i top, bottom, cc, sc;
  int g, lo, hi;
};

}  // namespace

// The decisions of a frame's slice, and its fills. The top rows are
// frame_lasty's and every previous colour is none or a sample's (at most
// 255 * 65536), so only the row counts need checking. The decisions of every
// group come first and the fills after them: the groups' columns are
// disjoint, so the order of their writes does not matter, and the decisions
// (their reciprocals gathered from memory) of one group need not wait behind
// the fill of the one before.
FLYOVER_AVX2 void draw_frame_slice_avx2(const Samples& in) {
  const __m256i none = _mm256_set1_epi32(-1);
  Fill fills[kColumns / 16];
  int count = 0;
  for (int g = 0; g < kColumns; g += 16) {
    __m256i lc[2], c[2];
    for (int q = 0; q < 2; ++q) {
      lc[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lastc + g + 8 * q));
      c[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.c + g + 8 * q));
    }
    // The top rows and the columns reached.
    const __m256i aa = _mm256_load_si256(reinterpret_cast<const __m256i*>(frame_lasty + g));
    const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(in.y + g));
    const __m256i drawn = _mm256_cmpgt_epi16(aa, y);
    if (!_mm256_testz_si256(drawn, drawn)) {
      // The lanes need row counts of 1..256, within the reciprocals; a group
      // with more goes column by column.
      const __m256i rows = _mm256_sub_epi16(aa, y);  // before the clip, in 16 bits
      const __m256i at =
          _mm256_min_epi16(_mm256_max_epi16(rows, _mm256_set1_epi16(1)), _mm256_set1_epi16(256));
      if (!_mm256_testc_si256(_mm256_cmpeq_epi16(at, rows), drawn)) [[unlikely]] {
        for (int l = 0; l < 16; ++l) {
          lasty[g + l] = frame_lasty[g + l];
          draw_column(in.y[g + l], static_cast<int16_t>(g + l), in.c[g + l]);
          frame_lasty[g + l] = static_cast<int16_t>(lasty[g + l]);
        }
        continue;
      }
      __m256i cc32[2], sc32[2];
      for (int q = 0; q < 2; ++q) {
        const __m256i c0 = _mm256_blendv_epi8(lc[q], c[q], _mm256_cmpeq_epi32(lc[q], none));
        sc32[q] = _mm256_srai_epi32(divide8(_mm256_sub_epi32(c[q], c0), widen(at, q)), 10);
        cc32[q] = _mm256_srai_epi32(c0, 10);
      }
      // Colours below 2^24 and quotients below 2^24 pack without saturating.
      const __m256i cc = pack16(cc32[0], cc32[1]);
      const __m256i sc = pack16(sc32[0], sc32[1]);
      const __m256i top = _mm256_max_epi16(y, _mm256_setzero_si256());  // the top clip
      // No top row is below the page, so each ramp starts at the old top.
      const __m256i bottom = aa;
      // A reached column's top row is its clipped sample row.
      _mm256_store_si256(reinterpret_cast<__m256i*>(frame_lasty + g),
                         _mm256_blendv_epi8(aa, top, drawn));
      const __m256i on = _mm256_and_si256(drawn, _mm256_cmpgt_epi16(bottom, top));
      // The group's rows: the least top and the greatest bottom of the lanes
      // that write (the others count as 65535 and 0).
      const int lo = least16(_mm256_or_si256(top, _mm256_xor_si256(on, none)));
      const int hi = 0xFFFF - least16(_mm256_xor_si256(_mm256_and_si256(on, bottom), none));
      if (lo < hi) {
        Fill& f = fills[count++];
        f.top = _mm256_and_si256(on, top);
        f.bottom = _mm256_and_si256(on, bottom);
        f.cc = cc;
        f.sc = sc;
        f.g = g;
        f.lo = lo;
        f.hi = hi;
      }
    }
    // Every column takes its sample's colour, reached or not.
    for (int q = 0; q < 2; ++q)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lastc + g + 8 * q), c[q]);
  }
  for (int k = 0; k < count; ++k) {
    const Fill& f = fills[k];
    fill_rows(f.g, f.lo, f.hi, f.top, f.bottom, f.cc, f.sc);
  }
}

FLYOVER_AVX2 void open_frame_avx2() {
  for (int i = 0; i < kColumns; i += 16) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(frame_lasty + i), _mm256_set1_epi16(200));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lastc + i), _mm256_set1_epi32(-1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lastc + i + 8), _mm256_set1_epi32(-1));
  }
}

FLYOVER_AVX2 void close_frame_avx2() {
  for (int i = 0; i < kColumns; i += 16) {
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(frame_lasty + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lasty + i), widen(t, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lasty + i + 8), widen(t, 1));
  }
}

namespace {

// The sky's rows in 32-byte blocks.
struct Avx2Rows {
  static constexpr int kSkySlack = 32;
  FLYOVER_AVX2_INLINE static void copy32(uint8_t* d, const uint8_t* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  }
  FLYOVER_AVX2_INLINE static void copy_row(uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 320; k += 32) copy32(d + k, s + k);
  }
  // The first run's last block reads up to 31 bytes into the next row (the
  // last row's, past the page, but still in back's store) and writes past
  // its end, and the second run writes over that.
  FLYOVER_AVX2_INLINE static void rotated_row(uint8_t* out, const uint8_t* row, size_t tail) {
    const size_t head = 320 - tail;
    for (size_t k = 0; k < head; k += 32) copy32(out + k, row + tail + k);
    for (size_t k = 0; k < tail; k += 32) copy32(out + head + k, row + k);
  }
  FLYOVER_AVX2_INLINE static void blend_row(uint8_t* v, uint8_t* d, const uint8_t* sky,
                                            const uint8_t* tops, int row) {
    const __m256i rb = _mm256_set1_epi8(static_cast<char>(row ^ 0x80));
    for (int k = 0; k < kColumns; k += 32) {
      const __m256i above =
          _mm256_cmpgt_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(tops + k)), rb);
      const __m256i out =
          _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k)),
                             _mm256_load_si256(reinterpret_cast<const __m256i*>(sky + k)), above);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + k), out);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), out);
    }
  }
};

}  // namespace

FLYOVER_AVX2 void finish_page_avx2(int32_t xo) {
  const size_t tail = sky_rotation(xo);
  // Each column's top terrain row as a signed byte less 128, and the least
  // and greatest of them.
  alignas(32) uint8_t tops[kColumns];
  __m256i least = _mm256_set1_epi32(200), most = _mm256_setzero_si256();
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int k = 0; k < kColumns; k += 32) {
    __m256i t[4];
    for (int q = 0; q < 4; ++q) {
      t[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lasty + k + 8 * q));
      least = _mm256_min_epi32(least, t[q]);
      most = _mm256_max_epi32(most, t[q]);
    }
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(t[0], t[1]), _mm256_packs_epi32(t[2], t[3])), order);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tops + k),
                       _mm256_xor_si256(bytes, _mm256_set1_epi8(static_cast<char>(0x80))));
  }
  alignas(32) int32_t l8[8], m8[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l8), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(m8), most);
  const int lo = *std::min_element(l8, l8 + 8), hi = *std::max_element(m8, m8 + 8);

  sky_rows<Avx2Rows>(tops, lo, hi, tail);
}

const SpanBuild kAvx2Walk = {sample_slice_avx2, finish_page_avx2, open_frame_avx2,
                             draw_frame_slice_avx2, close_frame_avx2};

}  // namespace flyover

#endif

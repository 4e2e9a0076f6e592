#include "host/image/scaler.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flyover {

namespace {
constexpr int kOne = 128;  // the weights' unit: 7 bits

#if defined(__SSE2__)
// Which of four source pixels fill lanes 4j to 4j + 3 of their 4F copies.
template <int F, int J>
constexpr int copies_of() {
  int order = 0;
  for (int k = 0; k < 4; ++k) order |= ((4 * J + k) / F) << (2 * k);
  return order;
}

template <int F, int J>
void store_copy(uint32_t* dst, __m128i four) {
  constexpr int order = copies_of<F, J>();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * J), _mm_shuffle_epi32(four, order));
}

template <int F, int... J>
void store_copies(uint32_t* dst, __m128i four, std::integer_sequence<int, J...>) {
  (store_copy<F, J>(dst, four), ...);
}

// Each of the line's pixels F times, four source pixels to F stores; returns
// how many source pixels it did (all but fewer than four).
template <int F>
int repeat_by(const uint32_t* line, uint32_t* dst, int n) {
  int s = 0;
  for (; s + 4 <= n; s += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + s));
    store_copies<F>(dst + s * F, four, std::make_integer_sequence<int, F>{});
  }
  return s;
}
#endif
}  // namespace

std::vector<SharpTap> sharp_taps(int source, int factor, int output) {
  // Positions in 16.16 fixed point along the nearest stage's `n` pixels, the
  // output's first pixel centre matched to the stage's and then stepping by
  // n / output, rounded down.
  const int64_t n = static_cast<int64_t>(source) * factor;
  const int64_t step = (n << 16) / output;
  const int64_t start = ((step << 15) + 0x8000) / 65536 - 0x8000;
  std::vector<SharpTap> taps(static_cast<size_t>(output));
  for (int i = 0; i < output; ++i) {
    const int64_t fp = start + i * step;
    SharpTap& t = taps[static_cast<size_t>(i)];
    if (fp < 0) {
      t = {0, 0, 0};
    } else if ((fp >> 16) > n - 2) {
      t = {source - 1, source - 1, 0};
    } else {
      const int64_t at = fp >> 16;
      const int w = static_cast<int>((fp >> 9) & (kOne - 1));
      const int lo = static_cast<int>(at / factor), hi = static_cast<int>((at + 1) / factor);
      // Both stage pixels from one source pixel, or none of the next one:
      // the blend gives that pixel exactly.
      t = (lo == hi || w == 0) ? SharpTap{lo, lo, 0} : SharpTap{lo, hi, w};
    }
  }
  return taps;
}

void SharpScaler::configure(int src_w, int src_h, int fx, int fy, int out_w, int out_h) {
  src_w_ = src_w;
  src_h_ = src_h;
  out_w_ = out_w;
  out_h_ = out_h;
  rows_ = sharp_taps(src_h, fy, out_h);
  cols_ = sharp_taps(src_w, fx, out_w);
  cols_nearest_ = true;
  repeat_ = out_w == src_w * fx ? fx : 0;
  col_lo_.resize(cols_.size());
  col_weights_.resize(cols_.size() * 8);
  for (size_t x = 0; x < cols_.size(); ++x) {
    const SharpTap& t = cols_[x];
    cols_nearest_ = cols_nearest_ && t.weight == 0;
    if (t.lo != static_cast<int>(x) / fx || t.weight != 0) repeat_ = 0;
    col_lo_[x] = t.lo;
    for (int c = 0; c < 4; ++c) {
      col_weights_[x * 8 + 2 * static_cast<size_t>(c)] = static_cast<int16_t>(kOne - t.weight);
      col_weights_[x * 8 + 2 * static_cast<size_t>(c) + 1] = static_cast<int16_t>(t.weight);
    }
  }
  // One pixel more than the line has, so that the last pixel's pair has a
  // partner (of weight 0).
  pairs_.assign(static_cast<size_t>(src_w + 1) * 8, 0);
  lanes_.assign(static_cast<size_t>(src_w + 1) * 4, 0);
  line8_.assign(static_cast<size_t>(src_w), 0);
}

// (128 - wb) a + wb b for each channel: one row of the stage blended with the
// next at weight wb, kept whole until the columns' weights are applied, since
// the result is rounded down once. The largest value, 128 x 255, fits a
// signed 16-bit lane, as the multiply-add needs.
void SharpScaler::make_line(const uint8_t* a, const uint8_t* b, int wb, const uint32_t* palette) {
  const int n = src_w_;
  if (cols_nearest_ && wb == 0) {
    uint32_t* line = line8_.data();
    for (int s = 0; s < n; ++s) line[s] = palette[a[s]];
    return;
  }
  const int wa = kOne - wb;
  int16_t* u = lanes_.data();
  int s = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if (!plain_) {
    const __m128i va = _mm_set1_epi16(static_cast<int16_t>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(wb));
    auto four = [&](const uint8_t* row) {
      return _mm_set_epi32(
          static_cast<int>(palette[row[s + 3]]), static_cast<int>(palette[row[s + 2]]),
          static_cast<int>(palette[row[s + 1]]), static_cast<int>(palette[row[s]]));
    };
    for (; s + 4 <= n; s += 4) {
      const __m128i pa = four(a), pb = four(b);
      const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), va),
                                       _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), vb));
      const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), va),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), vb));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + s * 4), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + s * 4 + 8), hi);
    }
  }
#endif
  for (; s < n; ++s) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t ca = (palette[a[s]] >> (8 * c)) & 0xFF, cb = (palette[b[s]] >> (8 * c)) & 0xFF;
      u[s * 4 + c] =
          static_cast<int16_t>(static_cast<uint32_t>(wa) * ca + static_cast<uint32_t>(wb) * cb);
    }
  }

  if (cols_nearest_) {
    // Every column takes one pixel whole: 128 times the blend, rounded down.
    uint32_t* line = line8_.data();
    s = 0;
#if defined(__SSE2__)
    if (!plain_) {
      for (; s + 4 <= n; s += 4) {
        const __m128i lo =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + s * 4)), 7);
        const __m128i hi =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + s * 4 + 8)), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + s), _mm_packus_epi16(lo, hi));
      }
    }
#endif
    for (; s < n; ++s) {
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>(u[s * 4 + c] >> 7) << (8 * c);
      line[s] = p;
    }
    return;
  }
  // The last pixel's partner is itself.
  std::memcpy(u + n * 4, u + (n - 1) * 4, 4 * sizeof(int16_t));
  int16_t* pairs = pairs_.data();
  s = 0;
#if defined(__SSE2__)
  if (!plain_) {
    for (; s < n; ++s) {
      const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + s * 4));
      const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + s * 4 + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + s * 8), _mm_unpacklo_epi16(here, next));
    }
  }
#endif
  for (; s < n; ++s) {
    for (int c = 0; c < 4; ++c) {
      pairs[s * 8 + 2 * c] = u[s * 4 + c];
      pairs[s * 8 + 2 * c + 1] = u[s * 4 + 4 + c];
    }
  }
}

void SharpScaler::blend_row(uint32_t* dst) const {
  const int16_t* pairs = pairs_.data();
  const int16_t* weights = col_weights_.data();
  int x = 0;
#if defined(__SSE2__)
  if (!plain_) {
    auto one = [&](int at) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
          pairs + static_cast<size_t>(col_lo_[static_cast<size_t>(at)]) * 8));
      const __m128i w =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + static_cast<size_t>(at) * 8));
      return _mm_srli_epi32(_mm_madd_epi16(p, w), 14);
    };
    for (; x + 4 <= out_w_; x += 4) {
      const __m128i lo = _mm_packs_epi32(one(x), one(x + 1));
      const __m128i hi = _mm_packs_epi32(one(x + 2), one(x + 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; x < out_w_; ++x) {
    const int16_t* p = pairs + static_cast<size_t>(col_lo_[static_cast<size_t>(x)]) * 8;
    const int16_t* w = weights + static_cast<size_t>(x) * 8;
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      const int v = (p[2 * c] * w[2 * c] + p[2 * c + 1] * w[2 * c + 1]) >> 14;
      pixel |= static_cast<uint32_t>(v) << (8 * c);
    }
    dst[x] = pixel;
  }
}

void SharpScaler::gather_row(uint32_t* dst) const {
  const uint32_t* line = line8_.data();
#if defined(__SSE2__)
  if (!plain_ && repeat_ > 0) {
    // Each source pixel `repeat_` times, four at a store; a store's surplus
    // is overwritten by the next pixel's, and the last pixels, whose surplus
    // would leave the row, go one at a time.
    const int f = repeat_, span = (f + 3) & ~3;
    int s = 0;
    switch (f) {
      case 1: s = repeat_by<1>(line, dst, src_w_); break;
      case 2: s = repeat_by<2>(line, dst, src_w_); break;
      case 3: s = repeat_by<3>(line, dst, src_w_); break;
      case 4: s = repeat_by<4>(line, dst, src_w_); break;
      case 5: s = repeat_by<5>(line, dst, src_w_); break;
      case 6: s = repeat_by<6>(line, dst, src_w_); break;
      default: break;
    }
    for (; s * f + span <= out_w_; ++s) {
      const __m128i v = _mm_set1_epi32(static_cast<int>(line[s]));
      uint32_t* d = dst + s * f;
      for (int k = 0; k < f; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), v);
    }
    for (int x = s * f; x < out_w_; ++x) dst[x] = line[x / f];
    return;
  }
#endif
  for (int x = 0; x < out_w_; ++x) dst[x] = line[col_lo_[static_cast<size_t>(x)]];
}

void SharpScaler::scale(const uint8_t* page, const uint32_t* palette, void* out,
                        std::ptrdiff_t pitch) {
  auto* base = static_cast<uint8_t*>(out);
  const size_t row_bytes = static_cast<size_t>(out_w_) * 4;
  for (int y = 0; y < out_h_; ++y) {
    uint8_t* dst = base + y * pitch;
    const SharpTap& t = rows_[static_cast<size_t>(y)];
    // Most output rows of a sharp picture are one source row again.
    if (y > 0 && t == rows_[static_cast<size_t>(y - 1)]) {
      std::memcpy(dst, dst - pitch, row_bytes);
      continue;
    }
    make_line(page + static_cast<size_t>(t.lo) * static_cast<size_t>(src_w_),
              page + static_cast<size_t>(t.hi) * static_cast<size_t>(src_w_), t.weight, palette);
    uint32_t* row = reinterpret_cast<uint32_t*>(dst);
    if (cols_nearest_) {
      gather_row(row);
    } else {
      blend_row(row);
    }
  }
}

}  // namespace flyover

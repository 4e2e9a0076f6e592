#include "host/window/scaler.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flyover {

namespace {
constexpr int kOne = 128;  // the weights' unit: 7 bits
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
  col_lo_.resize(cols_.size());
  col_weights_.resize(cols_.size() * 8);
  for (size_t x = 0; x < cols_.size(); ++x) {
    const SharpTap& t = cols_[x];
    cols_nearest_ = cols_nearest_ && t.weight == 0;
    col_lo_[x] = t.lo;
    for (int c = 0; c < 4; ++c) {
      col_weights_[x * 8 + 2 * static_cast<size_t>(c)] = static_cast<int16_t>(kOne - t.weight);
      col_weights_[x * 8 + 2 * static_cast<size_t>(c) + 1] = static_cast<int16_t>(t.weight);
    }
  }
  // One pixel more than the line has, so that the last pixel's pair has a
  // partner (of weight 0).
  pairs_.assign(static_cast<size_t>(src_w + 1) * 8, 0);
  line8_.assign(static_cast<size_t>(src_w), 0);
}

// (128 - wb) a + wb b for each channel: one row of the stage blended with the
// next at weight wb, kept whole until the columns' weights are applied, since
// the result is rounded down once. The largest value, 128 x 255, fits a
// signed 16-bit lane, as the multiply-add needs.
void SharpScaler::make_line(const uint8_t* a, const uint8_t* b, int wb,
                            const uint32_t* palette) {
  const int wa = kOne - wb;
  if (cols_nearest_) {
    if (wb == 0) {
      for (int s = 0; s < src_w_; ++s) line8_[static_cast<size_t>(s)] = palette[a[s]];
      return;
    }
    for (int s = 0; s < src_w_; ++s) {
      const uint32_t pa = palette[a[s]], pb = palette[b[s]];
      uint32_t p = 0;
      for (int c = 0; c < 32; c += 8) {
        const uint32_t v = wa * ((pa >> c) & 0xFF) + wb * ((pb >> c) & 0xFF);
        p |= (v >> 7) << c;
      }
      line8_[static_cast<size_t>(s)] = p;
    }
    return;
  }
  int16_t* out = pairs_.data();
#if defined(__SSE2__)
  if (!plain_) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_set1_epi16(static_cast<int16_t>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(wb));
    // Two pixels at a time: each pixel's lanes, then its pair with the next.
    __m128i prev = zero;
    for (int s = 0; s <= src_w_; s += 2) {
      const int s0 = s < src_w_ ? s : src_w_ - 1;
      const int s1 = s + 1 < src_w_ ? s + 1 : src_w_ - 1;
      const __m128i pa = _mm_set_epi32(0, 0, static_cast<int>(palette[a[s1]]),
                                       static_cast<int>(palette[a[s0]]));
      const __m128i pb = _mm_set_epi32(0, 0, static_cast<int>(palette[b[s1]]),
                                       static_cast<int>(palette[b[s0]]));
      const __m128i u = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), va),
                                      _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), vb));
      if (s > 0) {
        // Pixel s - 1 (the high half of prev) pairs with pixel s (the low half of u).
        const __m128i pair = _mm_unpackhi_epi16(prev, _mm_slli_si128(u, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (s - 1) * 8), pair);
      }
      if (s < src_w_) {
        const __m128i pair = _mm_unpacklo_epi16(u, _mm_srli_si128(u, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s * 8), pair);
      }
      prev = u;
    }
    return;
  }
#endif
  for (int s = 0; s < src_w_; ++s) {
    const int next = s + 1 < src_w_ ? s + 1 : s;
    for (int c = 0; c < 32; c += 8) {
      auto lane = [&](int at) {
        const uint32_t pa = palette[a[at]], pb = palette[b[at]];
        return static_cast<int16_t>(wa * ((pa >> c) & 0xFF) + wb * ((pb >> c) & 0xFF));
      };
      out[s * 8 + c / 4] = lane(s);
      out[s * 8 + c / 4 + 1] = lane(next);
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
      const __m128i p = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(pairs + static_cast<size_t>(col_lo_[static_cast<size_t>(at)]) * 8));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + static_cast<size_t>(at) * 8));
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

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sky/sky.h"
#include "synthesis/plain.h"
#include "synthesis/rand_lanes.h"
#include "synthesis/wavefront.h"
#include "terrain/terrain.h"

namespace flyover {

uint8_t Video[kStoreBytes];
uint8_t back[kStoreBytes];

namespace {
constexpr int kRows = 200;
constexpr int kRowBytes = 320;
}  // namespace

// In-place four-neighbour average over the first `width` columns of every
// row, wrapping at `width` and at 200 rows. Sums reach 1020 and are kept whole.
//
// The seams fall out of the row-by-row, left-to-right order: row 0 reads row
// 199 before it is blurred and row 199 reads row 0 after; column 0's left
// neighbour is the last column before its row is swept, and the last column's
// right neighbour is column 0 after it.
#if defined(__SSE2__)
namespace {

// The passes work on the page held as diagonals (wavefront::sweep), in 25
// bands of eight rows, each lane a 16-bit sum (they reach 1020).
constexpr int kBands = kRows / 8;
constexpr int kPad = 8;                         // vectors before column 0
constexpr int kSpanMax = kRowBytes + 3 * kPad;  // up to the reach of the farthest read

// One flat array, so that a band's vectors can be reached from any other
// band's; the lead keeps the place a turn's reads are counted from (as far
// back as band 0, t = -8 * 25 + 1) inside it.
constexpr int kLead = 8 * kBands;
alignas(16) uint16_t lanes[(kLead + kBands * kSpanMax) * 8];

uint16_t* at(int b, int t) { return lanes + (kLead + b * kSpanMax + t + kPad) * 8; }

void to_lanes(int width) {
  using namespace wavefront;
  const int span = width + 3 * kPad;
  alignas(16) uint16_t skew[8][kSpanMax] = {};
  const __m128i zero = _mm_setzero_si128();
  for (int b = 0; b < kBands; ++b) {
    for (int k = 0; k < 8; ++k) {
      const uint8_t* row = back + (8 * b + k) * kRowBytes;
      for (int c = 0; c < width; c += 16) {
        const __m128i v = load(row + c);
        store(&skew[k][kPad + c + k], _mm_unpacklo_epi8(v, zero));
        store(&skew[k][kPad + c + k + 8], _mm_unpackhi_epi8(v, zero));
      }
    }
    for (int j = 0; j < span; j += 8) {
      __m128i d[8];
      for (int k = 0; k < 8; ++k) d[k] = load(&skew[k][j]);
      transpose8x8(d);
      for (int m = 0; m < 8; ++m) store(at(b, j - kPad + m), d[m]);
    }
  }
}

void from_lanes(int width) {
  using namespace wavefront;
  const int span = width + 3 * kPad;
  alignas(16) uint16_t skew[8][kSpanMax];
  for (int b = 0; b < kBands; ++b) {
    for (int j = 0; j < span; j += 8) {
      __m128i d[8];
      for (int m = 0; m < 8; ++m) d[m] = load(at(b, j - kPad + m));
      transpose8x8(d);
      for (int k = 0; k < 8; ++k) store(&skew[k][j], d[k]);
    }
    for (int k = 0; k < 8; ++k) {
      uint8_t* row = back + (8 * b + k) * kRowBytes;
      const uint16_t* o = &skew[k][kPad + k];
      for (int c = 0; c < width; c += 16)
        store(row + c, _mm_packus_epi16(load(o + c), load(o + c + 8)));
    }
  }
}

void blur_lanes(int width) { wavefront::sweep<uint16_t, kBands>(width, at); }

void blur_back_lanes(int width, int passes) {
  to_lanes(width);
  for (int p = 0; p < passes; ++p) blur_lanes(width);
  from_lanes(width);
}

}  // namespace
#endif

// A row at a time: the neighbours below, to the right and above are summed
// for the whole row first (the row above already blurred, the row below and
// this row's right neighbours not yet), then one sweep from left to right
// adds each pixel's left neighbour, the value just stored. The seams fall out
// of the order: row 0 reads row 199 before it is blurred and row 199 reads
// row 0 after; column 0's left neighbour is the last column before the
// sweep, and the last column's right neighbour is column 0 after it.
//
// The sweep takes four pixels per step. For integers, floor((a + floor(b /
// 4)) / 4) = floor((4a + b) / 16), so with L the last pixel stored and
// p0..p3 the next four sums, the four new pixels are (p0 + L) >> 2,
// (4 p1 + p0 + L) >> 4, (16 p2 + 4 p1 + p0 + L) >> 6 and
// (64 p3 + 16 p2 + 4 p1 + p0 + L) >> 8: each waits on L alone, not on the one
// before it.
namespace {
void blur_pass(int width) {
  uint16_t part[kRowBytes];
  for (int j = 0; j < kRows; ++j) {
    uint8_t* row = back + j * kRowBytes;
    const uint8_t* above = back + ((j + kRows - 1) % kRows) * kRowBytes;
    const uint8_t* below = back + ((j + 1) % kRows) * kRowBytes;
    for (int i = 0; i < width - 1; ++i)
      part[i] = static_cast<uint16_t>(below[i] + row[i + 1] + above[i]);
    part[width - 1] = static_cast<uint16_t>(below[width - 1] + above[width - 1]);
    int left = row[width - 1];
    int i = 0;
    for (; i + 4 <= width - 1; i += 4) {
      const int s1 = part[i], s2 = 4 * part[i + 1] + s1, s3 = 16 * part[i + 2] + s2,
                s4 = 64 * part[i + 3] + s3;
      row[i] = static_cast<uint8_t>((s1 + left) >> 2);
      row[i + 1] = static_cast<uint8_t>((s2 + left) >> 4);
      row[i + 2] = static_cast<uint8_t>((s3 + left) >> 6);
      left = (s4 + left) >> 8;
      row[i + 3] = static_cast<uint8_t>(left);
    }
    for (; i < width - 1; ++i) {
      left = (part[i] + left) >> 2;
      row[i] = static_cast<uint8_t>(left);
    }
    row[width - 1] = static_cast<uint8_t>((part[width - 1] + row[0] + left) >> 2);
  }
}
}  // namespace

void blur_back(int width, int passes) {
#if defined(__SSE2__)
  if (!plain_synthesis) {
    blur_back_lanes(width, passes);
    return;
  }
#endif
  for (int p = 0; p < passes; ++p) blur_pass(width);
}

void seed_dots() {
  // Dots: the stream runs on across row boundaries instead of restarting at
  // each row, so rows drift right; the value bound follows the loop's row.
  // A dot's two states are one and two steps on from the last.
  constexpr RandLeap kStep1 = rand_leap(1), kStep2 = rand_leap(2);
  uint32_t st = rand_state;
  uint16_t off = 0;
  for (int iy = 0; iy < kRows; ++iy) {
    int ix = 0;
    while (ix < kRowBytes) {
      back[off] = static_cast<uint8_t>(rand_value(kStep1(st)) % (255 - iy));
      st = kStep2(st);
      const int b = rand_value(st) % 5 + 1;
      ix += b;
      off = static_cast<uint16_t>(off + b);
    }
    off = static_cast<uint16_t>(off + 1);
  }
  rand_state = st;
}

void stretch_back() {
  // Stretch the top-left 20 x 100 block 16 times across and twice down,
  // through the frame page as scratch.
  for (int iy = 0; iy < kRows; ++iy)
    for (int k = 0; k < kRowBytes / 16; ++k)
      std::memset(Video + iy * kRowBytes + 16 * k, back[(iy / 2) * kRowBytes + k], 16);
}

#if defined(__SSE2__)
namespace {
void add_noise_lanes() {
  // Noise: one draw per pixel, difference taken before the doubling, sixteen
  // pixels at a time from four runs of four lanes, each leaping sixteen
  // steps; the states are those of 64000 single steps. The clamp of the
  // doubled difference is the saturation of a subtraction and an addition.
  using namespace rand_lanes;
  constexpr RandLeap kAll = rand_leap(kPageBytes);
  const Leap k16 = leap(rand_leap(16));
  __m128i st[4];
  for (int q = 0; q < 4; ++q) st[q] = run(rand_leap(4 * q + 1)(rand_state), rand_leap(1));
  const __m128i low5 = _mm_set1_epi32(31);
  for (int o = 0; o < kPageBytes; o += 16) {
    __m128i r[4];
    for (int q = 0; q < 4; ++q) {
      r[q] = _mm_and_si128(_mm_srli_epi32(st[q], 16), low5);
      st[q] = step(st[q], k16);
    }
    const __m128i draws =
        _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
    const __m128i d = _mm_subs_epu8(wavefront::load(Video + o), draws);
    wavefront::store(back + o, _mm_adds_epu8(d, d));
  }
  rand_state = kAll(rand_state);
}
}  // namespace
#endif

void add_noise() {
#if defined(__SSE2__)
  if (!plain_synthesis) {
    add_noise_lanes();
    return;
  }
#endif
  // Noise: one draw per pixel, difference taken before the doubling. The
  // draws are taken as eight interleaved runs of the sequence, each run
  // leaping eight steps at a time, so that they need not wait on one another;
  // the states are those of 64000 single steps.
  constexpr RandLeap kLeap8 = rand_leap(8), kAll = rand_leap(kPageBytes);
  uint32_t run[8];
  for (int l = 0; l < 8; ++l) run[l] = rand_leap(l + 1)(rand_state);
  for (int o = 0; o < kPageBytes; o += 8) {
    for (int l = 0; l < 8; ++l) {
      back[o + l] = static_cast<uint8_t>(Clamp(2 * (Video[o + l] - rand_value(run[l]) % 32)));
      run[l] = kLeap8(run[l]);
    }
  }
  rand_state = kAll(rand_state);
}

void lift_back() {
  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(Clamp(back[o] + 192));
}

void calc_back() {
  seed_dots();
  blur_back(160, 5);
  stretch_back();
  add_noise();
  blur_back(kRowBytes, 8);
  lift_back();
}

void sky_reset() {
  std::memset(Video, 0, sizeof Video);
  std::memset(back, 0, sizeof back);
}

}  // namespace flyover

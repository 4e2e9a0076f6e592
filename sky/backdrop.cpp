#include <cstring>

#include "sky/sky.h"
#include "terrain/rand_lanes.h"
#include "terrain/terrain.h"
#include "terrain/wavefront.h"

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
// Bands of eight rows as a wavefront in 16-bit lanes, over every column but
// the last (whose right neighbour, column 0, is new); that column then
// follows down the band one row at a time. Before the sweep each row's right
// and lower neighbours are summed, all still old, with the row above the band
// for the band's first row.
void blur_back(int width) {
  using namespace wavefront;
  constexpr int kBand = 8, kSpan = 336;
  static constexpr uint16_t kOneLane[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0};
  // Lanes that are not yet or no longer on their row work on whatever the
  // scratch holds there; only the zeros it starts with are ever read before
  // being written.
  alignas(16) uint16_t in[kBand][kSpan] = {}, out[kBand][kSpan] = {};
  const int last = width - 1;
  const __m128i zero = _mm_setzero_si128();
  // Right plus lower neighbours, and `more` on top, for 16 columns from c of
  // row k; the last group may run past the last column into bytes that are
  // still inside the store, and its sums land where no lane reads them as
  // its own.
  const auto sums = [&](int k, const uint8_t* row, const uint8_t* below, const uint8_t* more, int c) {
    const __m128i r = load(row + c + 1), b = load(below + c);
    __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(b, zero));
    __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(b, zero));
    if (more) {
      const __m128i a = load(more + c);
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(a, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(a, zero));
    }
    store(&in[k][c + k], lo);
    store(&in[k][c + k + 8], hi);
  };
  for (int y = 0; y < kRows; y += kBand) {
    const uint8_t* above = back + ((y + kRows - 1) % kRows) * kRowBytes;
    alignas(16) uint16_t seam[kBand];
    for (int k = 0; k < kBand; ++k) {
      const uint8_t* row = back + (y + k) * kRowBytes;
      const uint8_t* below = back + ((y + k + 1) % kRows) * kRowBytes;
      seam[k] = row[last];
      if (k == 0)
        for (int c = 0; c < last; c += 16) sums(k, row, below, above, c);
      else
        for (int c = 0; c < last; c += 16) sums(k, row, below, nullptr, c);
    }
    // Each lane's first left neighbour is its row's last column, still old.
    const __m128i seams = load(seam);
    __m128i v = seams;
    const auto sweep = [&](int t0, bool first) {
      __m128i d[kBand];
      for (int k = 0; k < kBand; ++k) d[k] = load(&in[k][t0]);
      transpose8x8(d);
      for (int j = 0; j < kBand; ++j) {
        v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, d[j]), _mm_slli_si128(v, 2)), 2);
        if (first && j + 1 < kBand) {
          const __m128i m = load(&kOneLane[kBand - 1 - j]);
          v = _mm_or_si128(_mm_andnot_si128(m, v), _mm_and_si128(m, seams));
        }
        d[j] = v;
      }
      transpose8x8(d);
      for (int k = 0; k < kBand; ++k) store(&out[k][t0], d[k]);
    };
    sweep(0, true);
    for (int t0 = kBand; t0 < last + kBand - 1; t0 += kBand) sweep(t0, false);
    for (int k = 0; k < kBand; ++k) {
      uint8_t* row = back + (y + k) * kRowBytes;
      const uint16_t* o = &out[k][k];
      const auto put = [&](int c) { store(row + c, _mm_packus_epi16(load(o + c), load(o + c + 8))); };
      for (int c = 0; c + 16 <= last; c += 16) put(c);
      put(last - 16);
      const int r = y + k;
      const uint8_t* up = back + ((r + kRows - 1) % kRows) * kRowBytes;
      const uint8_t* down = back + ((r + 1) % kRows) * kRowBytes;
      row[last] = static_cast<uint8_t>((row[last - 1] + row[0] + up[last] + down[last]) >> 2);
    }
  }
}
#else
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
void blur_back(int width) {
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
#endif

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
void add_noise() {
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
#else
void add_noise() {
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
#endif

void lift_back() {
  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(Clamp(back[o] + 192));
}

void calc_back() {
  seed_dots();
  for (int p = 0; p < 5; ++p) blur_back(160);
  stretch_back();
  add_noise();
  for (int p = 0; p < 8; ++p) blur_back(kRowBytes);
  lift_back();
}

void sky_reset() {
  std::memset(Video, 0, sizeof Video);
  std::memset(back, 0, sizeof back);
}

}  // namespace flyover

#include <cstring>

#include "terrain/rand_lanes.h"
#include "terrain/terrain.h"
#include "terrain/wavefront.h"

namespace flyover {

uint8_t HMap[kMapCells];
uint8_t CMap[kMapCells];

// One in-place four-neighbour pass. The 8-bit sum wraps modulo 256 on purpose:
// it is what shapes the terrain, so it must not be widened.
//
// The seams fall out of the row-by-row, left-to-right order: row 0 reads row
// 255 before it is smoothed and row 255 reads row 0 after; column 0's left
// neighbour is column 255 before its row is swept, and column 255's right
// neighbour is column 0 after it.
#if defined(__SSE2__)
// Bands of sixteen rows as a wavefront in byte lanes, over columns 0..254;
// column 255 (whose right neighbour, column 0, is new) then follows down the
// band one row at a time. Before the sweep each row's right and lower
// neighbours are summed, all still old, with the row above the band for the
// band's first row.
void smooth_heights() {
  using namespace wavefront;
  constexpr int kBand = 16, kSpan = 288, kLast = 255;
  static constexpr uint8_t kOneLane[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
  // Lanes that are not yet or no longer on their row work on whatever the
  // scratch holds there; only the zeros it starts with are ever read before
  // being written.
  alignas(16) uint8_t in[kBand][kSpan] = {}, out[kBand][kSpan] = {};
  const __m128i low6 = _mm_set1_epi8(0x3F);
  for (int y = 0; y < 256; y += kBand) {
    const uint8_t* above = HMap + ((y + 255) & 255) * 256;
    alignas(16) uint8_t seam[kBand];
    for (int k = 0; k < kBand; ++k) {
      const uint8_t* row = HMap + (y + k) * 256;
      const uint8_t* below = HMap + ((y + k + 1) & 255) * 256;
      seam[k] = row[kLast];
      const auto sum = [&](int c) {
        __m128i s = _mm_add_epi8(load(row + c + 1), load(below + c));
        if (k == 0) s = _mm_add_epi8(s, load(above + c));
        store(&in[k][c + k], s);
      };
      for (int c = 0; c + 16 <= kLast; c += 16) sum(c);
      sum(kLast - 16);
    }
    // Each lane's first left neighbour is its row's column 255, still old.
    const __m128i seams = load(seam);
    __m128i v = seams;
    const auto sweep = [&](int t0, bool first) {
      __m128i d[kBand];
      for (int k = 0; k < kBand; ++k) d[k] = load(&in[k][t0]);
      transpose16x16(d);
      for (int j = 0; j < kBand; ++j) {
        v = _mm_add_epi8(_mm_add_epi8(v, d[j]), _mm_slli_si128(v, 1));
        v = _mm_and_si128(_mm_srli_epi16(v, 2), low6);
        if (first && j + 1 < kBand) {
          const __m128i m = load(&kOneLane[kBand - 1 - j]);
          v = _mm_or_si128(_mm_andnot_si128(m, v), _mm_and_si128(m, seams));
        }
        d[j] = v;
      }
      transpose16x16(d);
      for (int k = 0; k < kBand; ++k) store(&out[k][t0], d[k]);
    };
    sweep(0, true);
    for (int t0 = kBand; t0 < kLast + kBand - 1; t0 += kBand) sweep(t0, false);
    for (int k = 0; k < kBand; ++k) {
      uint8_t* row = HMap + (y + k) * 256;
      for (int c = 0; c + 16 <= kLast; c += 16) store(row + c, load(&out[k][k + c]));
      store(row + kLast - 16, load(&out[k][k + kLast - 16]));
      const uint8_t* up = HMap + ((y + k + 255) & 255) * 256;
      const uint8_t* down = HMap + ((y + k + 1) & 255) * 256;
      row[kLast] = static_cast<uint8_t>(
          static_cast<uint8_t>(row[kLast - 1] + row[0] + up[kLast] + down[kLast]) >> 2);
    }
  }
}
#else
// A row at a time: the neighbours below, to the right and above are summed
// for the whole row first (the row above already smoothed, the row below and
// this row's right neighbours not yet), then one sweep from left to right adds
// each cell's left neighbour, the value just stored. The seams fall out of
// the order: row 0 reads row 255 before it is smoothed and row 255 reads row
// 0 after; column 0's left neighbour is column 255 before the sweep, and
// column 255's right neighbour is column 0 after it.
void smooth_heights() {
  uint8_t part[256];
  for (int y = 0; y < 256; ++y) {
    uint8_t* row = HMap + y * 256;
    const uint8_t* above = HMap + ((y + 255) & 255) * 256;
    const uint8_t* below = HMap + ((y + 1) & 255) * 256;
    for (int x = 0; x < 255; ++x) part[x] = static_cast<uint8_t>(below[x] + row[x + 1] + above[x]);
    part[255] = static_cast<uint8_t>(below[255] + above[255]);
    uint8_t left = row[255];
    for (int x = 0; x < 255; ++x) {
      left = static_cast<uint8_t>(static_cast<uint8_t>(part[x] + left) >> 2);
      row[x] = left;
    }
    row[255] = static_cast<uint8_t>(static_cast<uint8_t>(part[255] + row[0] + left) >> 2);
  }
}
#endif

#if defined(__SSE2__)
void seed_heights() {
  // Seeding: three draws per visit (value factor, second factor, step). The
  // bound is 65530, so the cursor never wraps and the last cells stay 0.
  // Eight visits are drawn at a time, from two runs of four lanes leaping
  // eight visits each; the cursor then walks them in order and stops where
  // the loop would, leaving the state from before the first visit not made.
  using namespace rand_lanes;
  const Leap k1 = leap(rand_leap(1)), k2 = leap(rand_leap(2)), k3 = leap(rand_leap(3)),
             k24 = leap(rand_leap(24));
  __m128i base[2] = {run(rand_state, rand_leap(3)), run(rand_leap(12)(rand_state), rand_leap(3))};
  // x % 3 for x below 2^15: the quotient is x * ceil(2^17 / 3) >> 17.
  const __m128i third = _mm_set1_epi16(static_cast<int16_t>(0xAAAB)), three = _mm_set1_epi16(3),
                low8 = _mm_set1_epi16(0xFF);
  uint16_t i = 0;
  for (;;) {
    alignas(16) uint32_t before[8];
    alignas(16) uint16_t value8[8], gap8[8];
    wavefront::store(before, base[0]);
    wavefront::store(before + 4, base[1]);
    __m128i r1[2], r2[2], r3[2];
    for (int q = 0; q < 2; ++q) {
      r1[q] = value(step(base[q], k1));
      r2[q] = value(step(base[q], k2));
      r3[q] = value(step(base[q], k3));
      base[q] = step(base[q], k24);
    }
    const __m128i a = _mm_packs_epi32(r1[0], r1[1]), b = _mm_packs_epi32(r2[0], r2[1]),
                  c = _mm_packs_epi32(r3[0], r3[1]);
    const __m128i b3 = _mm_sub_epi16(b, _mm_mullo_epi16(_mm_srli_epi16(_mm_mulhi_epu16(b, third), 1), three));
    wavefront::store(value8, _mm_mullo_epi16(_mm_srli_epi16(_mm_and_si128(a, low8), 1), b3));
    wavefront::store(gap8, _mm_and_si128(c, three));
    for (int j = 0; j < 8; ++j) {
      if (i >= 65530) {
        rand_state = before[j];
        return;
      }
      HMap[i] = static_cast<uint8_t>(value8[j]);
      i = static_cast<uint16_t>(i + gap8[j]);
    }
  }
}
#else
void seed_heights() {
  // Seeding: three draws per visit (value factor, second factor, step). The
  // bound is 65530, so the cursor never wraps and the last cells stay 0.
  // The visit's three states are one, two and three steps on from the last.
  constexpr RandLeap kStep1 = rand_leap(1), kStep2 = rand_leap(2), kStep3 = rand_leap(3);
  uint32_t s = rand_state;
  uint16_t i = 0;
  while (i < 65530) {
    const int r1 = rand_value(kStep1(s));
    const int r2 = rand_value(kStep2(s));
    HMap[i] = static_cast<uint8_t>(((r1 % 256) / 2) * (r2 % 3));
    s = kStep3(s);
    const int r3 = rand_value(s);
    i = static_cast<uint16_t>(i + r3 % 4);
  }
  rand_state = s;
}
#endif

void scale_heights() {
  for (int k = 0; k < kMapCells; ++k) HMap[k] = static_cast<uint8_t>(Clamp(8 * HMap[k]));
}

void ComputeMap() {
  seed_heights();
  for (int p = 0; p < 4; ++p) smooth_heights();
  scale_heights();
  ComputeCMap();
}

void ComputeCMap() {
  // Row by row (each cell is written once from HMap alone, so the order is
  // free); the last column's diagonal neighbour wraps to column 0.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* row = HMap + i * 256;
    const uint8_t* next = HMap + ((i + 1) & 255) * 256;
    uint8_t* out = CMap + i * 256;
    for (int j = 0; j < 255; ++j) out[j] = static_cast<uint8_t>(Clamp(next[j + 1] - row[j] + 128));
    out[255] = static_cast<uint8_t>(Clamp(next[0] - row[255] + 128));
  }
}

void terrain_reset() {
  std::memset(HMap, 0, sizeof HMap);
  std::memset(CMap, 0, sizeof CMap);
  rand_state = 1;
}

}  // namespace flyover

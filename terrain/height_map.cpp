#include <algorithm>
#include <cstddef>
#include <cstring>

#include "synthesis/plain.h"
#include "synthesis/rand_lanes.h"
#include "synthesis/wavefront.h"
#include "terrain/terrain.h"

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
namespace {

// The passes work on the map held as diagonals (wavefront::sweep), in
// bands of sixteen rows.
constexpr int kBands = 16;
constexpr int kPad = 16;               // vectors before column 0
constexpr int kSpan = 256 + 3 * kPad;  // up to the reach of the farthest read

// One flat array, so that a band's vectors can be reached from any other
// band's; the lead keeps the place a turn's reads are counted from (as far
// back as band 0, t = -16 * 16 + 1) inside it.
constexpr int kLead = 16 * kBands;
alignas(16) uint8_t lanes[(kLead + kBands * kSpan) * 16];

uint8_t* at(int b, int t) { return lanes + (kLead + b * kSpan + t + kPad) * 16; }

void to_lanes() {
  using namespace wavefront;
  alignas(16) uint8_t skew[16][kSpan] = {};
  for (int b = 0; b < kBands; ++b) {
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 256; c += 16)
        store(&skew[k][kPad + c + k], load(HMap + (16 * b + k) * 256 + c));
    for (int j = 0; j < kSpan; j += 16) {
      __m128i d[16];
      for (int k = 0; k < 16; ++k) d[k] = load(&skew[k][j]);
      transpose16x16(d);
      for (int m = 0; m < 16; ++m) store(at(b, j - kPad + m), d[m]);
    }
  }
}

void from_lanes() {
  using namespace wavefront;
  alignas(16) uint8_t skew[16][kSpan];
  for (int b = 0; b < kBands; ++b) {
    for (int j = 0; j < kSpan; j += 16) {
      __m128i d[16];
      for (int m = 0; m < 16; ++m) d[m] = load(at(b, j - kPad + m));
      transpose16x16(d);
      for (int k = 0; k < 16; ++k) store(&skew[k][j], d[k]);
    }
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 256; c += 16)
        store(HMap + (16 * b + k) * 256 + c, load(&skew[k][kPad + k + c]));
  }
}

void smooth_lanes() { wavefront::sweep<uint8_t, kBands>(256, at); }

void smooth_heights_lanes(int passes) {
  to_lanes();
  for (int p = 0; p < passes; ++p) smooth_lanes();
  from_lanes();
}

}  // namespace
#endif

// A row at a time: the neighbours below, to the right and above are summed
// for the whole row first (the row above already smoothed, the row below and
// this row's right neighbours not yet), then one sweep from left to right adds
// each cell's left neighbour, the value just stored. The seams fall out of
// the order: row 0 reads row 255 before it is smoothed and row 255 reads row
// 0 after; column 0's left neighbour is column 255 before the sweep, and
// column 255's right neighbour is column 0 after it.
namespace {
void smooth_pass() {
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
}  // namespace

void smooth_heights(int passes) {
#if defined(__SSE2__)
  if (!plain_synthesis) {
    smooth_heights_lanes(passes);
    return;
  }
#endif
  for (int p = 0; p < passes; ++p) smooth_pass();
}

#if defined(__SSE2__)
namespace {
void seed_heights_lanes() {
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
    const __m128i b3 =
        _mm_sub_epi16(b, _mm_mullo_epi16(_mm_srli_epi16(_mm_mulhi_epu16(b, third), 1), three));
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
}  // namespace
#endif

void seed_heights() {
#if defined(__SSE2__)
  if (!plain_synthesis) {
    seed_heights_lanes();
    return;
  }
#endif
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

void scale_heights() {
  for (int k = 0; k < kMapCells; ++k) HMap[k] = static_cast<uint8_t>(Clamp(8 * HMap[k]));
}

void ComputeMap() {
  seed_heights();
  smooth_heights(4);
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

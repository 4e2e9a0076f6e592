#include <cstring>

#include "terrain/terrain.h"

namespace flyover {

uint8_t HMap[kMapCells];
uint8_t CMap[kMapCells];

// One in-place four-neighbour pass. The 8-bit sum wraps modulo 256 on purpose:
// it is what shapes the terrain, so it must not be widened.
//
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

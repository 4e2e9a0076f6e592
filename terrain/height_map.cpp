#include <cstring>

#include "terrain/terrain.h"

namespace flyover {

uint8_t HMap[kMapCells];
uint8_t CMap[kMapCells];

namespace {

// One in-place four-neighbour pass. The 8-bit sum wraps modulo 256 on purpose:
// it is what shapes the terrain, so it must not be widened.
void smooth() {
  for (uint16_t ii = 0; ii < 256; ++ii) {
    const uint16_t i = static_cast<uint16_t>(ii * 256);
    for (uint16_t j = 0; j < 256; ++j) {
      const uint16_t below = static_cast<uint16_t>(((i + 256) & 0xFF00) + j);
      const uint16_t right = static_cast<uint16_t>(i + ((j + 1) & 0xFF));
      const uint16_t above = static_cast<uint16_t>(((i + 0xFF00) & 0xFF00) + j);
      const uint16_t left = static_cast<uint16_t>(i + ((j - 1) & 0xFF));
      const uint8_t sum =
          static_cast<uint8_t>(HMap[below] + HMap[right] + HMap[above] + HMap[left]);
      HMap[static_cast<uint16_t>(i + j)] = static_cast<uint8_t>(sum >> 2);
    }
  }
}

}  // namespace

void ComputeMap() {
  // Seeding: three draws per visit (value factor, second factor, step). The
  // bound is 65530, so the cursor never wraps and the last cells stay 0.
  uint16_t i = 0;
  while (i < 65530) {
    const int r1 = rand();
    const int r2 = rand();
    HMap[i] = static_cast<uint8_t>(((r1 % 256) / 2) * (r2 % 3));
    const int r3 = rand();
    i = static_cast<uint16_t>(i + r3 % 4);
  }

  for (int p = 0; p < 4; ++p) smooth();

  for (int k = 0; k < kMapCells; ++k) HMap[k] = static_cast<uint8_t>(Clamp(8 * HMap[k]));

  ComputeCMap();
}

void ComputeCMap() {
  for (int j = 0; j < 256; ++j) {
    for (int i = 0; i < 256; ++i) {
      const uint16_t n = static_cast<uint16_t>(((i + 1) * 256) + ((j + 1) & 0xFF));
      const int k = HMap[n] - HMap[i * 256 + j] + 128;
      CMap[i * 256 + j] = static_cast<uint8_t>(Clamp(k));
    }
  }
}

void terrain_reset() {
  std::memset(HMap, 0, sizeof HMap);
  std::memset(CMap, 0, sizeof CMap);
  rand_state = 1;
}

}  // namespace flyover

// The world's height and shade maps, the palette, and the routines shared by
// every synthesis: the one pseudo-random sequence and the byte limiter.
#pragma once
#include <cstdint>

#include "synthesis/rand_leap.h"

namespace flyover {

constexpr int kMapCells = 65536;

// Cell (x, y) at index y * 256 + x; indices wrap as 16-bit values.
extern uint8_t HMap[kMapCells];
extern uint8_t CMap[kMapCells];

// The generator's 32-bit state; 1 at program start and never reseeded.
extern uint32_t rand_state;

constexpr uint32_t kRandMul = 22695477u;

// The value a state gives, 0..32767.
inline int rand_value(uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }

// Next value of the shared sequence. Inline, like Clamp: the synthesis draws
// a quarter of a million values.
inline int rand() {
  rand_state = rand_state * kRandMul + 1u;  // unsigned: wraps modulo 2^32
  return rand_value(rand_state);
}

// n steps of the shared generator as one.
constexpr RandLeap rand_leap(int n) { return leap_of(kRandMul, 1u, n); }

inline int Clamp(int x) {
  if (x < 0) return 0;
  if (x > 255) return 255;
  return x;
}

void ComputeMap();
void ComputeCMap();

// The passes of ComputeMap, in its order: seeding (draws from the sequence),
// the in-place smoothing, `passes` times over (four), scaling to the byte
// range.
void seed_heights();
void smooth_heights(int passes = 1);
void scale_heights();
void set_pal();

// Program-start state of the maps and the generator.
void terrain_reset();

}  // namespace flyover

// The world's height and shade maps, the palette, and the routines shared by
// every synthesis: the one pseudo-random sequence and the byte limiter.
#pragma once
#include <cstdint>

namespace flyover {

constexpr int kMapCells = 65536;

// Cell (x, y) at index y * 256 + x; indices wrap as 16-bit values.
extern uint8_t HMap[kMapCells];
extern uint8_t CMap[kMapCells];

// The generator's 32-bit state; 1 at program start and never reseeded.
extern uint32_t rand_state;
// Next value 0..32767 of the shared sequence.
int rand();

int Clamp(int x);

void ComputeMap();
void ComputeCMap();
void set_pal();

// Program-start state of the maps and the generator.
void terrain_reset();

}  // namespace flyover

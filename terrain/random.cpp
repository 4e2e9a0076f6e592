#include "terrain/terrain.h"

namespace flyover {

uint32_t rand_state = 1;

int rand() {
  rand_state = rand_state * 22695477u + 1u;  // unsigned: wraps modulo 2^32
  return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

int Clamp(int x) {
  if (x < 0) return 0;
  if (x > 255) return 255;
  return x;
}

}  // namespace flyover

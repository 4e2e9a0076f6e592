// The bilinear sample of a map at a 16.16 position, shared by the eye height
// and the span walk so the two can never disagree.
#pragma once
#include <cstdint>

#include "terrain/terrain.h"

namespace flyover {

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

struct Corners {
  uint16_t i00, i01, i10, i11;  // cell, +x, +y, +x+y
  int32_t a, b;                 // weights along x and y, 0..255
};

inline Corners corners(int32_t x0, int32_t y0) {
  // Arithmetic shifts: a negative coordinate selects the cell below it.
  const uint16_t u0 = static_cast<uint16_t>((x0 >> 16) & 255);
  const uint16_t v0 = static_cast<uint16_t>((y0 >> 8) & 0xFF00);
  const uint16_t u1 = static_cast<uint16_t>((u0 + 1) & 255);
  const uint16_t v1 = static_cast<uint16_t>((v0 + 256) & 0xFF00);
  return {static_cast<uint16_t>(v0 + u0),
          static_cast<uint16_t>(v0 + u1),
          static_cast<uint16_t>(v1 + u0),
          static_cast<uint16_t>(v1 + u1),
          (x0 >> 8) & 255,
          (y0 >> 8) & 255};
}

// The interpolated value with 16 fraction bits (at most 255 * 65536).
inline int32_t interpolate(const uint8_t* map, const Corners& k) {
  int32_t h0 = map[k.i00], h1 = map[k.i01], h2 = map[k.i10], h3 = map[k.i11];
  h0 = h0 * 256 + (h1 - h0) * k.a;
  h2 = h2 * 256 + (h3 - h2) * k.a;
  return h0 * 256 + (h2 - h0) * k.b;
}

}  // namespace flyover

#include <cstring>

#include "sky/sky.h"

namespace flyover {

// Pixel pairs move whole, so the sky scrolls in steps of two pixels. The
// reduction keeps the 32-bit wrap of the original arithmetic near the limits.
void back_to_page(int32_t xo) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(xo) + 65536u);
  int32_t s = t % 160;
  if (s < 0) s += 160;
  // Each row is rotated left by s units: units s..159, then 0..s-1.
  const size_t head = static_cast<size_t>(160 - s) * 2;
  const size_t tail = static_cast<size_t>(s) * 2;
  for (int row = 0; row < 64000; row += 320) {
    std::memcpy(Video + row, back + row + tail, head);
    std::memcpy(Video + row + head, back + row, tail);
  }
}

void move_screen(const uint8_t* src, uint8_t* dest, uint16_t len) {
  // Whole 16-bit units only: an odd last byte is not copied.
  std::memcpy(dest, src, static_cast<size_t>(len / 2) * 2);
}

void clear_page() { std::memset(Video, 0, kPageBytes); }

}  // namespace flyover

/* crc32_web.c as the page builds it (WebAssembly SIMD lanes; the native tests build
   it on plain arrays) against a byte-at-a-time CRC-32, over the lengths where
   its vector blocks and steps end and at every alignment of a 16-byte load.
   Prints one line and exits 0 when every case agrees. */
#include "host/crc32/crc32.h"

#include <stdint.h>
#include <stdio.h>

enum { kSize = 70000 };
static uint8_t data[kSize + 16];
static uint32_t byte_table[256];

static uint32_t reference(uint32_t crc, const uint8_t* p, size_t len) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  while (len--) c = byte_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

int main(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    byte_table[n] = c;
  }
  uint32_t x = 12345;
  for (size_t i = 0; i < sizeof data; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = (uint8_t)(x >> 24);
  }
  /* Blocks are 64 steps of 16 bytes, the first one short: 1040 is one step
     and a whole block; 64,000 is a frame. */
  static const unsigned lengths[] = {0,    1,    3,    4,    15,   16,   17,   31,    32,    33,
                                     47,   63,   64,   255,  1008, 1015, 1023, 1024,  1025,  1039,
                                     1040, 1047, 2047, 2048, 2049, 3077, 4096, 64000, 65536, 69990};
  int cases = 0;
  for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i)
    for (size_t off = 0; off < 16; ++off)
      for (int s = 0; s < 2; ++s) {
        const uint32_t seed = s ? reference(0, data + 9, 5) : 0; /* a running CRC too */
        const uint32_t got = flyover_crc32(seed, data + off, lengths[i]);
        const uint32_t want = reference(seed, data + off, lengths[i]);
        if (got != want) {
          printf("crc32 check: length %u, offset %zu, seed %08x: %08x, want %08x\n", lengths[i],
                 off, seed, got, want);
          return 1;
        }
        ++cases;
      }
  printf("crc32 check: %d cases equal the byte-at-a-time CRC\n", cases);
  return 0;
}

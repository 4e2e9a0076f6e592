#include "zlib.h"

#include <stddef.h>
#include <stdint.h>

/* zlib's CRC-32 bit for bit. Slice-by-8: table[k][n] is the register after
   byte n followed by k zero bytes, so eight bytes fold in with eight
   independent look-ups. A long buffer is taken as two strands at once (one
   strand alone waits on its own look-ups; more measured slower in
   WebAssembly), whose CRCs are then joined. */
static uint32_t table[8][256];
static int table_ready;

#define POLY 0xEDB88320u

static void make_tables(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? POLY ^ (c >> 1) : c >> 1;
    table[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k) table[k][n] = table[0][table[k - 1][n] & 0xFF] ^ (table[k - 1][n] >> 8);
  table_ready = 1;
}

static uint32_t load32(const Bytef* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t fold8(uint32_t c, const Bytef* p) {
  const uint32_t lo = c ^ load32(p), hi = load32(p + 4);
  return table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
         table[4][lo >> 24] ^ table[3][hi & 0xFF] ^ table[2][(hi >> 8) & 0xFF] ^
         table[1][(hi >> 16) & 0xFF] ^ table[0][hi >> 24];
}

/* The register (not inverted) after `len` more bytes. */
static uint32_t raw(uint32_t c, const Bytef* p, size_t len) {
  for (; len >= 8; len -= 8, p += 8) c = fold8(c, p);
  while (len--) c = table[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

/* a * b modulo the polynomial, both reflected (bit 31 is x^0). */
static uint32_t multmodp(uint32_t a, uint32_t b) {
  uint32_t p = 0;
  for (uint32_t m = 1u << 31; m; m >>= 1) {
    if (a & m) p ^= b;
    b = (b & 1) ? (b >> 1) ^ POLY : b >> 1;
  }
  return p;
}

/* x^(8 * len) modulo the polynomial: what `len` zero bytes multiply by. */
static uint32_t zeros(size_t len) {
  uint32_t power = 1u << 23; /* x^8 */
  uint32_t p = 1u << 31;     /* 1 */
  for (; len; len >>= 1) {
    if (len & 1) p = multmodp(power, p);
    power = multmodp(power, power);
  }
  return p;
}

enum { kStrands = 2, kStrandMin = 4096 };

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 0;
  if (!table_ready) make_tables();
  uint32_t c = (uint32_t)crc ^ 0xFFFFFFFFu;
  if (len >= kStrands * kStrandMin) {
    /* The register is linear: the second half's register, run from 0,
       joins the first's shifted past the second's length in zero bytes. */
    const size_t n = (len / kStrands) & ~(size_t)7;
    const Bytef* p = buf;
    uint32_t s0 = c, s1 = 0;
    for (size_t i = 0; i < n; i += 8) {
      s0 = fold8(s0, p + i);
      s1 = fold8(s1, p + n + i);
    }
    c = multmodp(zeros(n), s0) ^ s1;
    buf += kStrands * n;
    len -= (uInt)(kStrands * n);
  }
  return raw(c, buf, len) ^ 0xFFFFFFFFu;
}

#include "host/crc32/crc32.h"

#include <stddef.h>
#include <stdint.h>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

/* The page's CRC-32: the browser toolchain has no zlib without downloading a
   port, and WebAssembly has no carry-less multiply.

   The register is linear in the bytes. A buffer's whole 16-byte steps are
   taken as sixteen strands, strand l being the bytes at l, l + 16, l + 32, ...:
   one 16-byte load holds the next byte of every strand, so each vector lane
   carries one strand's register, kept as four byte vectors. A block of 64
   steps moves every strand on by 64 of its bytes, and the new register is a
   linear function of the old one and those bytes; each of its four bytes is
   the XOR, over the nibbles of the inputs, of a 16-entry table looked up by
   nibble, which is one byte shuffle for all sixteen lanes (no carry-less
   multiply needed). At the end each strand's register is shifted past the
   bytes that follow its last one, and the strands are joined. The last few
   bytes go through slice-by-8 tables: table[k][n] is the register after byte
   n followed by k zero bytes. */
static uint32_t table[8][256];

#define POLY 0xEDB88320u

/* Inputs of a block's linear map: the register's four bytes, then each
   strand's bytes of the block but the last (which enters as it is). */
enum { kSteps = 64, kBlock = 16 * kSteps, kInputs = 4 + kSteps - 1 };
/* lane_table[q][h][j][v]: byte j of what nibble h of input q, being v, adds. */
static uint8_t lane_table[kInputs][2][4][16] __attribute__((aligned(16)));
static int table_ready;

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

static void make_tables(void) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? POLY ^ (c >> 1) : c >> 1;
    table[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k)
      table[k][n] = table[0][table[k - 1][n] & 0xFF] ^ (table[k - 1][n] >> 8);
  /* A strand's byte stands for sixteen of the buffer's: the register moves on
     by a block of zero bytes, and a strand's i-th byte of the block by
     16 (kSteps - 1 - i). Longer blocks spend less of the work on the register
     (a fifth at 256 bytes); 2048 measured no faster than 1024. */
  for (int q = 0; q < kInputs; ++q) {
    const uint32_t shift =
        q < 4 ? zeros(kBlock) : zeros((size_t)16 * (size_t)(kSteps - 1 - (q - 4)));
    const unsigned at = q < 4 ? 8u * (unsigned)q : 0u;
    for (unsigned h = 0; h < 2; ++h)
      for (uint32_t v = 0; v < 16; ++v) {
        const uint32_t r = multmodp(shift, v << (at + 4 * h));
        for (unsigned j = 0; j < 4; ++j) lane_table[q][h][j][v] = (uint8_t)(r >> (8 * j));
      }
  }
  table_ready = 1;
}

/* Sixteen byte lanes: WebAssembly SIMD in the page, plain arrays elsewhere
   (the native tests, which check the same arithmetic). */
#if defined(__wasm_simd128__)
typedef v128_t lanes;
static inline lanes lanes_load(const void* p) { return wasm_v128_load(p); }
static inline lanes lanes_zero(void) { return wasm_i64x2_splat(0); }
static inline lanes lanes_xor(lanes a, lanes b) { return wasm_v128_xor(a, b); }
static inline lanes lanes_low(lanes a) { return wasm_v128_and(a, wasm_i8x16_splat(0x0F)); }
/* V8 makes this shift's mask afresh every time, but a 16-bit shift and the
   low nibble's mask ran the whole CRC a fifth slower under Node 20. */
static inline lanes lanes_high(lanes a) { return wasm_u8x16_shr(a, 4); }
static inline lanes lanes_lookup(const uint8_t* t, lanes idx) {
  return wasm_i8x16_swizzle(wasm_v128_load(t), idx);
}
static inline lanes lanes_word(uint32_t w) { return wasm_i32x4_make((int32_t)w, 0, 0, 0); }
static inline uint8_t lanes_get(lanes a, int l) {
  uint8_t b[16];
  wasm_v128_store(b, a);
  return b[l];
}
#else
typedef struct {
  uint8_t b[16];
} lanes;
static inline lanes lanes_load(const void* p) {
  lanes r;
  for (int l = 0; l < 16; ++l) r.b[l] = ((const uint8_t*)p)[l];
  return r;
}
static inline lanes lanes_zero(void) {
  lanes r = {{0}};
  return r;
}
static inline lanes lanes_xor(lanes a, lanes b) {
  for (int l = 0; l < 16; ++l) a.b[l] ^= b.b[l];
  return a;
}
static inline lanes lanes_low(lanes a) {
  for (int l = 0; l < 16; ++l) a.b[l] &= 0x0F;
  return a;
}
static inline lanes lanes_high(lanes a) {
  for (int l = 0; l < 16; ++l) a.b[l] >>= 4;
  return a;
}
static inline lanes lanes_lookup(const uint8_t* t, lanes idx) {
  for (int l = 0; l < 16; ++l) idx.b[l] = t[idx.b[l]];
  return idx;
}
static inline lanes lanes_word(uint32_t w) {
  lanes r = {{(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)}};
  return r;
}
static inline uint8_t lanes_get(lanes a, int l) { return a.b[l]; }
#endif

/* Where input q's tables start; q may be kInputs, the end. */
static inline const uint8_t* tables_of(size_t q) {
  return (const uint8_t*)lane_table + q * sizeof lane_table[0];
}

/* Adds the contribution of an input whose tables start at t. */
static inline void add_input(lanes acc[4], const uint8_t* t, lanes v) {
  const lanes lo = lanes_low(v), hi = lanes_high(v);
  for (int j = 0; j < 4; ++j)
    acc[j] = lanes_xor(acc[j],
                       lanes_xor(lanes_lookup(t + 16 * j, lo), lanes_lookup(t + 64 + 16 * j, hi)));
}

/* The register (not inverted) after `steps` (at least one) 16-byte steps from
   c. The first block is the last steps % kSteps of one (or a whole one): its
   leading zero steps would add nothing to a zero register. c goes into the
   first four bytes, which is what a register does to the bytes that follow. */
static uint32_t strands(uint32_t c, const uint8_t* p, size_t steps) {
  size_t k = steps % kSteps;
  if (!k) k = kSteps;
  lanes reg[4] = {lanes_zero(), lanes_zero(), lanes_zero(), lanes_zero()};
  const uint8_t* t = tables_of(4 + (kSteps - k));
  lanes v = lanes_xor(lanes_load(p), lanes_word(c));
  for (size_t i = 1; i < k; ++i, t += sizeof lane_table[0]) {
    add_input(reg, t, v);
    v = lanes_load(p += 16);
  }
  reg[0] = lanes_xor(reg[0], v);
  p += 16;
  /* Pointers stepped by hand: Emscripten builds without loop strength
     reduction, which leaves an address computed afresh for every table. */
  for (steps -= k; steps; steps -= kSteps, p += kBlock) {
    /* The block's bytes first: they do not wait on the register. */
    lanes acc[4] = {lanes_load(p + 16 * (kSteps - 1)), lanes_zero(), lanes_zero(), lanes_zero()};
    const uint8_t* s = p;
    t = tables_of(4);
    for (int i = 0; i < kSteps - 1; ++i, t += sizeof lane_table[0], s += 16)
      add_input(acc, t, lanes_load(s));
    for (size_t q = 0; q < 4; ++q) add_input(acc, tables_of(q), reg[q]);
    for (int j = 0; j < 4; ++j) reg[j] = acc[j];
  }
  /* Strand l's last byte is 16 - l bytes from the end: each register in turn
     moves on a byte. */
  uint32_t r = 0;
  for (int l = 0; l < 16; ++l) {
    r ^= (uint32_t)lanes_get(reg[0], l) | (uint32_t)lanes_get(reg[1], l) << 8 |
         (uint32_t)lanes_get(reg[2], l) << 16 | (uint32_t)lanes_get(reg[3], l) << 24;
    r = table[0][r & 0xFF] ^ (r >> 8);
  }
  return r;
}

static uint32_t load32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t fold8(uint32_t c, const uint8_t* p) {
  const uint32_t lo = c ^ load32(p), hi = load32(p + 4);
  return table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
         table[4][lo >> 24] ^ table[3][hi & 0xFF] ^ table[2][(hi >> 8) & 0xFF] ^
         table[1][(hi >> 16) & 0xFF] ^ table[0][hi >> 24];
}

/* The register (not inverted) after `len` more bytes. */
static uint32_t raw(uint32_t c, const uint8_t* p, size_t len) {
  for (; len >= 8; len -= 8, p += 8) c = fold8(c, p);
  while (len--) c = table[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

uint32_t flyover_crc32(uint32_t crc, const void* data, size_t size) {
  if (size == 0) return crc;
  if (!table_ready) make_tables();
  const uint8_t* buf = (const uint8_t*)data;
  uint32_t c = crc ^ 0xFFFFFFFFu;
  const size_t steps = size / 16;
  if (steps) {
    c = strands(c, buf, steps);
    buf += 16 * steps;
    size -= 16 * steps;
  }
  return raw(c, buf, size) ^ 0xFFFFFFFFu;
}

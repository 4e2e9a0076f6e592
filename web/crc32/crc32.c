#include "zlib.h"

static unsigned long table[256];
static int table_ready;

static void make_table(void) {
  for (unsigned long n = 0; n < 256; ++n) {
    unsigned long c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  table_ready = 1;
}

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (buf == Z_NULL) return 0;
  if (!table_ready) make_table();
  unsigned long c = (crc & 0xFFFFFFFFUL) ^ 0xFFFFFFFFUL;
  while (len--) c = table[(c ^ *buf++) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFUL;
}

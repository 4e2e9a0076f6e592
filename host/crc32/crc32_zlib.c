/* For builds without ISA-L: zlib's table-driven CRC, the same values. */
#include <zlib.h>

#include "host/crc32/crc32.h"

uint32_t flyover_crc32(uint32_t crc, const void* data, size_t size) {
  /* zlib answers a null buffer with its start value, whatever crc is. */
  if (size == 0) return crc;
  return (uint32_t)crc32_z(crc, (const Bytef*)data, size);
}

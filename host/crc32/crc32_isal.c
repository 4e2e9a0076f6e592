/* Intel's ISA-L folds 64 bytes a step with the carry-less multiply, about
   nine times zlib's speed on a frame, and picks the code for the CPU it runs
   on at the first call. */
#include <isa-l/crc.h>

#include "host/crc32/crc32.h"

uint32_t flyover_crc32(uint32_t crc, const void* data, size_t size) {
  return crc32_gzip_refl(crc, (const unsigned char*)data, size);
}

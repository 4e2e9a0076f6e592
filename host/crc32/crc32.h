/* The CRC-32 of the trace lines, the fixtures and the tests: zlib's crc32 bit
   for bit (the IEEE 802.3 polynomial, reflected, pre- and post-inverted).
   Start from 0, or from an earlier result to go on over more bytes; no bytes
   give back the value passed in. Native builds take it from a library that
   uses the processor's carry-less multiply (zlib's where that is missing),
   the page from crc32_web.c. Declared for C as well, which the page's is. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t flyover_crc32(uint32_t crc, const void* data, size_t size);

#ifdef __cplusplus
}
#endif

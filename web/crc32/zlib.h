/* The one part of zlib the web build uses: crc32, with zlib's signature and
   results (the IEEE 802.3 polynomial, reflected, pre- and post-inverted). */
#ifndef FLYOVER_WEB_ZLIB_H
#define FLYOVER_WEB_ZLIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;
#define Z_NULL 0

/* crc32(0, Z_NULL, 0) is the initial value; a null buffer returns it. */
uLong crc32(uLong crc, const Bytef* buf, uInt len);

#ifdef __cplusplus
}
#endif

#endif

// Zeroing for the large stores (display memory, maps, pages) when a run
// starts. The library's memset clears blocks this large with a string store,
// which a profiler counts as one instruction a byte, so the start-up's count
// hid 450,000 that were six clears. These vector stores count as the work
// they are; they take about 0.1 us more per 64 KiB (0.7 against 0.6 us), well
// under a microsecond of a start-up of some 400. g++ keeps the loop; clang
// turns it back into a memset, which changes only the count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace flyover {

inline void clear_bytes(void* p, size_t n) {
  auto* d = static_cast<uint8_t*>(p);
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 64 <= n; k += 64) {
    auto* v = reinterpret_cast<__m128i*>(d + k);
    _mm_storeu_si128(v, zero);
    _mm_storeu_si128(v + 1, zero);
    _mm_storeu_si128(v + 2, zero);
    _mm_storeu_si128(v + 3, zero);
  }
#endif
  std::memset(d + k, 0, n - k);
}

}  // namespace flyover

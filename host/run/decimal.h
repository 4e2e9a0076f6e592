// printf's "%.9g" for the trace's numbers, without printf: the same
// characters from exact integer arithmetic. The page's C library formats
// doubles through 128-bit soft-float long doubles (471 ns a number under
// Node, against 126 ns), and glibc takes 319 ns against 43 ns.
#pragma once
#include <cstddef>

namespace flyover {

// Writes v as printf("%.9g") would (round half to even on the exact value) and
// returns the number of characters, at most 16, followed by a NUL. `out` must
// hold 32 bytes.
size_t format_g9(double v, char* out);

}  // namespace flyover

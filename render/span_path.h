// Which build of the span walk Line runs. All of them write the same bytes
// and leave the same column state; they differ only in the instructions used.
// The choice is made once, at the first Line: the widest the CPU runs, unless
// FLYOVER_SPAN_PATH names another (plain, sse2 or avx2) that it runs too.
#pragma once

namespace flyover {

enum class SpanPath { Plain, Sse2, Avx2 };

// Whether this build has the path and this CPU runs it.
bool span_path_available(SpanPath p);
SpanPath span_path();
// For tests and benchmarks: false, and no change, if the path is not available.
bool set_span_path(SpanPath p);
const char* span_path_name(SpanPath p);

}  // namespace flyover

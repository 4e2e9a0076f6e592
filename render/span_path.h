// Which build of the span walk a frame runs. All of them write the same bytes
// and leave the same column state; they differ only in the instructions used.
// The choice is made once, at the first frame: the widest the CPU runs,
// unless set_span_path chose another first (the hosts do for
// FLYOVER_SPAN_PATH). Line is always the plain walk.
#pragma once

namespace flyover {

enum class SpanPath { Plain, Sse2, Avx2 };

// Whether this build has the path and this CPU runs it.
bool span_path_available(SpanPath p);
SpanPath span_path();
// False, and no change, if the path is not available.
bool set_span_path(SpanPath p);
const char* span_path_name(SpanPath p);

}  // namespace flyover

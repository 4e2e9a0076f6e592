// FLYOVER_SPAN_PATH=plain|sse2|avx2 forces a build of the span walk, to time
// or check one against the others. The engine reads no environment, so each
// host calls this once before the program's first frame.
#pragma once

namespace flyover {

// A name this build or CPU cannot run is said in one line on stderr, and the
// default build is kept.
void span_path_from_environment();

}  // namespace flyover

/*
 * Tries the environment's choice by name and reports one that cannot be set.
 */
#include "host/run/span_path_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "render/span_path.h"

namespace flyover {

void span_path_from_environment() {
  const char* want = std::getenv("FLYOVER_SPAN_PATH");
  if (want == nullptr) return;
  // A name that matches but that set_span_path refuses also falls through to the message.
  for (SpanPath p : {SpanPath::Plain, SpanPath::Sse2, SpanPath::Avx2})
    if (std::strcmp(want, span_path_name(p)) == 0 && set_span_path(p)) return;
  std::fprintf(stderr, "FLYOVER_SPAN_PATH=%s: not a span path this build and CPU run; using %s\n",
               want, span_path_name(span_path()));
}

}  // namespace flyover

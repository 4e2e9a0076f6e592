// Which build of the span walk a frame runs, chosen once: the widest this
// build has and the CPU runs, unless a host or a test chose first.
#include "render/span_path.h"

#include <initializer_list>

#include "render/render.h"
#include "render/span.h"

namespace flyover {

namespace {

// The column state as a frame starts.
void fresh_columns() {
  for (int i = 0; i < kColumns; ++i) {
    lasty[i] = 200;
    lastc[i] = -1;
  }
}
void nothing() {}

const SpanBuild kPlainWalk = {sample_plain, nullptr, fresh_columns, draw_plain, nothing};

// The builds of the walk, indexed by SpanPath; a missing one is null.
const SpanBuild* const kBuilds[] = {
    &kPlainWalk,
#if defined(FLYOVER_HAVE_SSE2_PATH)
    &kSse2Walk,
#else
    nullptr,
#endif
#if defined(FLYOVER_HAVE_AVX2_PATH)
    &kAvx2Walk,
#else
    nullptr,
#endif
};

bool cpu_runs([[maybe_unused]] SpanPath p) {
#if defined(FLYOVER_HAVE_AVX2_PATH)
  if (p == SpanPath::Avx2) return __builtin_cpu_supports("avx2");
#endif
  return true;
}

bool chosen = false;
SpanPath current_path = SpanPath::Plain;

const SpanBuild& build() {
  if (!chosen) {
    for (SpanPath p : {SpanPath::Plain, SpanPath::Sse2, SpanPath::Avx2})
      if (span_path_available(p)) current_path = p;
    chosen = true;
  }
  return *kBuilds[static_cast<int>(current_path)];
}

// The frame's build, fixed from open_frame to close_frame.
const SpanBuild* in_frame = nullptr;

}  // namespace

bool span_path_available(SpanPath p) {
  return kBuilds[static_cast<int>(p)] != nullptr && cpu_runs(p);
}

SpanPath span_path() {
  build();
  return current_path;
}

bool set_span_path(SpanPath p) {
  if (!span_path_available(p)) return false;
  current_path = p;
  chosen = true;
  return true;
}

const char* span_path_name(SpanPath p) {
  switch (p) {
    case SpanPath::Plain: return "plain";
    case SpanPath::Sse2: return "sse2";
    case SpanPath::Avx2: return "avx2";
  }
  return "?";
}

PageFinish page_finish() { return build().finish; }

void open_frame() {
  in_frame = &build();
  in_frame->open();
}

void frame_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t hy, int32_t s) {
  Samples samples;
  slice_samples(in_frame->sample, x0, y0, x1, y1, hy, s, samples);
  in_frame->draw(samples);
}

void close_frame() { in_frame->close(); }

}  // namespace flyover

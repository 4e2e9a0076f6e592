// What a trace line costs a pass, by part: the display's CRC-32 (this build's
// and the libraries it was chosen from), the rest of the line (mostly the
// numbers' decimal form), the write, and passes with and without the trace.
//
//   taskset -c 5 ./build/bench/trace_bench --benchmark_repetitions=9
//   --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "flight/flight.h"
#include "host/crc32/crc32.h"
#include "host/run/decimal.h"
#include "host/run/trace.h"
#include "machine/machine.h"

#ifdef FLYOVER_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using namespace flyover;

void start_flight() {
  fresh_start();
  start_up();
  for (int i = 0; i < 300; ++i) frame_pass();  // into the hills, off the first frame
}

// Arg: 0 this build's (the trace's), 1 zlib's, 2 libdeflate's.
void BM_Crc32Frame(benchmark::State& state) {
  start_flight();
  const int which = static_cast<int>(state.range(0));
  state.SetLabel(which == 0 ? "flyover_crc32" : which == 1 ? "zlib" : "libdeflate");
  for (auto _ : state) {
    uint32_t crc = 0;
    if (which == 0) crc = flyover_crc32(0, display_memory, sizeof display_memory);
    if (which == 1) crc = static_cast<uint32_t>(crc32_z(0, display_memory, sizeof display_memory));
#ifdef FLYOVER_BENCH_LIBDEFLATE
    if (which == 2) crc = libdeflate_crc32(0, display_memory, sizeof display_memory);
#endif
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
#ifdef FLYOVER_BENCH_LIBDEFLATE
BENCHMARK(BM_Crc32Frame)->DenseRange(0, 2);
#else
BENCHMARK(BM_Crc32Frame)->DenseRange(0, 1);
#endif

// The five numbers of the line in printf's %.9g.
void BM_TraceNumbers(benchmark::State& state) {
  start_flight();
  const float values[] = {flight.x, flight.y, flight.a, flight.as, flight.s};
  char out[32];
  for (auto _ : state)
    for (float v : values) benchmark::DoNotOptimize(format_g9(static_cast<double>(v), out));
}
BENCHMARK(BM_TraceNumbers);

// Arg: 1 the whole line, 0 the line with its CRC given.
void BM_PassLine(benchmark::State& state) {
  start_flight();
  const bool crc = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(crc ? pass_line(300) : pass_line(300, 0));
}
BENCHMARK(BM_PassLine)->Arg(0)->Arg(1);

// A line and its newline through stdio, buffered as a file is.
void BM_TraceWrite(benchmark::State& state) {
  start_flight();
  const std::string line = pass_line(300);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (!out) return state.SkipWithError("cannot open /dev/null");
  for (auto _ : state) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
}
BENCHMARK(BM_TraceWrite);

// The first 1000 passes of the flight, from the start-up (not timed); Arg 0
// alone, 1 with each pass's line bar the CRC, 2 with its whole line, each
// line written as in BM_TraceWrite. passes/s is the figure to compare.
void BM_TracedPasses(benchmark::State& state) {
  const int64_t traced = state.range(0);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (!out) return state.SkipWithError("cannot open /dev/null");
  constexpr uint64_t kPasses = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_start();
    start_up();
    state.ResumeTiming();
    for (uint64_t pass = 1; pass <= kPasses; ++pass) {
      frame_pass();
      if (traced) {
        const std::string line = traced == 2 ? pass_line(pass) : pass_line(pass, 0);
        std::fputs(line.c_str(), out);
        std::fputc('\n', out);
      }
    }
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPasses));
  state.SetLabel(traced == 0 ? "untraced" : traced == 1 ? "traced, no CRC" : "traced");
}
BENCHMARK(BM_TracedPasses)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

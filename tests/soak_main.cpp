// flyover_soak: many passes of the frame loop fed random keyboard bytes, each
// pass audited. An Esc ends a run as it would the program; the next run starts
// from the saved start-up.
//   flyover_soak [PASSES [SEED]]     (default 1000000 passes, seed 1)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "flight/flight.h"
#include "host/run/key_script.h"
#include "host/run/span_path_env.h"
#include "tests/pass_audit.h"

using namespace flyover;

namespace {

// The bytes that steer: press and release of the five steering keys.
constexpr uint8_t kSteering[] = {
    kScanZ,        kScanUp,        kScanDown,        kScanLeft,        kScanRight,
    kScanZ | 0x80, kScanUp | 0x80, kScanDown | 0x80, kScanLeft | 0x80, kScanRight | 0x80};

uint64_t arg(int argc, char** argv, int i, uint64_t fallback) {
  if (argc <= i) return fallback;
  uint64_t v = 0;
  std::string why;
  if (!parse_count(argv[i], v, why)) {
    std::fprintf(stderr, "flyover_soak: %s\nusage: flyover_soak [PASSES [SEED]]\n", why.c_str());
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  span_path_from_environment();
  const uint64_t passes = arg(argc, argv, 1, 1000000);
  const uint64_t seed = arg(argc, argv, 2, 1);
  std::mt19937_64 rng(seed);
  auto roll = [&](uint64_t n) { return rng() % n; };

  audit::StartState start;
  start.capture();
  audit::PassAudit audit(start);
  start.restore();

  // Stretches of typing and of quiet, so that the autopilot flies too (it
  // takes over 127 passes after the last byte).
  uint64_t stretch = 0;
  bool typing = false;
  uint64_t runs = 1, bytes = 0, manual = 0, infinite_speed = 0, lost_position = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (uint64_t p = 1; p <= passes;) {
    if (stretch == 0) {
      stretch = 1 + roll(500);
      typing = roll(2) == 0;
    }
    --stretch;
    for (uint64_t n = typing ? roll(4) : 0; n > 0; --n) {
      uint8_t b = roll(2) ? kSteering[roll(sizeof kSteering)] : static_cast<uint8_t>(roll(256));
      // Keep Esc rare so that runs last long enough to reach the far states.
      if (b == kScanEsc && roll(64) != 0) b = kScanEsc | 0x80;
      raise_keyboard_interrupt(b);
      ++bytes;
    }
    std::string fault;
    if (!audit::audited_pass(audit, fault)) {
      if (!fault.empty()) {
        std::fprintf(stderr, "flyover_soak: run %llu, after Esc: %s\n",
                     static_cast<unsigned long long>(runs), fault.c_str());
        return 1;
      }
      start.restore();
      ++runs;
      continue;
    }
    if (!fault.empty()) {
      std::fprintf(stderr, "flyover_soak: frame %llu (run %llu): %s\n",
                   static_cast<unsigned long long>(p), static_cast<unsigned long long>(runs),
                   fault.c_str());
      return 1;
    }
    ++p;
    manual += flight.autom > 0;
    infinite_speed += std::isinf(flight.s);
    lost_position += !std::isfinite(flight.x) || !std::isfinite(flight.y);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%llu passes (frames drawn) in %.1f s (%.0f passes/s), %llu runs, %llu key bytes; "
              "passes under manual steering %llu, at infinite speed %llu, "
              "with the position infinite or NaN %llu\n",
              static_cast<unsigned long long>(passes), secs, static_cast<double>(passes) / secs,
              static_cast<unsigned long long>(runs), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(manual),
              static_cast<unsigned long long>(infinite_speed),
              static_cast<unsigned long long>(lost_position));
  return 0;
}

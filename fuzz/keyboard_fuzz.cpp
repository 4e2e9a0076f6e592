// Keyboard bytes at any moment of a run. The input is a list of records: a
// control byte, whose low three bits count the key bytes that follow and
// reach the handler before this pass's Esc test, and whose high five bits
// count the quiet passes after it (0 to 31). The run starts at the end of
// start-up, every pass is audited, and when the input is used up Esc ends
// the run as a user would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flight/flight.h"
#include "tests/pass_audit.h"

namespace {

using namespace flyover;

constexpr uint64_t kMaxPasses = 3000;

audit::StartState start;
uint64_t passes_run = 0;  // over all executions, for the closing figure

[[noreturn]] void fail(uint64_t pass, const std::string& fault) {
  std::fprintf(stderr, "keyboard fuzz: pass %llu: %s\n", static_cast<unsigned long long>(pass),
               fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start.capture();
  std::atexit([] {
    std::fprintf(stderr, "keyboard fuzz: %llu passes audited\n",
                 static_cast<unsigned long long>(passes_run));
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start.restore();
  audit::PassAudit audit(start);
  std::string fault;
  uint64_t pass = 0;
  size_t i = 0;
  while (i < size && pass < kMaxPasses) {
    const uint8_t control = data[i++];
    for (unsigned n = control & 7; n > 0 && i < size; --n) raise_keyboard_interrupt(data[i++]);
    for (unsigned quiet = 0; quiet <= control >> 3u && pass < kMaxPasses; ++quiet) {
      ++pass;
      ++passes_run;
      const bool on = audit::audited_pass(audit, fault);
      if (!fault.empty()) fail(pass, fault);
      if (!on) return 0;  // Esc ended the run
    }
  }
  raise_keyboard_interrupt(kScanEsc);
  if (audit::audited_pass(audit, fault)) fail(pass + 1, "a frame was drawn after Esc");
  if (!fault.empty()) fail(pass + 1, fault);
  return 0;
}

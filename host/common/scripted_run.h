// How the headless hosts (the capture tool, the page's test mode, the tests)
// run a flight.
#pragma once
#include <cstdint>
#include <functional>

#include "host/common/key_script.h"

namespace flyover {

// Drives the frame loop from a key script without pacing: delivers each
// pass's events before its Esc test, reports every completed pass, and ends
// the run after `frames` passes by pressing Esc, as a user would.
struct ScriptedRun {
  const KeyScript* script = nullptr;
  uint64_t frames = 700;
  // Called once after start-up (pass 0) and after each completed pass.
  std::function<void(uint64_t pass)> on_pass;

  // Runs the whole program from a fresh start; returns passes completed.
  uint64_t run();

  // Internal state, exposed for the machine's idle hook.
  uint64_t next_pass = 1;
  ScriptPlayback playback;
  uint64_t completed = 0;
};

}  // namespace flyover

// How the headless hosts (the capture tool, the page's test mode, the tests)
// run a flight.
#pragma once
#include <cstdint>
#include <functional>

#include "host/run/key_script.h"

namespace flyover {

// Drives the frame loop from a key script without pacing: delivers each
// pass's events before its Esc test, reports every completed pass, and ends
// the run after `frames` passes, or after the pass that called stop(), by
// pressing Esc, as a user would.
class ScriptedRun {
 public:
  const KeyScript* script = nullptr;
  uint64_t frames = 700;
  // Called once after start-up (pass 0) and after each completed pass.
  std::function<void(uint64_t pass)> on_pass;

  // Runs the whole program from a fresh start; returns passes completed.
  uint64_t run();
  // From on_pass: this pass is the last.
  void stop() { stopping_ = true; }

 private:
  static void idle(void* ctx);

  uint64_t next_pass_ = 1;
  ScriptPlayback playback_;
  uint64_t completed_ = 0;
  bool stopping_ = false;
};

}  // namespace flyover

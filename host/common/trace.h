// Trace lines: a compact, comparable record of the world and of every pass.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/common/key_script.h"

namespace flyover {

uint32_t crc32_of(const uint8_t* data, size_t size);

// "world hmap=H cmap=H back=H pal=H rng=H", after start-up.
std::string world_line();
// "pass=P crc=H x=F ... rng=H", after pass P has completed.
std::string pass_line(uint64_t pass);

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
  size_t next_event = 0;
  uint64_t completed = 0;
};

}  // namespace flyover

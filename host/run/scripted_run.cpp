/*
 * At each idle call, closes the pass just run, then presses Esc or sends the next pass's keys.
 */
#include "host/run/scripted_run.h"

#include "flight/flight.h"
#include "host/run/run_program.h"

namespace flyover {

void ScriptedRun::idle(void* ctx) {
  auto& r = *static_cast<ScriptedRun*>(ctx);
  // Zero at the first call, start-up; with frames = 2 the third call presses Esc.
  const uint64_t done = r.next_pass_ - 1;
  r.completed_ = done;
  if (r.on_pass) r.on_pass(done);
  if (done == r.frames || r.stopping_) {
    raise_keyboard_interrupt(kScanEsc);
    return;
  }
  r.playback_.deliver(r.next_pass_, raise_keyboard_interrupt);
  ++r.next_pass_;
}

uint64_t ScriptedRun::run() {
  next_pass_ = 1;
  playback_ = ScriptPlayback(script);
  completed_ = 0;
  stopping_ = false;
  run_program({idle, nullptr, this});
  return completed_;
}

}  // namespace flyover

/*
 * Resets its counters, installs idle() as a host hook with the run itself as context, and stays in
 * main() until idle() presses Esc.
 */
#include "host/common/scripted_run.h"

#include "flight/flight.h"
#include "machine/machine.h"

namespace flyover {

void ScriptedRun::idle(void* ctx) {
  auto& r = *static_cast<ScriptedRun*>(ctx);
  const uint64_t done = r.next_pass_ - 1;
  r.completed_ = done;
  if (r.on_pass) r.on_pass(done);
  if (done == r.frames || r.stopping_) {
    raise_keyboard_interrupt(kScanEsc);
    return;
  }
  if (r.script) {
    const auto& ev = r.script->events;
    // Events must be sorted by pass: one for a later pass holds back those behind it.
    while (r.next_event_ < ev.size() && ev[r.next_event_].pass <= r.next_pass_)
      raise_keyboard_interrupt(ev[r.next_event_++].byte);
  }
  ++r.next_pass_;
}

uint64_t ScriptedRun::run() {
  next_pass_ = 1;
  next_event_ = 0;
  completed_ = 0;
  stopping_ = false;
  fresh_start();
  set_host({idle, nullptr, this});
  main();
  set_host({});
  return completed_;
}

}  // namespace flyover

#include "host/common/scripted_run.h"

#include "flight/flight.h"
#include "machine/machine.h"

namespace flyover {

namespace {

void scripted_idle(void* ctx) {
  auto& r = *static_cast<ScriptedRun*>(ctx);
  const uint64_t done = r.next_pass - 1;
  r.completed = done;
  if (r.on_pass) r.on_pass(done);
  if (done == r.frames) {
    raise_keyboard_interrupt(kScanEsc);
    return;
  }
  if (r.script) {
    const auto& ev = r.script->events;
    while (r.next_event < ev.size() && ev[r.next_event].pass <= r.next_pass)
      raise_keyboard_interrupt(ev[r.next_event++].byte);
  }
  ++r.next_pass;
}

}  // namespace

uint64_t ScriptedRun::run() {
  next_pass = 1;
  next_event = 0;
  completed = 0;
  fresh_start();
  set_host({scripted_idle, nullptr, this});
  main();
  set_host({});
  return completed;
}

}  // namespace flyover

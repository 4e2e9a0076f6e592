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
  r.playback.deliver(r.next_pass, raise_keyboard_interrupt);
  ++r.next_pass;
}

}  // namespace

uint64_t ScriptedRun::run() {
  next_pass = 1;
  playback = ScriptPlayback(script);
  completed = 0;
  fresh_start();
  set_host({scripted_idle, nullptr, this});
  main();
  set_host({});
  return completed;
}

}  // namespace flyover

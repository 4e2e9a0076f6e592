/*
 * Resets the state before installing the host's hooks, and clears them once main has returned.
 */
#include "host/run/run_program.h"

#include "flight/flight.h"

namespace flyover {

HostedRun::HostedRun(const Host& host) {
  fresh_start();
  set_host(host);
}

HostedRun::~HostedRun() { set_host({}); }

int run_program(const Host& host) {
  const HostedRun run(host);
  return main();
}

}  // namespace flyover

// The one way a host runs the program: from a fresh start, with its hooks
// installed for exactly as long as the program runs, so that a run never
// sees a previous run's state or a previous host's hooks.
#pragma once
#include "machine/machine.h"

namespace flyover {

// Resets every subsystem and installs `host` until it goes out of scope, for
// a driver that steps the program itself.
class HostedRun {
 public:
  explicit HostedRun(const Host& host);
  ~HostedRun();
  HostedRun(const HostedRun&) = delete;
  HostedRun& operator=(const HostedRun&) = delete;
};

// The program whole under `host`: start-up, passes until Esc, shut-down.
// Returns its exit status.
int run_program(const Host& host);

}  // namespace flyover

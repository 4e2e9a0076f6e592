// flyover: the program on a desktop. The options decide where it is shown:
// in a window of its own, or as a screensaver hack in someone else's.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/cli/exit_status.h"
#include "host/live/live_session.h"
#include "host/live/options.h"
#include "host/platform/platform.h"
#include "host/window/window.h"
#ifdef FLYOVER_X11
#include "host/saver/saver.h"
#endif

int main(int argc, char** argv) {
  using namespace flyover;
  WindowOptions options;
  if (const int status = parse_window_options(argc, argv, options, std::cout, std::cerr);
      status >= 0)
    return status;
  // A reader that goes away, or a file past the size limit, is a failed
  // write like any other: one line, and the flight goes on.
  platform::ignore_broken_pipes_and_size_limits();
  LiveSession session;
  std::string error;
  if (!session.load(options, error)) {
    std::fprintf(stderr, "flyover: %s\n", error.c_str());
    return kExitRefused;
  }
  if (options.saver()) {
#ifdef FLYOVER_X11
    return run_saver(options, session);
#else
    std::fprintf(stderr, "flyover: this build has no X11, so no screensaver\n");
    return kExitRefused;
#endif
  }
  return run_window(options, session);
}

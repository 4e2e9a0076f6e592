#include "host/x11/lost_display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef FLYOVER_X11
#include <X11/Xlib.h>
#endif

namespace flyover {

#ifdef FLYOVER_X11
namespace {

// Xlib calls this with the connection dead and expects it not to return.
int lost_x_display(Display*) {
  const int e = errno;
  // Xlib reports a server that closed the connection as "resource
  // temporarily unavailable", which says nothing to anyone.
  const char* reason =
      (e == 0 || e == EAGAIN) ? "the X server closed the connection" : std::strerror(e);
  std::fprintf(stderr, "flyover: lost the display: %s\n", reason);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace
#endif

void end_run_when_display_is_lost(const char* video_driver) {
  if (!video_driver) return;
#ifdef FLYOVER_X11
  if (std::string(video_driver) == "x11") XSetIOErrorHandler(lost_x_display);
#endif
}

}  // namespace flyover

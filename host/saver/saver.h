// flyover as a screensaver hack: the autopilot, paced as in the window,
// drawn into an X window someone else made (xscreensaver's, the root window,
// a settings dialog's preview) until a signal or the window's end.
#pragma once

#include "host/live/live_session.h"

namespace flyover {

// Flies in window `options.window_id`, or with 0 in $XSCREENSAVER_WINDOW, or
// else in the root window (the desktop's virtual root where it has one), and
// opens the trace once that window is there. Returns the exit status: 0 when
// a signal or the window's going ends the run.
int run_saver(const WindowOptions& options, LiveSession& session);

}  // namespace flyover

// The program in a desktop window, through SDL: the picture scaled sharply to
// 4:3, the keyboard and game controllers, Alt+Enter and F12 its own.
#pragma once

#include "host/live/live_session.h"
#include "host/live/options.h"

namespace flyover {

// Opens the window, then the session's files, and flies until Esc or the
// window's closing. Returns the exit status.
int run_window(const WindowOptions& options, LiveSession& session);

}  // namespace flyover

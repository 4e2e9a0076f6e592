// flyover.scr's flights: the autopilot on every monitor until a key, a click
// or a real mouse move, or in the settings dialog's preview until that goes.
#pragma once
#include <cstdint>

#include "host/live/live_session.h"

namespace flyover {

// /s: one borderless topmost window on each monitor, each showing the whole
// picture 4:3 between black bars, the cursor hidden. Returns the exit status.
int run_fullscreen(LiveSession& session);

// /p HWND: the picture in a window of ours inside `parent`, until `parent`
// goes. Refused (status 2, a line on standard error) where it is no window.
int run_preview(uint64_t parent, LiveSession& session);

}  // namespace flyover

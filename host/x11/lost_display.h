// A display server that goes away ends the run with one line of our own
// rather than the display library's, and status 1.
#pragma once

namespace flyover {

// Call once the video driver is up. Does nothing for drivers it does not know.
void end_run_when_display_is_lost(const char* video_driver);

}  // namespace flyover

// The window's command line.
#pragma once
#include <iosfwd>
#include <string>

namespace flyover {

struct WindowOptions {
  std::string record;  // empty: not recorded
  std::string play;    // empty: live keys
  std::string trace;   // empty: no trace
  std::string shots = ".";
  bool fullscreen = false;
  // As a screensaver hack: the autopilot drawn into a window someone else
  // made, $XSCREENSAVER_WINDOW or the root window (--root), or this one.
  bool root = false;
  unsigned long window_id = 0;  // 0: none given
  bool saver() const { return root || window_id != 0; }
};

// Parses the arguments. Returns -1 to go on with the run, or the status to
// end with at once: 0 after --help (printed to `out`), 2 after a bad option
// or value (a message and the usage line on `err`).
int parse_window_options(int argc, const char* const* argv, WindowOptions& options,
                         std::ostream& out, std::ostream& err);

}  // namespace flyover

// The window's command line.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "host/files/output_path.h"

namespace flyover {

struct WindowOptions {
  std::string record;  // empty: not recorded
  std::string play;    // empty: live keys
  std::string trace;   // empty: no trace
  std::string shots;   // empty: the current directory
  bool fullscreen = false;
  // As a screensaver hack: the autopilot drawn into a window someone else
  // made, $XSCREENSAVER_WINDOW or the root window (--root), or this one.
  bool root = false;
  unsigned long window_id = 0;  // 0: none given
  bool saver() const { return root || window_id != 0; }
};

// Parses the arguments. Returns -1 to go on with the run, or the status to
// end with at once: 0 after --help (printed to `out`), 2 after a bad option
// or value (a message and the usage line on `err`), a path that cannot
// serve (one file for two options, an output that could not be written).
// The paths the options name, each with its role.
std::vector<PathUse> window_paths(const WindowOptions& options);

int parse_window_options(int argc, const char* const* argv, WindowOptions& options,
                         std::ostream& out, std::ostream& err);

// An X window id as xscreensaver and xwininfo write it: 0x and hex digits,
// or decimal digits; X ids fit in 29 bits. False, `id` untouched, otherwise.
bool parse_window_id(const std::string& text, unsigned long& id);

}  // namespace flyover

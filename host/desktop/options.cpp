/*
 * Turns the command line into a WindowOptions or into an exit status. parse_window_options binds
 * each option to a variable, leaves the parsing to parse_command_line, and then makes the checks
 * that need the whole line: options that clash with screensaver use are refused, and the paths
 * gathered by window_paths are checked together. A result of zero or more ends the program with
 * that status; -1 lets the caller go on.
 */
#include "host/live/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "host/cli/command_line.h"
#include "host/cli/exit_status.h"
#include "host/cli/version.h"

namespace flyover {
namespace {

constexpr const char* kUsage =
    "usage: flyover [--record FILE] [--play FILE] [--trace FILE] [--shots DIR] [--fullscreen]\n"
    "               [--help] [--version]\n"
#ifdef FLYOVER_X11
    "       flyover --root | --window-id ID  [--trace FILE]   (as a screensaver)\n"
#endif
    ;

constexpr const char* kControls =
    "Controls:\n"
    "  Up / Down     fly forward / backward (controller: D-pad or left stick)\n"
    "  Left / Right  turn (controller: D-pad or left stick)\n"
    "  Z             faster (controller: A)\n"
    "  Esc           end the run (controller: Start or Back; closing the window)\n"
    "  Alt+Enter     fullscreen and back (the window's own: the flight never sees it)\n"
    "  F12           save the frame on screen as DIR/flyover-NNNNNN.png (the window's own)\n";

// CLI11 takes an empty returned string as acceptance. An empty path is refused here because
// window_paths reads an empty field as an option not given and would skip it.
const CLI::Validator kPath(
    [](std::string& text) { return text.empty() ? std::string("an empty path") : std::string(); },
    "", "path");

}  // namespace

// Leaves id untouched unless it returns true. The characters are checked first because strtoul
// would also take leading blanks and a sign. The base is explicit, so 010 is 10 while 0x10 is 16.
// A bare 0x is too short to count as hex and fails on its x.
bool parse_window_id(const std::string& text, unsigned long& id) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.size() > 10) return false;
  if (digits.find_first_not_of(allowed) != std::string::npos) return false;
  // strtoul sets errno on overflow but does not clear it on success, so a stale value would refuse
  // a good id.
  errno = 0;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0 || value == 0 || value > 0x1FFFFFFFul) return false;
  id = value;
  return true;
}

std::vector<PathUse> window_paths(const WindowOptions& options) {
  std::vector<PathUse> uses;
  if (!options.play.empty()) uses.push_back({"--play", options.play, PathRole::input});
  if (!options.record.empty()) uses.push_back({"--record", options.record, PathRole::log});
  if (!options.trace.empty()) uses.push_back({"--trace", options.trace, PathRole::log});
  if (!options.shots.empty()) uses.push_back({"--shots", options.shots, PathRole::directory});
  return uses;
}

int parse_window_options(int argc, const char* const* argv, WindowOptions& options,
                         std::ostream& out, std::ostream& err) {
  CLI::App app{"Flies over the landscape in a window, 70.086 passes a second.", "flyover"};
  app.add_option("--record", options.record,
                 "write the keys the flight received as a key script, pass by pass (-: stdout)")
      ->type_name("FILE")
      ->check(kPath);
  app.add_option("--play", options.play,
                 "fly a key script (as flyover-capture --keys takes it); live keys do nothing "
                 "but Esc (-: stdin)")
      ->type_name("FILE")
      ->check(kPath);
  app.add_option("--trace", options.trace,
                 "write the trace flyover-capture --trace prints, pass by pass (-: stdout)")
      ->type_name("FILE")
      ->check(kPath);
  app.add_option("--shots", options.shots,
                 "where F12 saves screenshots (default: here; made if missing)")
      ->type_name("DIR")
      ->check(kPath);
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen");
  app.set_version_flag("--version", version_line("flyover"), "print the version and exit");
  // The screensaver hack is X11's; a build without it (Windows has
  // flyover.scr) offers neither option.
#ifdef FLYOVER_X11
  app.add_flag("--root", options.root,
               "as a screensaver: fly the autopilot in $XSCREENSAVER_WINDOW, else in the root "
               "window");
  // Bound by reference and filled during the parse, so it has to outlive parse_command_line. The
  // validator below only accepts or refuses the text; the number is stored afterwards.
  std::string window_id;
  auto* window = app.add_option("--window-id", window_id,
                                "as a screensaver: fly the autopilot in the X window ID (0x hex "
                                "or decimal)")
                     ->type_name("ID")
                     ->check(CLI::Validator(
                         [](std::string& text) {
                           unsigned long id = 0;
                           return parse_window_id(text, id)
                                      ? std::string()
                                      : "'" + text + "' is not an X window id";
                         },
                         "", "window id"));
#else
  CLI::Option* window = nullptr;
#endif
  if (const int status =
          parse_command_line(app, argc, argv, {"flyover", kUsage, kControls}, out, err);
      status >= 0)
    return status;
#ifdef FLYOVER_X11
  if (window->count() > 0) parse_window_id(window_id, options.window_id);
#endif
  // A screensaver's keyboard and screen belong to the saver: nothing to
  // record, play, save or make fullscreen.
  if (options.saver()) {
    // With both options given, the message names --window-id.
    const char* as = window && window->count() > 0 ? "--window-id" : "--root";
    // --trace is missing from the list because a screensaver may still write one. get_option
    // throws on an unknown name, so each name here must match an option added above.
    for (const char* name : {"--record", "--play", "--shots", "--fullscreen"}) {
      // count() tells whether the option was given, whatever its value.
      if (app.get_option(name)->count() == 0) continue;
      err << "flyover: " << name << " cannot be used with " << as << "\n" << kUsage;
      return kExitRefused;
    }
  }
  const std::string refused = check_paths(window_paths(options));
  if (!refused.empty()) {
    err << "flyover: " << refused << "\n";
    return kExitRefused;
  }
  return -1;
}

}  // namespace flyover

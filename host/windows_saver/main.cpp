// flyover.scr: the fly-over as a Windows screensaver. Windows starts it
// with /s to run, the settings dialog with /p HWND for its preview and with
// /c for its Settings button; there is nothing to set.
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/exit_status.h"
#include "host/cli/version.h"
#include "host/live/live_session.h"
#include "host/live/options.h"
#include "host/windows_saver/conventions.h"
#include "host/windows_saver/saver.h"
#include "host/windows_saver/win32.h"

namespace {

using namespace flyover;

constexpr char kTitle[] = "flyover screensaver";

// Started by hand with the wrong arguments, the program says so where it
// can be read: on standard error where there is one, else in a box.
int refuse(const std::string& why) {
  const std::string text = why + "\n\nusage: flyover.scr [/s | /p HWND | /c[:HWND]]";
  if (win32::has_standard_error()) {
    std::fprintf(stderr, "flyover.scr: %s\n", text.c_str());
  } else {
    win32::show_message(0, kTitle, text, true);
  }
  return kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  SaverCommand command;
  std::string error;
  if (!parse_saver_command(args, command, error)) return refuse(error);
  if (command.mode == SaverCommand::Mode::settings) {
    win32::show_message(command.window, kTitle,
                        version_line("flyover.scr") +
                            "\n\nThe screensaver flies over the landscape on the autopilot, on "
                            "every monitor, until a key, a click or a move of the mouse.\n\n"
                            "There is nothing to set.",
                        false);
    return kExitOk;
  }
  LiveSession session;
  if (!session.load(WindowOptions{}, error)) {
    std::fprintf(stderr, "flyover.scr: %s\n", error.c_str());
    return kExitRefused;
  }
  if (command.mode == SaverCommand::Mode::preview) return run_preview(command.window, session);
  return run_fullscreen(session);
}

// What Windows asks of a screensaver, apart from the drawing: the command
// lines it starts one with, and the mouse moves that end it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flyover {

// How the program was started: /s by Windows when the screensaver starts,
// /p HWND by the settings dialog for its preview, /c (or nothing) from the
// settings dialog's Settings button or Explorer.
struct SaverCommand {
  enum class Mode { settings, fullscreen, preview };
  Mode mode = Mode::settings;
  // The window the preview draws in, or the one that owns the settings
  // dialog; 0: none.
  uint64_t window = 0;
};

// The arguments after the program's name: a letter after '/' or '-', in
// either case; a window's handle in decimal, after ':' or as the next
// argument. False, with `error` saying why, for anything else.
bool parse_saver_command(const std::vector<std::string>& args, SaverCommand& command,
                         std::string& error);

// Windows sends a mouse move as a screensaver starts, and a mouse on a desk
// shakes by a pixel or two; only a move further than that from where the
// pointer first was ends the screensaver.
class MouseGate {
 public:
  static constexpr int kSlack = 4;  // pixels along either axis
  // True once the pointer, in desktop pixels, is more than kSlack away from
  // the first place it was seen.
  bool moved_to(int x, int y);

 private:
  bool seen_ = false;
  int x0_ = 0, y0_ = 0;
};

}  // namespace flyover

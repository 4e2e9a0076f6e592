/*
 * Turns a screensaver's arguments into a mode and a window handle, and decides when the pointer
 * has moved far enough to count. The parser goes in stages: the switch letter, an optional handle,
 * leftover arguments, then what the letter allows.
 */
#include "host/windows_saver/conventions.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace flyover {

namespace {

// Handles are written as unsigned decimal numbers; a sign, spaces or hex
// would be some other program's idea of one.
bool parse_handle(const std::string& text, uint64_t& handle) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, handle);
  // Refuses overflow, trailing characters as in 12x, and 0, which stands for no window.
  return ec == std::errc{} && at == end && handle != 0;
}

}  // namespace

bool parse_saver_command(const std::vector<std::string>& args, SaverCommand& command,
                         std::string& error) {
  // No arguments leave these defaults: settings, with window 0.
  command = {};
  if (args.empty()) return true;
  const std::string& first = args[0];
  if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) {
    error = "'" + first + "' is not /s, /p HWND or /c";
    return false;
  }
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])));
  std::string handle;
  size_t used = 1;
  if (first.size() > 2) {
    if (first[2] != ':') {
      error = "'" + first + "' is not /s, /p HWND or /c";
      return false;
    }
    handle = first.substr(3);
    if (handle.empty()) {
      error = "'" + first + "' names no window";
      return false;
    }
  } else if (args.size() > 1 && letter != 's') {
    // /p 1234 uses up both arguments; after /s a second one is not taken and is refused below as
    // too many.
    handle = args[1];
    used = 2;
  }
  if (args.size() > used) {
    error = "'" + args[used] + "' is one argument too many";
    return false;
  }
  switch (letter) {
    case 's':
      if (!handle.empty()) {
        error = "'" + first + "' takes no window";
        return false;
      }
      command.mode = SaverCommand::Mode::fullscreen;
      return true;
    case 'p':
      if (handle.empty()) {
        error = "/p needs the window to draw in";
        return false;
      }
      command.mode = SaverCommand::Mode::preview;
      break;
    case 'c': command.mode = SaverCommand::Mode::settings; break;
    default: error = "'" + first + "' is not /s, /p HWND or /c"; return false;
  }
  // By now the mode is set, and a handle such as 12x can leave 12 in window, so command counts
  // only when the result is true.
  if (!handle.empty() && !parse_handle(handle, command.window)) {
    error = "'" + handle + "' is not a window handle";
    return false;
  }
  return true;
}

bool MouseGate::moved_to(int x, int y) {
  if (!seen_) {
    seen_ = true;
    x0_ = x;
    y0_ = y;
    return false;
  }
  // The distance is from the first place, not the last, so slow drift adds up: from x 100, 104 is
  // still at rest and 105 is a move.
  return std::abs(x - x0_) > kSlack || std::abs(y - y0_) > kSlack;
}

}  // namespace flyover

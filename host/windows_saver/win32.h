// What the screensaver needs of Windows' own windows that SDL has no call
// for: a window of another program (the settings dialog's preview, the
// owner of its dialog) known only by its handle, a window of ours inside
// it, and the message box. As the X11 saver meets Xlib, this presenter
// meets the window system's calls here, and only here.
#pragma once
#include <cstdint>
#include <string>

namespace flyover::win32 {

// Whether `handle` is a window now; a handle is a number that another
// program may have made up or closed since.
bool window_exists(uint64_t handle);

// A borderless child window of ours filling the client area of `parent`,
// shown; 0 where it cannot be made.
uint64_t make_child_window(uint64_t parent);
// Keeps the child as large as its parent's client area, which the parent may
// change.
void fit_child_window(uint64_t child, uint64_t parent);
void destroy_window(uint64_t handle);

// A modal message box with an OK button, owned by `owner` where it is a
// window (0: none), in the desktop's style. Returns once it is dismissed.
void show_message(uint64_t owner, const std::string& title, const std::string& text, bool error);

// Whether this process has a standard error to write to: a program of the
// desktop started from Explorer or the settings dialog has none.
bool has_standard_error();

}  // namespace flyover::win32

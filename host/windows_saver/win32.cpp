/*
 * Makes, resizes and destroys a child window inside another program's window, and shows message
 * boxes, through the Win32 wide-character calls. Handles cross the interface as 64-bit integers, 0
 * meaning none, and turn into HWNDs only inside these functions. The child is made first and
 * refitted whenever its parent's client area changes; destroying it is skipped once the handle
 * names no window.
 */
#include "host/windows_saver/win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace flyover::win32 {

namespace {

HWND hwnd(uint64_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }

// Converts in two passes, the first only measuring. The length is passed explicitly, so n counts
// no terminator: the two bytes of "é" give n = 1.
std::wstring wide(const std::string& utf8) {
  // MultiByteToWideChar fails on a length of zero.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

constexpr wchar_t kChildClass[] = L"flyover preview";

// The child's class: no background of its own to paint between frames, the
// whole of it drawn over at every pass.
bool register_child_class() {
  // Registration runs on the first call only, and a failure is remembered as well.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = kChildClass;
    return RegisterClassExW(&c) != 0;
  }();
  return registered;
}

}  // namespace

bool window_exists(uint64_t handle) { return handle != 0 && IsWindow(hwnd(handle)); }

uint64_t make_child_window(uint64_t parent) {
  RECT r{};
  if (!register_child_class() || !GetClientRect(hwnd(parent), &r)) return 0;
  // Disabled, so that clicks in the preview go to the dialog it sits in.
  HWND child = CreateWindowExW(0, kChildClass, L"flyover", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0,
                               0, r.right - r.left, r.bottom - r.top, hwnd(parent), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(child));
}

void fit_child_window(uint64_t child, uint64_t parent) {
  RECT want{}, have{};
  if (!GetClientRect(hwnd(parent), &want) || !GetClientRect(hwnd(child), &have)) return;
  // Client rectangles start at 0,0, so right and bottom are the size; an unchanged size moves
  // nothing.
  if (want.right == have.right && want.bottom == have.bottom) return;
  SetWindowPos(hwnd(child), nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void destroy_window(uint64_t handle) {
  if (window_exists(handle)) DestroyWindow(hwnd(handle));
}

void show_message(uint64_t owner, const std::string& title, const std::string& text, bool error) {
  const UINT icon = error ? MB_ICONERROR : MB_ICONINFORMATION;
  MessageBoxW(window_exists(owner) ? hwnd(owner) : nullptr, wide(text).c_str(), wide(title).c_str(),
              MB_OK | icon | MB_SETFOREGROUND);
}

bool has_standard_error() {
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  // GetStdHandle gives null where no handle is set and INVALID_HANDLE_VALUE on failure.
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace flyover::win32

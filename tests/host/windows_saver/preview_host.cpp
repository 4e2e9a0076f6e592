// preview_host: the settings dialog's part in a preview, for the screensaver
// test under Wine.
//   preview_host SCR
// Makes a window as the dialog makes its preview box, starts `SCR /p HWND`,
// and after two seconds closes the window while the screensaver is still
// running. Prints "running" if it was, "child" if a window of the
// screensaver's was inside the box, then "ended STATUS" once the screensaver
// has ended (or "still running" after 15 s), and exits 0 only if it both ran
// until the box went and then ended with status 0.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void pump(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  while (static_cast<LONG>(until - GetTickCount()) > 0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_host SCR\n");
    return 2;
  }
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = DefWindowProcW;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"preview box";
  RegisterClassExW(&c);
  HWND box = CreateWindowExW(0, c.lpszClassName, L"preview box", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             100, 100, 320, 240, nullptr, nullptr, c.hInstance, nullptr);
  if (!box) {
    std::fprintf(stderr, "preview_host: cannot make a window\n");
    return 1;
  }
  std::string line =
      std::string("\"") + argv[1] + "\" /p " + std::to_string(reinterpret_cast<uintptr_t>(box));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::fprintf(stderr, "preview_host: cannot start %s\n", line.c_str());
    return 1;
  }
  pump(2000);
  const bool ran = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
  if (ran) std::printf("running\n");
  if (FindWindowExW(box, nullptr, nullptr, nullptr)) std::printf("child\n");
  DestroyWindow(box);
  DWORD status = 0;
  if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
    std::printf("still running\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  GetExitCodeProcess(pi.hProcess, &status);
  std::printf("ended %lu\n", status);
  std::fflush(stdout);
  return ran && status == 0 ? 0 : 1;
}

// SDL stands in for the display and the keyboard; the engine runs unchanged
// and meets this presenter only at `idle` (once per pass, before the Esc
// test) and at the mode switch.
#include "host/window/window.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "flight/flight.h"
#include "host/cli/exit_status.h"
#include "host/files/output_path.h"
#include "host/live/live_session.h"
#include "host/live/options.h"
#include "host/live/pacing.h"
#include "host/platform/platform.h"
#include "host/run/run_program.h"
#include "host/run/span_path_env.h"
#include "host/window/controller.h"
#include "host/window/desktop.h"
#include "host/window/gl_probe.h"
#include "host/window/key_router.h"
#include "host/window/keymap.h"
#include "host/window/picture.h"
#include "host/window/screenshot.h"
#include "host/x11/lost_display.h"

namespace {

using namespace flyover;

constexpr int kDefaultW = 960, kDefaultH = 720;  // 320 x 240 three times
constexpr int kMinW = 320, kMinH = 240;

// An ending signal is Esc at the next pass, as closing the window is: the
// flight ends its own way, so its files hold whole passes and a screenshot
// under way is written whole.
volatile std::sig_atomic_t signalled = 0;
void end_at_next_pass(int) { signalled = 1; }

class Window {
 public:
  Window(LiveSession& session, std::string shots, std::vector<PathUse> taken)
      : session_(session), shots_(std::move(shots)), taken_(std::move(taken)) {}
  bool open(bool fullscreen, std::string& reason);
  void close();
  void show();
  void idle();

 private:
  void pump_events();
  void on_key(const SDL_KeyboardEvent& e);
  void toggle_fullscreen();
  void size_changed(int w, int h);
  void screenshot();
  void show_cursor_or_not();
  void present();

  SDL_Window* window_ = nullptr;
  RendererPicture picture_;

  SteadyClock clock_;
  Pacer pacer_{clock_};
  LiveSession& session_;
  KeyQueue& keys_ = session_.keys();
  KeyRouter router_{keys_};
  Controllers controllers_;
  PadKeys pad_{keys_};
  CursorTimer cursor_;
  bool cursor_shown_ = true;
  bool icon_set_ = false;
  std::string shots_;
  std::vector<PathUse> taken_;  // the run's own files, which F12 never replaces
  bool start_fullscreen_ = false;
  bool close_requested_ = false;
  bool esc_sent_ = false;
};

bool Window::open(bool fullscreen, std::string& reason) {
  start_fullscreen_ = fullscreen;
  // Frames go out on our own 70 Hz schedule; waiting for the monitor's
  // refresh would tie the flight speed to it.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // On Windows the window's size is in the desktop's scaled units, as on
  // other systems, so that 960 x 720 is as large on a 200 % screen as on a
  // 100 % one; the picture is still drawn in the screen's own pixels.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool choose = !asked || !*asked;
  if (choose) {
    // Left to itself, SDL falls back to drivers that draw nowhere when there
    // is no display, and a window nobody can see is no window. Wayland is
    // left out where it cannot be reached at all, so that its library does
    // not print a complaint of its own.
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool wayland_reachable = (runtime && *runtime) || (wayland && wayland[0] == '/');
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string d = SDL_GetVideoDriver(i);
      if (d == "offscreen" || d == "dummy" || d == "evdev") continue;
      if (d == "wayland" && !wayland_reachable) continue;
      drivers += (drivers.empty() ? "" : ",") + d;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // A graphics driver that rasterises on the processor costs far more here
  // than SDL's own software renderer, which then also writes the window
  // directly.
  const bool software = probe_accelerated_renderer() == GlProbe::cpu;
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (choose) {
    const std::string drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::string tried = drivers;
      for (char& c : tried) c = c == ',' ? '/' : c;
      reason = "no display found (tried " + tried + ")";
      return false;
    }
  } else if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  end_run_when_display_is_lost(SDL_GetCurrentVideoDriver());
  // Without controllers the keyboard still flies.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // The window exists, hidden, before the program starts, so that a missing
  // display or renderer is reported before anything runs; mode 13h shows it.
  window_ = SDL_CreateWindow("flyover", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultW,
                             kDefaultH,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    reason = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kMinW, kMinH);
  if (!software) picture_.create(window_, SDL_RENDERER_ACCELERATED);
  if (!picture_.exists() && !picture_.create(window_, SDL_RENDERER_SOFTWARE)) {
    reason = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  // Making a renderer of another kind can make the window again, without
  // the limit.
  SDL_SetWindowMinimumSize(window_, kMinW, kMinH);
  // Keys are physical positions here; no text input, no input method.
  SDL_StopTextInput();
  return true;
}

void Window::close() {
  controllers_.close_all();
  picture_.destroy();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void Window::show() {
  if (!window_) return;
  // Made as a window first, so that leaving fullscreen has a size to go to.
  if (start_fullscreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  cursor_.moved(clock_.now());
  present();
}

void Window::idle() {
  if (!window_) return;
  pacer_.wait_for_tick();
  session_.begin_pass();
  pump_events();
  pad_.update(controllers_.state());
  show_cursor_or_not();
  // The icon is the first picture of the flight.
  if (!icon_set_ && session_.completed() >= 1) {
    set_icon_from_display(window_);
    icon_set_ = true;
  }
  present();
  session_.deliver(raise_keyboard_interrupt);
}

void Window::pump_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: close_requested_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          size_changed(e.window.data1, e.window.data2);
        // Whatever is held when the focus goes would otherwise stay down.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) router_.focus_lost();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: on_key(e.key); break;
      case SDL_MOUSEMOTION: cursor_.moved(clock_.now()); break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED: controllers_.event(e); break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET: picture_.reset(e.type); break;
      default: break;
    }
  }
  // Closing the window is pressing Esc: the loop ends the run its own way.
  if ((close_requested_ || signalled) && !esc_sent_) {
    keys_.press(SDL_SCANCODE_ESCAPE, press_bytes(SDL_SCANCODE_ESCAPE),
                release_bytes(SDL_SCANCODE_ESCAPE));
    esc_sent_ = true;
  }
}

void Window::on_key(const SDL_KeyboardEvent& e) {
  switch (router_.key(e.keysym.scancode, e.type == SDL_KEYDOWN, e.repeat != 0,
                      (e.keysym.mod & KMOD_ALT) != 0)) {
    case WindowKey::fullscreen: toggle_fullscreen(); break;
    case WindowKey::screenshot: screenshot(); break;
    case WindowKey::none: break;
  }
}

void Window::screenshot() {
  const std::string path = screenshot_path(shots_, session_.completed());
  std::string why;
  if (const PathUse* use = replaces({"--shots", path, PathRole::file}, taken_))
    why = "it is the file of " + use->option;
  if (why.empty() && save_screenshot(path, why)) {
    std::fprintf(stderr, "flyover: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "flyover: cannot save %s: %s\n", path.c_str(), why.c_str());
  }
}

void Window::show_cursor_or_not() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  const bool visible = cursor_.visible(clock_.now(), full);
  if (visible == cursor_shown_) return;
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  cursor_shown_ = visible;
}

void Window::size_changed(int w, int h) {
  // A window manager that holds a request below the minimum at the minimum
  // can report that size while only the requested part is shown; asking
  // for the size it reports makes the two agree, so the window is drawn
  // whole. Only there: elsewhere it would fight a resize being dragged.
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  if (w <= kMinW || h <= kMinH) SDL_SetWindowSize(window_, w, h);
}

void Window::toggle_fullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  // SDL restores the previous window size on the way back.
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::present() {
  // Minimised or hidden, the schedule goes on but nothing is drawn.
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return;
  picture_.present();
}

}  // namespace

namespace flyover {

int run_window(const WindowOptions& options, LiveSession& session) {
  platform::on_ending_signals(end_at_next_pass, true);
  // SDL would make INT and TERM a quit event of its own; ours cover them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  Window window(session, options.shots, window_paths(options));
  std::string error;
  if (!window.open(options.fullscreen, error)) {
    std::fprintf(stderr, "flyover: cannot open a window: %s\n", error.c_str());
    window.close();
    SDL_Quit();
    return kExitFailed;
  }
  span_path_from_environment();
  // Only now, with the display there, is anything written.
  if (!options.shots.empty()) {
    if (const std::string why = make_output_dir(options.shots); !why.empty()) {
      error = "--shots " + options.shots + ": " + why;
    }
  }
  if (!error.empty() || !session.open(options, error)) {
    std::fprintf(stderr, "flyover: %s\n", error.c_str());
    window.close();
    SDL_Quit();
    return kExitRefused;
  }
  const int status = run_program({[](void* ctx) { static_cast<Window*>(ctx)->idle(); },
                                  [](void* ctx, uint8_t mode) {
                                    auto* w = static_cast<Window*>(ctx);
                                    if (mode == 0x13) w->show();
                                    if (mode == 0x03) w->close();
                                  },
                                  &window});
  window.close();
  SDL_Quit();
  return status != 0 ? status : session.failed() ? kExitFailed : kExitOk;
}

}  // namespace flyover

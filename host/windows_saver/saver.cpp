// The screensaver meets the engine at `idle` alone, as the window does: each
// pass it paces, reads SDL's events (any of which may end it), draws the
// frame on every screen and hands the pass's bytes over; ending is an Esc
// pressed for the flight, which then ends its own way.
#include "host/windows_saver/saver.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/cli/exit_status.h"
#include "host/live/options.h"
#include "host/live/pacing.h"
#include "host/run/run_program.h"
#include "host/run/span_path_env.h"
#include "host/window/picture.h"
#include "host/windows_saver/conventions.h"
#include "host/windows_saver/win32.h"
#include "machine/machine.h"

namespace flyover {

namespace {

struct Screen {
  SDL_Window* window = nullptr;
  RendererPicture picture;
};

class Saver {
 public:
  explicit Saver(LiveSession& session) : session_(session) {}
  ~Saver() { close(); }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  bool open_fullscreen(std::string& reason);
  bool open_preview(uint64_t parent, std::string& reason);
  void idle();

 private:
  bool add_screen(SDL_Window* window, std::string& reason);
  void pump_events();
  void close();

  LiveSession& session_;
  SteadyClock clock_;
  Pacer pacer_{clock_};
  std::vector<std::unique_ptr<Screen>> screens_;
  // The preview: the dialog's window, and ours inside it.
  uint64_t parent_ = 0, child_ = 0;
  bool fullscreen_ = false;
  MouseGate mouse_;
  bool ending_ = false, esc_sent_ = false;
};

bool Saver::add_screen(SDL_Window* window, std::string& reason) {
  auto screen = std::make_unique<Screen>();
  screen->window = window;
  screens_.push_back(std::move(screen));
  if (!window) {
    reason = SDL_GetError();
    return false;
  }
  RendererPicture& picture = screens_.back()->picture;
  if (!picture.create(window, SDL_RENDERER_ACCELERATED) &&
      !picture.create(window, SDL_RENDERER_SOFTWARE)) {
    reason = std::string("no renderer: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool Saver::open_fullscreen(std::string& reason) {
  fullscreen_ = true;
  // A click on a monitor whose window does not have the focus ends the
  // screensaver as well; SDL would otherwise take it for focusing.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  const int displays = SDL_GetNumVideoDisplays();
  if (displays < 1) {
    reason = SDL_GetError();
    return false;
  }
  // A window on each monitor rather than one over all of them: a picture
  // across two monitors would have its middle in the bezels, and monitors
  // of different sizes leave parts of the union that no monitor shows.
  for (int i = 0; i < displays; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(i, &r) != 0) {
      reason = SDL_GetError();
      return false;
    }
    SDL_Window* w = SDL_CreateWindow(
        "flyover", r.x, r.y, r.w, r.h,
        SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!add_screen(w, reason)) return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  // The first screen, the primary monitor, takes the keys.
  for (auto it = screens_.rbegin(); it != screens_.rend(); ++it) SDL_RaiseWindow((*it)->window);
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  mouse_.moved_to(x, y);
  return true;
}

bool Saver::open_preview(uint64_t parent, std::string& reason) {
  parent_ = parent;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    reason = SDL_GetError();
    return false;
  }
  child_ = win32::make_child_window(parent);
  if (child_ == 0) {
    reason = "cannot make a window inside it";
    return false;
  }
  return add_screen(SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(child_))),
                    reason);
}

void Saver::close() {
  for (auto& s : screens_) {
    s->picture.destroy();
    if (s->window) SDL_DestroyWindow(s->window);
  }
  screens_.clear();
  // SDL lets go of the child before it goes, so that nothing of SDL's is
  // left on a window it no longer knows.
  if (child_) win32::destroy_window(child_);
  child_ = 0;
}

void Saver::pump_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: ending_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) ending_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        for (auto& s : screens_) s->picture.reset(e.type);
        break;
      case SDL_KEYDOWN:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEWHEEL:
        if (fullscreen_) ending_ = true;
        break;
      case SDL_MOUSEMOTION:
        if (fullscreen_) {
          // In desktop pixels, whichever monitor's window saw it.
          int x = 0, y = 0;
          SDL_GetGlobalMouseState(&x, &y);
          if (mouse_.moved_to(x, y)) ending_ = true;
        }
        break;
      default: break;
    }
  }
}

void Saver::idle() {
  pacer_.wait_for_tick();
  session_.begin_pass();
  pump_events();
  if (child_) {
    if (win32::window_exists(parent_)) {
      win32::fit_child_window(child_, parent_);
    } else {
      ending_ = true;
    }
  }
  if (!ending_) {
    for (auto& s : screens_) s->picture.present();
  }
  if (ending_ && !esc_sent_) {
    session_.press_esc();
    esc_sent_ = true;
  }
  session_.deliver(raise_keyboard_interrupt);
}

int fly(Saver& saver, LiveSession& session) {
  span_path_from_environment();
  std::string error;
  if (!session.open(WindowOptions{}, error)) {
    std::fprintf(stderr, "flyover.scr: %s\n", error.c_str());
    return kExitRefused;
  }
  const int status =
      run_program({[](void* ctx) { static_cast<Saver*>(ctx)->idle(); }, nullptr, &saver});
  return status != 0 ? status : session.failed() ? kExitFailed : kExitOk;
}

// Opens the saver's windows through `open` and flies in them; where they
// cannot be opened, says so after `failure`.
template <typename Open>
int open_and_fly(LiveSession& session, Open open, const std::string& failure) {
  // Frames go out on the flight's own 70 Hz schedule, not the monitor's.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetMainReady();
  int status = kExitFailed;
  {
    Saver saver(session);
    std::string reason;
    if (open(saver, reason)) {
      status = fly(saver, session);
    } else {
      std::fprintf(stderr, "flyover.scr: %s: %s\n", failure.c_str(), reason.c_str());
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace

int run_fullscreen(LiveSession& session) {
  return open_and_fly(
      session, [](Saver& saver, std::string& reason) { return saver.open_fullscreen(reason); },
      "cannot cover the screen");
}

int run_preview(uint64_t parent, LiveSession& session) {
  if (!win32::window_exists(parent)) {
    std::fprintf(stderr, "flyover.scr: there is no window %llu to show the preview in\n",
                 static_cast<unsigned long long>(parent));
    return kExitRefused;
  }
  return open_and_fly(
      session,
      [parent](Saver& saver, std::string& reason) { return saver.open_preview(parent, reason); },
      "cannot show the preview in window " + std::to_string(parent));
}

}  // namespace flyover

// The window's manners on a desktop that are not the picture: when the mouse
// cursor shows, and the icon.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace flyover {

// The cursor shows over the window while the mouse moves and for two seconds
// after; never in fullscreen.
class CursorTimer {
 public:
  static constexpr int64_t kShowFor = 2'000'000'000;  // ns
  void moved(int64_t now) {
    last_move_ = now;
    moved_ = true;
  }
  bool visible(int64_t now, bool fullscreen) const {
    return !fullscreen && moved_ && now - last_move_ < kShowFor;
  }

 private:
  int64_t last_move_ = 0;
  bool moved_ = false;
};

// Gives the window the icon of the frame on display (host/image/icon.h).
void set_icon_from_display(SDL_Window* window);

}  // namespace flyover

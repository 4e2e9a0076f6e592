// Which key events reach the machine. Alt+Enter and F12 belong to the window
// and never reach it, so they cannot hand the steering to the keys or appear
// in a recording. An Alt press is held back until it is known not to start
// Alt+Enter: when another key goes down it goes out first, and when it comes
// up alone it goes out as a tap (the key queue spreads it over two passes).
#pragma once
#include <SDL_scancode.h>

#include <bitset>
#include <cstdint>

#include "host/input/key_queue.h"

namespace flyover {

enum class WindowKey : uint8_t { none, fullscreen, screenshot };

class KeyRouter {
 public:
  explicit KeyRouter(KeyQueue& keys) : keys_(keys) {}

  // One key event of the window; what the window itself has to do.
  // `alt_mod`: the event says an Alt is down (it may have gone down while
  // another window had the focus).
  WindowKey key(SDL_Scancode sc, bool down, bool repeat, bool alt_mod = false);
  // The focus went: held keys are let go, an Alt held back is forgotten.
  void focus_lost();

 private:
  enum class Alt : uint8_t { up, held_back, delivered, taken };
  Alt& alt(SDL_Scancode key) { return alt_[key == SDL_SCANCODE_RALT]; }
  void let_alts_go();

  KeyQueue& keys_;
  Alt alt_[2] = {Alt::up, Alt::up};       // left, right
  std::bitset<SDL_NUM_SCANCODES> taken_;  // down and taken by the window
};

}  // namespace flyover

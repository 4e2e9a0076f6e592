/*
 * Merges the open controllers into one set of held controls, and turns changes in such a set into
 * key queue events. Device events keep the list of handles current, and a snapshot ORs the
 * controls over that list. The key side compares each snapshot with the one before, so only a
 * difference presses or releases a key. A controller unplugged while held drops out of the next
 * snapshot, and its controls read as let go unless another holds them.
 */
#include "host/window/controller.h"

#include <algorithm>

#include "host/window/keymap.h"

namespace flyover {
namespace {

// Indexed by PadControl, so the order must follow the enum: kPadZ is 4 and picks SDL_SCANCODE_Z.
constexpr SDL_Scancode kKeyOf[kPadControls] = {SDL_SCANCODE_UP,   SDL_SCANCODE_DOWN,
                                               SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
                                               SDL_SCANCODE_Z,    SDL_SCANCODE_ESCAPE};
// Past half-way the stick counts as pushed.
constexpr Sint16 kStick = 16384;

// Key queue identities apart from every keyboard key's.
int queue_key(size_t control) { return SDL_NUM_SCANCODES + static_cast<int>(control); }

}  // namespace

void PadKeys::update(const PadState& state) {
  // Repeats first, so that a control pressed on this pass starts its delay
  // from here.
  typematic_.pass([&](int c) {
    const SDL_Scancode key = kKeyOf[c];
    keys_.press(queue_key(static_cast<size_t>(c)), repeat_bytes(key), release_bytes(key));
  });
  for (size_t c = 0; c < kPadControls; ++c) {
    // A control still held sends no second press here; its repeats come from typematic_ alone.
    if (state[c] == held_[c]) continue;
    held_[c] = state[c];
    const SDL_Scancode key = kKeyOf[c];
    if (state[c]) {
      keys_.press(queue_key(c), press_bytes(key), release_bytes(key));
      typematic_.hold(static_cast<int>(c));
    } else {
      keys_.release(queue_key(c));
      typematic_.let_go(static_cast<int>(c));
    }
  }
}

void Controllers::close_all() {
  for (SDL_GameController* c : open_) SDL_GameControllerClose(c);
  open_.clear();
}

void Controllers::event(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
    if (c && std::find(open_.begin(), open_.end(), c) == open_.end()) {
      open_.push_back(c);
    } else if (c) {
      SDL_GameControllerClose(c);  // already open: SDL counted a second reference
    }
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    // Removal carries an instance id, where the added event carries a device index. A controller
    // not open gives null, which open_ never holds.
    SDL_GameController* c = SDL_GameControllerFromInstanceID(e.cdevice.which);
    auto it = std::find(open_.begin(), open_.end(), c);
    if (it != open_.end()) {
      SDL_GameControllerClose(c);
      open_.erase(it);
    }
  }
}

PadState Controllers::state() const {
  PadState s{};
  for (SDL_GameController* c : open_) {
    auto button = [c](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(c, b) != 0;
    };
    const Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    // SDL's y axis grows downwards, so up is negative. A diagonal holds two controls: x = 20000, y
    // = -20000 gives right and up.
    s[kPadUp] = s[kPadUp] || button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y <= -kStick;
    s[kPadDown] = s[kPadDown] || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y >= kStick;
    s[kPadLeft] = s[kPadLeft] || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x <= -kStick;
    s[kPadRight] = s[kPadRight] || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x >= kStick;
    s[kPadZ] = s[kPadZ] || button(SDL_CONTROLLER_BUTTON_A);
    s[kPadEsc] =
        s[kPadEsc] || button(SDL_CONTROLLER_BUTTON_START) || button(SDL_CONTROLLER_BUTTON_BACK);
  }
  return s;
}

}  // namespace flyover

/*
 * Sorts window key events into those queued for the machine and those the window takes. `taken_`
 * remembers keys whose repeats and release must be swallowed too, and `alt_` follows each Alt from
 * held back to delivered or taken.
 */
#include "host/window/key_router.h"

#include "host/window/keymap.h"

namespace flyover {
namespace {

bool is_alt(SDL_Scancode key) { return key == SDL_SCANCODE_LALT || key == SDL_SCANCODE_RALT; }
bool is_enter(SDL_Scancode key) {
  return key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
}

}  // namespace

void KeyRouter::let_alts_go() {
  for (SDL_Scancode key : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}) {
    if (alt(key) != Alt::held_back) continue;
    keys_.press(key, press_bytes(key), release_bytes(key));
    alt(key) = Alt::delivered;
  }
}

WindowKey KeyRouter::key(SDL_Scancode key, bool down, bool repeat, bool alt_mod) {
  if (key < 0 || key >= SDL_NUM_SCANCODES) return WindowKey::none;
  if (!down) {
    // The machine never saw this key's press, so it must not see its release.
    if (taken_[key]) {
      taken_[key] = false;
      return WindowKey::none;
    }
    if (is_alt(key)) {
      const Alt was = alt(key);
      // Alt tapped alone: the press goes out now, just ahead of the release below.
      if (was == Alt::held_back) keys_.press(key, press_bytes(key), release_bytes(key));
      alt(key) = Alt::up;
      if (was == Alt::taken) return WindowKey::none;
    }
    keys_.release(key);
    return WindowKey::none;
  }
  if (taken_[key]) return WindowKey::none;  // its typematic repeats
  if (key == SDL_SCANCODE_F12) {
    taken_[key] = true;
    return repeat ? WindowKey::none : WindowKey::screenshot;
  }
  // An Enter already held when Alt goes down only repeats, so it does not toggle fullscreen.
  if (is_enter(key) && !repeat &&
      (alt_mod || alt(SDL_SCANCODE_LALT) != Alt::up || alt(SDL_SCANCODE_RALT) != Alt::up)) {
    for (Alt& a : alt_)
      if (a == Alt::held_back) a = Alt::taken;
    taken_[key] = true;
    return WindowKey::fullscreen;
  }
  if (is_alt(key)) {
    Alt& a = alt(key);
    if (a == Alt::up) {
      a = Alt::held_back;
      return WindowKey::none;
    }
    if (a != Alt::delivered) return WindowKey::none;  // repeats while held back or taken
  }
  // With left Alt held back, pressing F queues 38h first, then 21h.
  let_alts_go();
  keys_.press(key, repeat ? repeat_bytes(key) : press_bytes(key), release_bytes(key));
  return WindowKey::none;
}

void KeyRouter::focus_lost() {
  alt_[0] = alt_[1] = Alt::up;
  taken_.reset();
  keys_.release_all();
}

}  // namespace flyover

// Game controllers steer as the keyboard does: the D-pad and the left stick
// as the arrows, A as Z, Start or Back as Esc. Each control sends exactly the
// set-1 bytes of its key, with the typematic repeat of a held key, so that a
// flight flown with a controller records and replays like any other.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/input/key_queue.h"
#include "host/input/typematic.h"

namespace flyover {

enum PadControl : uint8_t { kPadUp, kPadDown, kPadLeft, kPadRight, kPadZ, kPadEsc, kPadControls };
using PadState = std::array<bool, kPadControls>;

// Turns what the controls hold, once a pass, into key events.
class PadKeys {
 public:
  explicit PadKeys(KeyQueue& keys) : keys_(keys) {}
  void update(const PadState& state);

 private:
  KeyQueue& keys_;
  PadState held_{};
  // Held controls repeat as the page's buttons do.
  Typematic typematic_;
};

// The controllers plugged in, opened and closed as they come and go.
class Controllers {
 public:
  Controllers() = default;
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;
  ~Controllers() { close_all(); }
  void close_all();

  // Takes the device events; the rest it leaves alone.
  void event(const SDL_Event& e);
  // What all of them hold together.
  PadState state() const;
  size_t count() const { return open_.size(); }

 private:
  std::vector<SDL_GameController*> open_;
};

}  // namespace flyover

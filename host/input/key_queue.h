// Key events between the host's event pump and the keyboard interrupt.
//
// The frame loop looks at the key table once per pass, and a host collects
// events between passes. If a press and its release were both delivered
// before the same pass, the loop would never see that key down: a quick tap
// of Esc or an arrow would be lost. So delivery for one pass stops at the
// release of a key whose press went out in that same pass; the release and
// everything after it (order is kept) wait for the next pass.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "host/input/key_bytes.h"

namespace flyover {

class KeyQueue {
 public:
  // `key` identifies the physical key; the bytes are what it sends. The
  // release bytes are remembered so that `release_all` can send them.
  // False when the press was dropped (see `esc_only`).
  bool press(int key, const KeyBytes& press, const KeyBytes& release);
  // A release of a key not held (its press went to another window, or
  // `release_all` already let it go) is dropped, as a keyboard never sends it.
  void release(int key);
  // Releases every held key, in the order they went down: for focus loss.
  void release_all();
  // While on, every press but Esc's is dropped (and so its release): a key
  // script is flying and the live keys may only end the run.
  void esc_only(bool on) { esc_only_ = on; }

  // Sends the bytes due before the coming pass, one call per byte.
  void deliver_pass(const std::function<void(uint8_t)>& send);

  bool empty() const { return pending_.empty(); }

 private:
  struct Event {
    int key;
    bool release;
    KeyBytes bytes;
  };
  struct Held {
    int key;
    KeyBytes release;
  };
  std::deque<Event> pending_;
  std::vector<Held> held_;  // as of the latest event queued
  bool esc_only_ = false;
};

}  // namespace flyover

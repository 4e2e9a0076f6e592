/*
 * Presses and releases share one FIFO, `pending_`, while `held_` keeps the release bytes of each
 * key still down, so a release needs only the key's number. `deliver_pass` drains the FIFO from
 * the front and leaves the rest for the next call.
 */
#include "host/input/key_queue.h"

#include <algorithm>

namespace flyover {

namespace {
constexpr KeyBytes kEscPress{0x01};
}  // namespace

bool KeyQueue::press(int key, const KeyBytes& press, const KeyBytes& release) {
  if (esc_only_ && press != kEscPress) return false;
  if (!press.empty()) pending_.push_back({key, false, press});
  if (release.empty()) return true;  // nothing to send later: Pause, keys without a code
  // A second press of a held key queues its bytes again but adds no entry, so one release ends it.
  auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  if (held == held_.end()) held_.push_back({key, release});
  return true;
}

void KeyQueue::release(int key) {
  auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; });
  if (held == held_.end()) return;
  pending_.push_back({key, true, held->release});
  held_.erase(held);
}

void KeyQueue::release_all() {
  for (const Held& h : held_) pending_.push_back({h.key, true, h.release});
  held_.clear();
}

void KeyQueue::deliver_pass(const std::function<void(uint8_t)>& send) {
  std::vector<int> pressed;  // keys whose press went out before this pass
  while (!pending_.empty()) {
    const Event& e = pending_.front();
    const bool pressed_now = std::find(pressed.begin(), pressed.end(), e.key) != pressed.end();
    // With press A, release A, press B queued, this pass sends only press A; the next sends the
    // other two.
    if (e.release && pressed_now) break;
    if (!e.release) pressed.push_back(e.key);
    for (uint8_t b : e.bytes) send(b);
    pending_.pop_front();
  }
}

}  // namespace flyover

/*
 * Counts passes for each held key and calls back when a repeat falls due.
 */
#include "host/input/typematic.h"

#include <algorithm>

namespace flyover {

void Typematic::hold(int key) {
  if (std::none_of(held_.begin(), held_.end(), [&](const Held& h) { return h.key == key; }))
    held_.push_back({key, 0});
}

void Typematic::let_go(int key) {
  std::erase_if(held_, [&](const Held& h) { return h.key == key; });
}

void Typematic::pass(const std::function<void(int key)>& repeat) {
  for (Held& h : held_) {
    ++h.passes;
    // The first repeat comes on the 35th pass after `hold`, then on the 42nd, 49th and so on.
    if (h.passes >= kDelayPasses && (h.passes - kDelayPasses) % kRepeatPasses == 0) repeat(h.key);
  }
}

}  // namespace flyover

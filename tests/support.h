// Small helpers shared by the engine tests.
#pragma once
#include <cstdint>
#include <functional>

#include "flight/flight.h"
#include "terrain/terrain.h"

namespace test {

// The program from power-on through its start-up, with no host attached.
inline void start_program() {
  flyover::fresh_start();
  flyover::set_host({});
  flyover::start_up();
}

inline void press(uint8_t code) { flyover::raise_keyboard_interrupt(code); }
inline void release(uint8_t code) { flyover::raise_keyboard_interrupt(code | 0x80); }

// The generator's state after n more draws from `state`, stepped here on its
// own so that tests do not lean on the engine's leaps.
inline uint32_t advance(uint32_t state, int n) {
  while (n-- > 0) state = state * 22695477u + 1u;
  return state;
}

// The value the next draw from `state` gives.
inline int next_value(uint32_t state) {
  return static_cast<int>((advance(state, 1) >> 16) & 0x7FFF);
}

// A generator state whose next draws satisfy `fits` (given the draws as a
// callable `next()`), found by walking the sequence from a fixed start.
inline uint32_t state_where(const std::function<bool(const std::function<int()>&)>& fits) {
  uint32_t candidate = 12345;
  for (;;) {
    uint32_t s = candidate;
    auto next = [&s]() {
      const int v = next_value(s);
      s = advance(s, 1);
      return v;
    };
    if (fits(next)) return candidate;
    candidate = candidate * 2891336453u + 7u;  // another LCG, to spread the search
  }
}

}  // namespace test

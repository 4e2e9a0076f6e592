// Small helpers shared by the engine tests.
#pragma once
#include <cstdint>
#include <functional>

#include "flight/flight.h"
#include "terrain/terrain.h"
#include "tests/reference.h"

namespace test {

// The program from power-on through its start-up, with no host attached.
inline void start_program() {
  flyover::fresh_start();
  flyover::set_host({});
  flyover::start_up();
}

inline void press(uint8_t code) { flyover::raise_keyboard_interrupt(code); }
inline void release(uint8_t code) { flyover::raise_keyboard_interrupt(code | 0x80); }

// A generator state whose next draws satisfy `fits` (given the draws as a
// callable `next()`), found by walking the sequence from a fixed start.
inline uint32_t state_where(const std::function<bool(const std::function<int()>&)>& fits) {
  uint32_t candidate = 12345;
  for (;;) {
    uint32_t s = candidate;
    auto next = [&s]() {
      s = ref::step(s);
      return ref::value(s);
    };
    if (fits(next)) return candidate;
    candidate = candidate * 2891336453u + 7u;  // another LCG, to spread the search
  }
}

}  // namespace test

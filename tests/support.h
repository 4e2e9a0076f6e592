// Small helpers shared by the engine tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "flight/flight.h"
#include "machine/machine.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/reference.h"

namespace test {

// The program from power-on through its start-up, with no host attached.
inline void start_program() {
  flyover::fresh_start();
  flyover::set_host({});
  flyover::start_up();
}

// The maps, both page stores, the screen, the column state and the
// generator, put back as they were when this goes: a test that fills them
// with fixtures leaves nothing behind for the tests after it, whatever order
// they run in.
class KeepTables {
 public:
  KeepTables()
      : h_(flyover::HMap, flyover::HMap + flyover::kMapCells),
        c_(flyover::CMap, flyover::CMap + flyover::kMapCells),
        v_(flyover::Video, flyover::Video + flyover::kStoreBytes),
        b_(flyover::back, flyover::back + flyover::kStoreBytes),
        screen_(flyover::display_memory, flyover::display_memory + flyover::kScreenBytes),
        ly_(flyover::lasty, flyover::lasty + flyover::kColumns),
        lc_(flyover::lastc, flyover::lastc + flyover::kColumns),
        rand_(flyover::rand_state) {}
  ~KeepTables() {
    std::memcpy(flyover::HMap, h_.data(), h_.size());
    std::memcpy(flyover::CMap, c_.data(), c_.size());
    std::memcpy(flyover::Video, v_.data(), v_.size());
    std::memcpy(flyover::back, b_.data(), b_.size());
    std::memcpy(flyover::display_memory, screen_.data(), screen_.size());
    std::memcpy(flyover::lasty, ly_.data(), ly_.size() * sizeof(int32_t));
    std::memcpy(flyover::lastc, lc_.data(), lc_.size() * sizeof(int32_t));
    flyover::rand_state = rand_;
  }
  KeepTables(const KeepTables&) = delete;
  KeepTables& operator=(const KeepTables&) = delete;

 private:
  std::vector<uint8_t> h_, c_, v_, b_, screen_;
  std::vector<int32_t> ly_, lc_;
  uint32_t rand_;
};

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

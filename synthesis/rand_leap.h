// n steps of a linear congruential generator as one: state * mul + add
// (mod 2^32). The synthesis leaps to let draws that follow each other be
// computed side by side; the states, and so the values, are those of single
// steps.
#pragma once
#include <cstdint>

namespace flyover {

struct RandLeap {
  uint32_t mul, add;
  constexpr uint32_t operator()(uint32_t state) const { return state * mul + add; }
};

// The leap of n steps of state * mul + add.
constexpr RandLeap leap_of(uint32_t mul, uint32_t add, int n) {
  RandLeap l{1, 0};
  for (int k = 0; k < n; ++k) l = {l.mul * mul, l.add * mul + add};
  return l;
}

}  // namespace flyover

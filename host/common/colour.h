// A colour-table level (six bits) as an 8-bit intensity: the nearest of the
// 256 steps, so 0 stays 0 and 63 becomes 255. Every host that shows or saves
// the picture converts with this one rule.
#pragma once
#include <cstdint>

namespace flyover {

constexpr uint8_t level_to_8bit(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

}  // namespace flyover

// A colour-table level (six bits) as an 8-bit intensity: the nearest of the
// 256 steps, so 0 stays 0 and 63 becomes 255. Every host that shows or saves
// the picture converts with this one rule, through display_colours.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace flyover {

constexpr uint8_t level_to_8bit(uint8_t v) {
  return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

// The 256 entries of a colour table (R, G, B levels each) as 0x00RRGGBB.
inline std::array<uint32_t, 256> display_colours(const uint8_t* table) {
  std::array<uint32_t, 256> rgb;
  for (std::size_t i = 0; i < 256; ++i) {
    const uint8_t* c = table + i * 3;
    rgb[i] = uint32_t{level_to_8bit(c[0])} << 16 | uint32_t{level_to_8bit(c[1])} << 8 |
             level_to_8bit(c[2]);
  }
  return rgb;
}

constexpr uint8_t red_of(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 16); }
constexpr uint8_t green_of(uint32_t rgb) { return static_cast<uint8_t>(rgb >> 8); }
constexpr uint8_t blue_of(uint32_t rgb) { return static_cast<uint8_t>(rgb); }

}  // namespace flyover

// The bytes one key event puts on the keyboard line, in order: at most six
// (the Pause key's sequence is the longest).
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>

namespace flyover {

struct KeyBytes {
  uint8_t size = 0;
  std::array<uint8_t, 6> data{};

  constexpr KeyBytes() = default;
  constexpr KeyBytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) data[size++] = b;
  }
  constexpr bool empty() const { return size == 0; }
  constexpr const uint8_t* begin() const { return data.data(); }
  constexpr const uint8_t* end() const { return data.data() + size; }
  constexpr bool operator==(const KeyBytes&) const = default;
};

}  // namespace flyover

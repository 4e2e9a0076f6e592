#include "host/common/icon.h"

#include <cstddef>

#include "flight/flight.h"
#include "host/common/colour.h"
#include "machine/machine.h"

namespace flyover {

std::vector<uint32_t> icon_from_display(int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size));
  // The middle square of the picture as shown (its pixels 5:6), so the icon
  // has the picture's proportions: 200 rows by 200 * 6/5 columns.
  constexpr int kSpanH = kScreenH, kSpanW = kScreenH * 6 / 5;
  constexpr int kLeft = (kScreenW - kSpanW) / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int sx = kLeft + (x * kSpanW + kSpanW / 2) / size;
      const int sy = (y * kSpanH + kSpanH / 2) / size;
      const uint8_t* c = &colour_table[display_memory[sy * kScreenW + sx] * 3];
      out[static_cast<size_t>(y * size + x)] =
          0xFF000000u | uint32_t{level_to_8bit(c[0])} << 16 | uint32_t{level_to_8bit(c[1])} << 8 |
          uint32_t{level_to_8bit(c[2])};
    }
  }
  return out;
}

void draw_icon_frame() {
  fresh_start();
  set_host({});
  start_up();
  frame_pass();
}

}  // namespace flyover

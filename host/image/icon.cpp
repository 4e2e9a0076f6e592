#include "host/image/icon.h"

#include <cstddef>

#include "flight/flight.h"
#include "host/image/colour.h"
#include "host/run/run_program.h"
#include "machine/machine.h"

namespace flyover {

std::vector<uint32_t> icon_from_display(int size) {
  std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size));
  // The middle square of the picture as shown (its pixels 5:6), so the icon
  // has the picture's proportions: 200 rows by 200 * 6/5 columns.
  constexpr int kSpanH = kScreenH, kSpanW = kScreenH * 6 / 5;
  constexpr int kLeft = (kScreenW - kSpanW) / 2;
  const auto rgb = display_colours(colour_table);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int sx = kLeft + (x * kSpanW + kSpanW / 2) / size;
      const int sy = (y * kSpanH + kSpanH / 2) / size;
      out[static_cast<size_t>(y * size + x)] =
          0xFF000000u | rgb[display_memory[sy * kScreenW + sx]];
    }
  }
  return out;
}

void draw_icon_frame() {
  const HostedRun run({});
  start_up();
  frame_pass();
}

}  // namespace flyover

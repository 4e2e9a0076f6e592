/*
 * Takes in a frame's pixels and colour table, turns the table into 8-bit RGB triples, and widens
 * single rows of pixel indices by a whole factor.
 */
#include "host/image/frame_image.h"

#include <cstring>

namespace flyover {

FrameCopy::FrameCopy(const FrameView& frame)
    : pixels(frame.pixels,
             frame.pixels + static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)),
      colour_table(frame.colour_table, frame.colour_table + 768),
      width(frame.width),
      height(frame.height) {}

std::vector<uint8_t> palette_8bit(const uint8_t* colour_table) {
  std::vector<uint8_t> rgb(768);
  const auto colours = display_colours(colour_table);
  for (size_t i = 0; i < 256; ++i) {
    rgb[i * 3] = red_of(colours[i]);
    rgb[i * 3 + 1] = green_of(colours[i]);
    rgb[i * 3 + 2] = blue_of(colours[i]);
  }
  return rgb;
}

// Fills one output row, so `out` needs width times scale bytes and the caller repeats rows for
// height. At scale 3, pixels 5 9 become 5 5 5 9 9 9.
void scale_row(const FrameView& frame, int y, int scale, uint8_t* out) {
  const uint8_t* row = frame.pixels + static_cast<size_t>(y) * frame.width;
  if (scale == 1) {
    std::memcpy(out, row, frame.width);
    return;
  }
  for (int x = 0; x < frame.width; ++x)
    for (int i = 0; i < scale; ++i) *out++ = row[x];
}

}  // namespace flyover

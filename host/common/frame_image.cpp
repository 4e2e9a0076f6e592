/*
 * Copies a frame into storage of its own, and turns its six-bit colours and its rows of indices
 * into what image writers take.
 */
#include "host/common/frame_image.h"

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
  for (int i = 0; i < 768; ++i) rgb[i] = level_to_8bit(colour_table[i]);
  return rgb;
}

void scale_row(const FrameView& frame, int y, int scale, uint8_t* out) {
  const uint8_t* row = frame.pixels + static_cast<size_t>(y) * frame.width;
  // Each index is written `scale` times running: at scale 3, indices 7 9 become 7 7 7 9 9 9.
  if (scale == 1) {
    std::memcpy(out, row, frame.width);
    return;
  }
  for (int x = 0; x < frame.width; ++x)
    for (int i = 0; i < scale; ++i) *out++ = row[x];
}

}  // namespace flyover

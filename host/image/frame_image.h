// A frame as the image writers take it, and how they enlarge it.
#pragma once
#include <cstdint>
#include <vector>

#include "host/image/colour.h"

namespace flyover {

// One frame: palette indices row by row, and the colour table it is shown
// with (R, G, B of 256 entries, six bits each, as the adapter holds them).
struct FrameView {
  const uint8_t* pixels;
  int width;
  int height;
  const uint8_t* colour_table;
};

// A frame's own copy, to be encoded after the display has moved on.
struct FrameCopy {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> colour_table;
  int width;
  int height;
  explicit FrameCopy(const FrameView& frame);
  FrameView view() const { return {pixels.data(), width, height, colour_table.data()}; }
};

constexpr int kMinScale = 1;
constexpr int kMaxScale = 8;

// The display's pixels are 5:6 (320 x 200 filling a 4:3 screen), so a pixel
// enlarged `scale` times becomes a block `scale` wide and scale * 6/5,
// rounded, tall: 1x1, 2x2, 3x4, 4x5, 5x6, 6x7, 7x8, 8x10.
constexpr int block_height(int scale) { return (scale * 6 + 2) / 5; }

// The 256-entry RGB palette of a colour table, eight bits a component, by
// level_to_8bit.
std::vector<uint8_t> palette_8bit(const uint8_t* colour_table);

// Row `y` of the frame repeated `scale` times across into `out`
// (width * scale bytes).
void scale_row(const FrameView& frame, int y, int scale, uint8_t* out);

}  // namespace flyover

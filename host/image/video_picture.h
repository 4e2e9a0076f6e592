// A recorded frame as a video encoder takes it. Each display pixel becomes a
// square block; the 5:6 shape of the pixels travels in the stream's sample
// aspect ratio instead, so that 4:2:0 colour, whose samples cover 2 x 2
// blocks of the picture, never straddles a pixel edge when the block is even.
// For players that ignore that ratio, a pixel may be 5 x 6 samples instead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/image/frame_image.h"

namespace flyover {

struct YCbCr {
  uint8_t y, cb, cr;
};

// BT.709 Y'CbCr in limited range (Y' 16 to 235, Cb and Cr 16 to 240) of an
// 8-bit R'G'B' colour, rounded to the nearest.
YCbCr bt709_limited(uint8_t r, uint8_t g, uint8_t b);

// The 256 colours of a colour table (6-bit levels, R, G, B each) as three
// 256-entry tables of BT.709 limited-range Y', Cb and Cr.
void ycbcr_tables(const uint8_t* colour_table, uint8_t* y, uint8_t* cb, uint8_t* cr);

struct Plane {
  uint8_t* data;
  ptrdiff_t stride;  // bytes from one row to the next
};

// The samples one display pixel becomes: a square block, or 5 x 6 where the
// video's own pixels are square.
struct Block {
  int w, h;
};

// The frame as Y', Cb and Cr planes, each pixel `block` luma samples
// (`block.h` even) and half that each way in chroma. Where `block.w` is
// odd, a chroma sample astride two pixels holds the mean of their colours.
void frame_to_yuv420(const FrameView& frame, Block block, Plane y, Plane cb, Plane cr);

// The frame as B, G, R, 0 bytes, each pixel `block` samples.
void frame_to_bgr0(const FrameView& frame, Block block, Plane out);

}  // namespace flyover

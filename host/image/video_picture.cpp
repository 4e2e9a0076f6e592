#include "host/image/video_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace flyover {
namespace {

uint8_t quantise(double v, double lo, double hi) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, lo, hi)));
}

// Row `y` of the frame through `lut` (one `Sample` per palette index), each
// pixel repeated `n` times, written to `rows` rows from `out`.
template <typename Sample>
void put_row(const FrameView& frame, int y, const Sample* lut, int n, int rows, Plane out,
             int out_row) {
  const uint8_t* src = frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
  auto* first = reinterpret_cast<Sample*>(out.data + out.stride * out_row);
  Sample* d = first;
  for (int x = 0; x < frame.width; ++x) {
    const Sample s = lut[src[x]];
    for (int i = 0; i < n; ++i) *d++ = s;
  }
  const size_t bytes = static_cast<size_t>(frame.width) * static_cast<size_t>(n) * sizeof(Sample);
  for (int r = 1; r < rows; ++r) std::memcpy(out.data + out.stride * (out_row + r), first, bytes);
}

// As put_row for 4:2:0 chroma where a pixel is an odd `n` luma samples
// wide: a chroma sample covers luma columns 2c and 2c + 1, which lie in two
// pixels at every other pixel edge (5|6, 15|16, ... for n = 5); that sample
// is the two colours' mean, as any picture of this size must mix them.
void put_mixed_row(const FrameView& frame, int y, const uint8_t* lut, int n, int rows, Plane out,
                   int out_row) {
  const uint8_t* src = frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
  uint8_t* first = out.data + out.stride * out_row;
  const int width = frame.width * n / 2;
  for (int c = 0; c < width; ++c) {
    const uint8_t a = lut[src[2 * c / n]], b = lut[src[(2 * c + 1) / n]];
    first[c] = static_cast<uint8_t>((a + b + 1) / 2);
  }
  for (int r = 1; r < rows; ++r)
    std::memcpy(out.data + out.stride * (out_row + r), first, static_cast<size_t>(width));
}

}  // namespace

YCbCr bt709_limited(uint8_t r, uint8_t g, uint8_t b) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
  const double y = kr * rf + kg * gf + kb * bf;
  const double cb = (bf - y) / (2.0 * (1.0 - kb));
  const double cr = (rf - y) / (2.0 * (1.0 - kr));
  return {quantise(16.0 + 219.0 * y, 16, 235), quantise(128.0 + 224.0 * cb, 16, 240),
          quantise(128.0 + 224.0 * cr, 16, 240)};
}

void ycbcr_tables(const uint8_t* colour_table, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const auto rgb = display_colours(colour_table);
  for (size_t i = 0; i < 256; ++i) {
    const YCbCr v = bt709_limited(red_of(rgb[i]), green_of(rgb[i]), blue_of(rgb[i]));
    y[i] = v.y;
    cb[i] = v.cb;
    cr[i] = v.cr;
  }
}

void frame_to_yuv420(const FrameView& frame, Block block, Plane y, Plane cb, Plane cr) {
  uint8_t lut_y[256], lut_cb[256], lut_cr[256];
  ycbcr_tables(frame.colour_table, lut_y, lut_cb, lut_cr);
  const int half_w = block.w / 2, half_h = block.h / 2;
  for (int row = 0; row < frame.height; ++row) {
    put_row(frame, row, lut_y, block.w, block.h, y, row * block.h);
    if (block.w % 2 == 0) {
      put_row(frame, row, lut_cb, half_w, half_h, cb, row * half_h);
      put_row(frame, row, lut_cr, half_w, half_h, cr, row * half_h);
    } else {
      put_mixed_row(frame, row, lut_cb, block.w, half_h, cb, row * half_h);
      put_mixed_row(frame, row, lut_cr, block.w, half_h, cr, row * half_h);
    }
  }
}

void frame_to_bgr0(const FrameView& frame, Block block, Plane out) {
  uint32_t lut[256];
  const auto rgb = display_colours(frame.colour_table);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t bytes[4] = {blue_of(rgb[i]), green_of(rgb[i]), red_of(rgb[i]), 0};
    std::memcpy(&lut[i], bytes, 4);
  }
  for (int row = 0; row < frame.height; ++row)
    put_row(frame, row, lut, block.w, block.h, out, row * block.h);
}

}  // namespace flyover

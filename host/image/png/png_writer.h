// Frames as PNG files: 8-bit palette images with the exact colour table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/image/frame_image.h"

namespace flyover {

// The pHYs pixel density (pixels per unit across and down) that makes a
// viewer show each display pixel 5:6 once it has been enlarged `scale` times
// into a block_height(scale)-tall block: 6:5 at scale 1, 1:1 at scale 5 where
// the blocks themselves are 5:6, the small remainder elsewhere.
struct PixelDensity {
  uint32_t x, y;
};
PixelDensity png_density(int scale);

// Writes `frame` to `path`, each pixel as a scale x block_height(scale)
// block. The file appears only when complete. On failure returns false and
// sets `error` (naming neither the path nor the option; callers do that).
bool write_png(const std::string& path, const FrameView& frame, int scale, std::string& error);

// The bytes of that file.
bool encode_png(const FrameView& frame, int scale, std::vector<uint8_t>& bytes, std::string& error);

// Writes bytes encode_png made to `path`, as write_png does.
bool write_png_bytes(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string& error);

}  // namespace flyover

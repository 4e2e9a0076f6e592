#include <cstring>

#include "sky/sky.h"
#include "terrain/terrain.h"

namespace flyover {

uint8_t Video[kStoreBytes];
uint8_t back[kStoreBytes];

namespace {

constexpr int kRows = 200;
constexpr int kRowBytes = 320;

// In-place four-neighbour average over the first `width` columns of every
// row, wrapping at `width` and at 200 rows. Sums reach 1020 and are kept whole.
void blur(int width) {
  for (int j = 0; j < kRows; ++j) {
    const int row = j * kRowBytes;
    const int below = ((j + 1) % kRows) * kRowBytes;
    const int above = ((j + kRows - 1) % kRows) * kRowBytes;
    for (int i = 0; i < width; ++i) {
      const int sum = back[row + (i + 1) % width] + back[row + (i + width - 1) % width] +
                      back[below + i] + back[above + i];
      back[row + i] = static_cast<uint8_t>(sum >> 2);
    }
  }
}

}  // namespace

void calc_back() {
  // Dots: the stream runs on across row boundaries instead of restarting at
  // each row, so rows drift right; the value bound follows the loop's row.
  uint16_t off = 0;
  for (int iy = 0; iy < kRows; ++iy) {
    int ix = 0;
    while (ix < kRowBytes) {
      back[off] = static_cast<uint8_t>(rand() % (255 - iy));
      const int b = rand() % 5 + 1;
      ix += b;
      off = static_cast<uint16_t>(off + b);
    }
    off = static_cast<uint16_t>(off + 1);
  }

  for (int p = 0; p < 5; ++p) blur(160);

  // Stretch the top-left 20 x 100 block 16 times across and twice down,
  // through the frame page as scratch.
  for (int iy = 0; iy < kRows; ++iy)
    for (int ix = 0; ix < kRowBytes; ++ix)
      Video[iy * kRowBytes + ix] = back[(iy / 2) * kRowBytes + ix / 16];

  // Noise: one draw per pixel, difference taken before the doubling.
  for (int o = 0; o < kPageBytes; ++o) {
    const int r = rand();
    back[o] = static_cast<uint8_t>(Clamp(2 * (Video[o] - r % 32)));
  }

  for (int p = 0; p < 8; ++p) blur(kRowBytes);

  for (int o = 0; o < kPageBytes; ++o) back[o] = static_cast<uint8_t>(Clamp(back[o] + 192));
}

void sky_reset() {
  std::memset(Video, 0, sizeof Video);
  std::memset(back, 0, sizeof back);
}

}  // namespace flyover

#include "render/render.h"
#include "sky/sky.h"

namespace flyover {

int32_t lasty[kColumns];
int32_t lastc[kColumns];

void draw_column(int16_t y, int16_t i, int32_t c) {
  int16_t aa = static_cast<int16_t>(lasty[i]);
  if (y < aa) {
    if (lastc[i] == -1) lastc[i] = c;
    // Row count taken before the clip, in 16 bits; the quotient truncates,
    // the shift floors, and the step is narrowed to 16 bits.
    const int32_t rows = static_cast<int16_t>(aa - y);
    int16_t sc = static_cast<int16_t>(((c - lastc[i]) / rows) >> 10);
    int16_t cc = static_cast<int16_t>(lastc[i] >> 10);
    // Rows below the page's last are skipped, the ramp still advancing.
    while (aa > 200) {
      cc = static_cast<int16_t>(cc + sc);
      --aa;
    }
    if (y < 0) y = 0;
    // An index, not a pointer: the row above the last one written is row -1
    // when the column fills to the top (or is full already), and a pointer
    // there would lie outside the page.
    int32_t v = (aa - 1) * 320 + i;
    while (y < aa) {
      Video[v] = static_cast<uint8_t>(cc >> 8);
      cc = static_cast<int16_t>(cc + sc);
      v -= 320;
      --aa;
    }
    lasty[i] = y;
  }
  lastc[i] = c;
}

}  // namespace flyover

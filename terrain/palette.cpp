#include "machine/machine.h"
#include "terrain/terrain.h"

namespace flyover {

// One index selection, then 768 bytes: the adapter advances the entry itself.
// Bytes above 63 are sent as they are; the adapter keeps their low six bits.
void set_pal() {
  outp(kDacWriteIndex, 0);
  for (int i = 0; i < 128; ++i) {
    outp(kDacData, static_cast<uint8_t>(i));
    outp(kDacData, static_cast<uint8_t>((i + 1) / 2));
    outp(kDacData, 0);
  }
  for (int i = 0; i < 64; ++i) {
    outp(kDacData, 0);
    outp(kDacData, 0);
    outp(kDacData, static_cast<uint8_t>(i));
  }
  for (int i = 0; i < 64; ++i) {
    outp(kDacData, static_cast<uint8_t>(i));
    outp(kDacData, static_cast<uint8_t>(i));
    outp(kDacData, 63);
  }
}

}  // namespace flyover

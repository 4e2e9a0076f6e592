/*
 * Formats the program's global state as single lines of text without a newline, giving memory
 * areas as CRC-32 values and flight values as numbers. trace_line chooses between the start-up
 * line and the pass line. Both read the state as it stands at the call, so a line has to be taken
 * before the next pass changes it.
 */
#include "host/common/trace.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>

#include "flight/flight.h"
#include "host/common/decimal.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace flyover {

uint32_t crc32_of(const uint8_t* data, size_t size) {
  // The inner call, with a null buffer, yields zlib's start value. The size is narrowed to uInt
  // and must fit in one.
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

std::string world_line() {
  // The line is 73 characters long, as each checksum takes exactly eight digits.
  char buf[160];
  std::snprintf(buf, sizeof buf, "world hmap=%08" PRIx32 " cmap=%08" PRIx32 " back=%08" PRIx32
                                 " pal=%08" PRIx32 " rng=%08" PRIx32,
                crc32_of(HMap, sizeof HMap), crc32_of(CMap, sizeof CMap),
                crc32_of(back, kPageBytes), crc32_of(colour_table, sizeof colour_table),
                rand_state);
  return buf;
}

std::string pass_line(uint64_t pass) {
  const FlightState& f = flight;
  const double values[] = {static_cast<double>(f.x), static_cast<double>(f.y),
                           static_cast<double>(f.a), static_cast<double>(f.as),
                           static_cast<double>(f.s)};
  char text[5][32];
  for (int i = 0; i < 5; ++i) format_g9(values[i], text[i]);
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "pass=%" PRIu64 " crc=%08" PRIx32
                " x=%s y=%s a=%s as=%s s=%s fd=%d bk=%d lt=%d rt=%d run=%d"
                " turn=%d autom=%" PRId32 " rng=%08" PRIx32,
                pass, crc32_of(display_memory, sizeof display_memory), text[0], text[1], text[2],
                text[3], text[4], f.moving_fd, f.moving_bk, f.turning_lt, f.turning_rt, f.running,
                f.turn_angle, f.autom, rand_state);
  return buf;
}

std::string trace_line(uint64_t pass) { return pass == 0 ? world_line() : pass_line(pass); }

}  // namespace flyover

/*
 * Formats trace lines from the global machine and flight state as it stands at the call, so a line
 * must be made before the next pass changes that state. The small writers append at a pointer and
 * return the new end, which the pass line hands from field to field; the world line goes through
 * snprintf.
 */
#include "host/run/trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "flight/flight.h"
#include "host/crc32/crc32.h"
#include "host/run/decimal.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace flyover {

namespace {

// Checks no bounds and writes no NUL: the caller's buffer must have room.
char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// printf's %08x.
char* put_hex8(char* p, uint32_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, v >>= 4) p[i] = kHex[v & 15];
  return p + 8;
}

char* put_unsigned(char* p, uint64_t v) {
  // 2^64 - 1 has 20 digits. They come lowest first, 407 as 7, 0, 4, and are copied out backwards.
  char digits[20];
  int n = 0;
  // Tested at the end, so that 0 still gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

// printf's %d, INT32_MIN included.
char* put_signed(char* p, int32_t v) {
  if (v >= 0) return put_unsigned(p, static_cast<uint32_t>(v));
  *p++ = '-';
  // Negated as unsigned, since -INT32_MIN overflows an int32_t; here it gives 2147483648.
  return put_unsigned(p, 0u - static_cast<uint32_t>(v));
}

}  // namespace

std::string world_line() {
  // The line takes 73 characters and a NUL, each value being eight digits wide.
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "world hmap=%08" PRIx32 " cmap=%08" PRIx32 " back=%08" PRIx32 " pal=%08" PRIx32
                " rng=%08" PRIx32,
                flyover_crc32(0, HMap, sizeof HMap), flyover_crc32(0, CMap, sizeof CMap),
                flyover_crc32(0, back, kPageBytes),
                flyover_crc32(0, colour_table, sizeof colour_table), rand_state);
  return buf;
}

std::string pass_line(uint64_t pass) {
  return pass_line(pass, flyover_crc32(0, display_memory, sizeof display_memory));
}

// Written out by hand: snprintf took about 0.5 us for the line bar its CRC,
// as long as half the CRC itself; this takes 0.2, most of it the numbers.
std::string pass_line(uint64_t pass, uint32_t display_crc) {
  const FlightState& f = flight;
  // A field added below must still fit: a count alone can take 11 characters.
  char buf[320];
  char* p = put(buf, "pass=");
  p = put_unsigned(p, pass);
  p = put_hex8(put(p, " crc="), display_crc);
  const std::pair<std::string_view, float> numbers[] = {
      {" x=", f.x}, {" y=", f.y}, {" a=", f.a}, {" as=", f.as}, {" s=", f.s}};
  for (const auto& [name, v] : numbers) {
    p = put(p, name);
    p += format_g9(static_cast<double>(v), p);
  }
  const std::pair<std::string_view, int32_t> counts[] = {
      {" fd=", f.moving_fd},  {" bk=", f.moving_bk}, {" lt=", f.turning_lt},
      {" rt=", f.turning_rt}, {" run=", f.running},  {" turn=", f.turn_angle},
      {" autom=", f.autom}};
  for (const auto& [name, v] : counts) p = put_signed(put(p, name), v);
  p = put_hex8(put(p, " rng="), rand_state);
  // The length comes from p, as the buffer has no terminator.
  return std::string(buf, p);
}

std::string trace_line(uint64_t pass) { return pass == 0 ? world_line() : pass_line(pass); }

}  // namespace flyover

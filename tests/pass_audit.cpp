#include "tests/pass_audit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "flight/flight.h"
#include "machine/machine.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "tests/reference.h"

namespace flyover::audit {

namespace {

constexpr uint8_t kPoison = 0x80;  // between the terrain and the sky colours

template <typename... T>
std::string say(const char* format, T... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

bool same(const uint8_t* a, const std::vector<uint8_t>& b) {
  return std::memcmp(a, b.data(), b.size()) == 0;
}

}  // namespace

void StartState::capture() {
  fresh_start();
  start_up();
  hmap.assign(HMap, HMap + kMapCells);
  cmap.assign(CMap, CMap + kMapCells);
  back.assign(flyover::back, flyover::back + kStoreBytes);
  video.assign(Video, Video + kStoreBytes);
  colour_table.assign(flyover::colour_table, flyover::colour_table + 768);
  display.assign(display_memory, display_memory + kScreenBytes);
  rand_state = flyover::rand_state;
  flight = flyover::flight;
}

void StartState::restore() const {
  // What start-up does besides synthesis, then its results put back.
  fresh_start();
  set_video_mode(0x13);
  keyhook(1);
  std::memcpy(HMap, hmap.data(), hmap.size());
  std::memcpy(CMap, cmap.data(), cmap.size());
  std::memcpy(flyover::back, back.data(), back.size());
  std::memcpy(Video, video.data(), video.size());
  std::memcpy(flyover::colour_table, colour_table.data(), colour_table.size());
  std::memcpy(display_memory, display.data(), display.size());
  flyover::rand_state = rand_state;
  flyover::flight = flight;
}

void PassAudit::before() {
  std::memset(Video, kPoison, kPageBytes);
  std::memset(display_memory, kPoison, kScreenBytes);
}

std::string PassAudit::after(float heading) const {
  for (int k = 0; k < 128; ++k)
    if (key[k] > 1) return say("key[%02X] = %d", k, key[k]);
  for (int c = 0; c < kColumns; ++c)
    if (lasty[c] < 0 || lasty[c] > 200) return say("lasty[%d] = %d", c, lasty[c]);

  // Written only inside their pages; the tables made at start-up unchanged.
  if (std::memcmp(Video + kPageBytes, start_.video.data() + kPageBytes, kStoreBytes - kPageBytes))
    return "Video written past its page";
  if (!same(flyover::back, start_.back)) return "backdrop changed";
  if (!same(HMap, start_.hmap)) return "height map changed";
  if (!same(CMap, start_.cmap)) return "shade map changed";
  if (!same(flyover::colour_table, start_.colour_table)) return "colour table changed";
  if (std::memcmp(display_memory, Video, kScreenBytes))
    return "display memory differs from the page";

  // Every pixel written: above the column's top the scrolled backdrop, from
  // the top down to the bottom row a terrain colour.
  const int s = ref::scroll_units(heading);
  for (int r = 0; r < 200; ++r) {
    const uint8_t* row = Video + r * 320;
    uint8_t sky[320];  // the backdrop row as the scroll shows it
    std::memcpy(sky, flyover::back + r * 320 + 2 * s, 320 - 2 * s);
    std::memcpy(sky + 320 - 2 * s, flyover::back + r * 320, 2 * s);
    // Branch-free so that the check costs less than the frame it checks.
    unsigned bad = 0;
    for (int c = 0; c < kColumns; ++c) bad |= r < lasty[c] ? row[c] ^ sky[c] : row[c] & 0xC0;
    if (bad == 0) continue;
    for (int c = 0; c < kColumns; ++c) {
      if (r < lasty[c] && row[c] != sky[c])
        return say("sky pixel (%d, %d) = %d, the backdrop scrolled by %d gives %d", r, c, row[c], s,
                   sky[c]);
      if (r >= lasty[c] && row[c] > 63)
        return say("terrain pixel (%d, %d) = %d, not a terrain colour (column top %d)", r, c,
                   row[c], lasty[c]);
    }
  }

  const FlightState& f = flight;
  // A pass reloads the countdown to 128 and counts it down at once.
  if (f.autom < 0 || f.autom > 127) return say("autom = %d", f.autom);
  if (f.moving_fd < 0 || f.moving_fd > 3) return say("moving_fd = %d", f.moving_fd);
  for (int16_t v : {f.moving_bk, f.turning_lt, f.turning_rt, f.running})
    if (v != 0 && v != 1) return say("a steering command = %d", v);
  if (f.turn_angle < -256 || f.turn_angle > 255) return say("turn_angle = %d", f.turn_angle);
  // The rate is stepped only while inside its bound, so it can pass the bound
  // by one step at most; it never becomes NaN.
  if (!(std::fabs(f.as) < std::numbers::pi / 32 + 0.02))
    return say("turn rate = %g", static_cast<double>(f.as));
  return {};
}

bool audited_pass(PassAudit& audit, std::string& fault) {
  if (key[kScanEsc]) {
    shut_down();
    fault = after_shut_down();
    return false;
  }
  audit.before();
  const float heading = flight.a;
  frame_pass();
  fault = audit.after(heading);
  return true;
}

std::string after_shut_down() {
  if (video_mode() != 0x03) return "text mode not restored";
  if (keyhook_installed()) return "keyboard handler still installed";
  for (int k = 0; k < 128; ++k)
    if (key[k]) return say("key[%02X] still down after shut-down", k);
  return {};
}

}  // namespace flyover::audit

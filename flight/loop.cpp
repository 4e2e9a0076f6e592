#include <cmath>
#include <numbers>
#include <utility>

#include "flight/flight.h"
#include "render/render.h"
#include "sky/sky.h"
#include "terrain/terrain.h"

namespace flyover {

FlightState flight;

namespace {

// Constants in the precision the flight was tuned with: the turn-rate step
// and bound are double, the rest single.
constexpr float kPositionScale = 65535.0f;
constexpr double kTurnBound = std::numbers::pi / 32;  // 0.09817477042468103
constexpr double kTurnStep = 0.02;
constexpr float kTurnDecay = 1.25f;
constexpr float kSpeedDecay = 1.5f;
constexpr float kForward = 0.2f;
constexpr float kBackward = -0.2f;
constexpr float kRunFactor = 2.0f;
constexpr int32_t kCountdown = 128;

int32_t map_position(float v) { return ftol(static_cast<double>(v) * kPositionScale); }

}  // namespace

void start_up() {
  FlightState& f = flight;
  f.turn_angle = 0;
  f.moving_fd = 1;
  f.moving_bk = 0;
  f.turning_rt = 0;
  f.turning_lt = 0;
  f.running = 0;
  f.autom = 0;
  set_video_mode(0x13);
  set_pal();
  ComputeMap();
  calc_back();
  f.a = 0;
  f.as = 0;
  f.s = 4;
  f.x = 128;
  f.y = 128;
  keyhook(1);
}

void frame_pass() {
  FlightState& f = flight;

  View(map_position(f.x), map_position(f.y), f.a);

  // Move with the heading and speed the frame was drawn with.
  f.x = static_cast<float>(f.x + std::cos(static_cast<double>(f.a)) * f.s);
  f.y = static_cast<float>(f.y + std::sin(static_cast<double>(f.a)) * f.s);
  f.a = f.a + f.as;

  // Interrupts land only at machine_idle, so a plain exchange is indivisible.
  if (std::exchange(kb_hit, int16_t{0}) != 0) f.autom = kCountdown;
  if (f.autom > 0) --f.autom;

  if (f.autom == 0) {
    autopilot();
  } else {
    f.turning_rt = key[kScanRight];
    f.turning_lt = key[kScanLeft];
    f.moving_fd = key[kScanUp];
    f.moving_bk = key[kScanDown];
    f.running = key[kScanZ];
  }

  if (!f.turning_lt && !f.turning_rt && f.as != 0) f.as = f.as / kTurnDecay;
  if (f.turning_lt && f.as > -kTurnBound) f.as = static_cast<float>(f.as - kTurnStep);
  if (f.turning_rt && f.as < kTurnBound) f.as = static_cast<float>(f.as + kTurnStep);

  if (!f.moving_fd && !f.moving_bk) f.s = f.s / kSpeedDecay;
  if (f.moving_fd) f.s = kForward;
  if (f.moving_bk) f.s = kBackward;
  if (f.running) f.s = f.s * kRunFactor;
}

void shut_down() {
  keyhook(0);
  set_video_mode(0x03);
}

int main() {
  start_up();
  for (;;) {
    machine_idle();  // where keyboard interrupts arrive and hosts pace
    if (key[kScanEsc]) break;
    frame_pass();
  }
  shut_down();
  return 0;
}

void fresh_start() {
  machine_reset();
  terrain_reset();
  sky_reset();
  keyboard_reset();
  flight = FlightState{};
}

}  // namespace flyover

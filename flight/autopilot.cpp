#include "flight/flight.h"
#include "terrain/terrain.h"

namespace flyover {

void autopilot() {
  FlightState& f = flight;

  // Turn roll: forced one time in 25, and always while the camera stands still
  // with no turn running, so a stopped camera turns on the spot.
  const int r1 = rand();
  if (r1 % 25 == 0 || (f.moving_fd == 0 && f.moving_bk == 0 && f.turn_angle == 0)) {
    const int16_t n = static_cast<int16_t>(rand() % 512 - 256);
    const int16_t d = static_cast<int16_t>(rand() % 16 + 1);
    const int16_t q = static_cast<int16_t>(n / d);  // truncates toward zero
    f.turn_angle = static_cast<int16_t>(q * (rand() % 2));
  }

  if (f.turn_angle < 0) {
    ++f.turn_angle;
    f.turning_rt = 1;
    f.turning_lt = 0;
  }
  if (f.turn_angle > 0) {
    --f.turn_angle;
    f.turning_rt = 0;
    f.turning_lt = 1;
  }
  if (f.turn_angle == 0) {
    f.turning_lt = 0;
    f.turning_rt = 0;
  }

  if (rand() % 50 == 1) f.moving_fd = static_cast<int16_t>(rand() % 4);
}

}  // namespace flyover

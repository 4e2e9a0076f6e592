// Program entry, frame loop and flight model; the flight state and the key
// table that the loop steers by.
#pragma once
#include <cstdint>

#include "machine/machine.h"

namespace flyover {

// The flight state belongs to the frame loop; it is single precision on
// purpose, every update evaluated in double and rounded once when stored.
struct FlightState {
  float x, y;  // position in cells
  float a;     // heading in radians, never reduced
  float as;    // turn rate per pass
  float s;     // speed per pass
  int16_t moving_fd, moving_bk, turning_lt, turning_rt, running;
  int16_t turn_angle;  // autopilot's remaining turn, in passes
  int32_t autom;       // manual-steering countdown; 0 = autopilot
};
extern FlightState flight;

// Key-down table by scan code (bit 7 dropped), and the last keyboard byte.
extern uint8_t key[128];
extern int16_t kb_hit;

// Scan codes the loop reads.
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanZ = 0x2C;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanDown = 0x50;

void new_int9();
void keyhook(int8_t m);
bool keyhook_installed();
// Program-start state of the key table, the last byte and the hook.
void keyboard_reset();

// One autopilot step: sets the turn and forward commands from the sequence.
void autopilot();

// The program: start-up, the frame loop until Esc, shut-down. Returns the
// exit status. Hosts call it after `set_host`.
int main();

// Start-up, one pass of the frame loop and shut-down, for hosts and tests
// that step the loop themselves. A pass draws the frame at the current
// position and heading, moves, takes the steering from the keys or the
// autopilot, and updates the turn rate and the speed. `main` is `start_up`,
// then `machine_idle`, the Esc test and `frame_pass` until Esc is down,
// then `shut_down`.
void start_up();
void frame_pass();
void shut_down();

// Program-start state of everything: machine, maps, pages, generator, flight
// state, key table. Lets one process run the program more than once.
void fresh_start();

}  // namespace flyover

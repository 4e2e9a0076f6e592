// Runs of the frame loop that check, after every pass, what must hold however
// the program is driven: shared by the extreme-flight tests, the soak and the
// keyboard fuzz target.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "flight/flight.h"

namespace flyover::audit {

// The program's state right after start-up. Synthesising the world costs a
// few milliseconds; restoring this costs a few microseconds, so many runs can
// begin from it.
class StartState {
 public:
  // Runs the real start-up from a fresh start and keeps what it left.
  void capture();
  // The state `capture` saw: the handler installed, graphics mode on, the
  // tables, the generator and the flight state as start-up left them.
  void restore() const;

  std::vector<uint8_t> hmap, cmap, back, video, colour_table, display;
  uint32_t rand_state = 0;
  FlightState flight{};
};

// Checks around one frame: `before` poisons the page and the display with a
// value that no frame may hold (neither terrain 0..63 nor sky 192..255), so
// `after` sees every byte that the pass did not write.
class PassAudit {
 public:
  explicit PassAudit(const StartState& start) : start_(start) {}
  void before();
  // Empty when every invariant holds, else what broke. `heading` is the one
  // the frame was drawn with (the flight's before the pass).
  std::string after(float heading) const;

 private:
  const StartState& start_;
};

// One pass of the loop as `main` runs it, for drivers that deliver their own
// keyboard bytes first: false when Esc is down and the loop ends (the
// shut-down is done then). The audit runs around the frame.
bool audited_pass(PassAudit& audit, std::string& fault);

// After the loop has ended: text mode back, handler removed, table cleared.
std::string after_shut_down();

}  // namespace flyover::audit

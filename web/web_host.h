// The parts of the page host that need no browser, so they can be tested
// natively: the key table, the order in which key bytes reach the machine,
// the pass schedule and where the picture goes in the canvas.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/common/scan_code.h"

namespace flyover::web {

// Scan-code-set-1 bytes of a key, looked up by KeyboardEvent.code (physical
// positions, US layout). Enhanced-keyboard keys carry their E0h prefix; Pause
// sends its six bytes on press and nothing on release. Keys without a set-1
// code give empty sequences.
KeyBytes press_bytes(std::string_view code);
KeyBytes release_bytes(std::string_view code);
// Every code the table knows, in table order.
std::vector<std::string_view> known_codes();
// A number for the key, the same for its press and its release, as the key
// queue wants it; -1 for a code the table does not know.
int key_id(std::string_view code);

// The 320 x 200 mode's refresh; the loop runs one pass per refresh.
constexpr double kPassHz = 70.086;

// Pass schedule on animation-frame timestamps: passes fall due at fixed
// times origin + k / kPassHz, counted from the origin so rounding never
// accumulates. Passes not yet run carry over up to kMaxDue; beyond that the
// machine has stalled (a hidden tab, a slow frame) and the schedule restarts
// from the current frame with a single pass instead of catching up in a burst.
class Pacer {
 public:
  static constexpr int kMaxDue = 4;
  void frame(double now_ms);
  // True, and one pass fewer due, when a pass may run.
  bool take();
  void reset();
  int due() const { return due_; }
  uint64_t restarts() const { return restarts_; }

 private:
  bool started_ = false;
  double origin_ms_ = 0;
  uint64_t scheduled_ = 0;  // passes whose time has come since the origin
  int due_ = 0;
  uint64_t restarts_ = 0;
};

}  // namespace flyover::web

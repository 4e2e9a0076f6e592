// The parts of the page host that need no browser, so they can be tested
// natively: the key table and how animation frames meet the pass schedule.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/input/scan_code.h"

namespace flyover::web {

// Scan-code-set-1 bytes of a key, looked up by KeyboardEvent.code (physical
// positions, US layout). Enhanced-keyboard keys carry their E0h prefix; Pause
// sends its six bytes on press and nothing on release. Keys without a set-1
// code give empty sequences.
KeyBytes press_bytes(std::string_view code);
KeyBytes repeat_bytes(std::string_view code);
KeyBytes release_bytes(std::string_view code);
// Every code the table knows, in table order.
std::vector<std::string_view> known_codes();
// A number for the key, the same for its press and its release, as the key
// queue wants it; -1 for a code the table does not know.
int key_id(std::string_view code);

// Animation frames release the passes of the shared grid (host/run/
// pass_grid): at 30 Hz a frame owes up to three. More owed than this means
// the page has stalled (a hidden tab, a slow frame), and the grid restarts.
constexpr int64_t kMaxPassesOwed = 4;
// An animation frame's time stamp (ms) on the grid's clock (ns).
int64_t frame_time_ns(double ms);

}  // namespace flyover::web

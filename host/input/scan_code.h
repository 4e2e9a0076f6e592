// What a PC keyboard sends for one key in scan code set 1, whatever names the
// key on the host's side: the key tables of the hosts map their own key names
// to a ScanCode, and these functions give the bytes.
#pragma once
#include <cstdint>

#include "host/input/key_bytes.h"

namespace flyover {

enum class ScanKind : uint8_t {
  none,       // no set-1 code: the key sends nothing
  plain,      // code; release code | 80h
  extended,   // E0 code; release E0 code | 80h (the enhanced keyboard's extra keys)
  make_only,  // code on the way down only (the Korean Hangul and Hanja keys)
  print,      // Print Screen: E0 2A E0 37; release E0 B7 E0 AA
  pause,      // Pause: E1 1D 45 E1 9D C5 on the way down, nothing else
};

struct ScanCode {
  uint8_t code = 0;
  ScanKind kind = ScanKind::none;
};

constexpr ScanCode plain_key(uint8_t code) { return {code, ScanKind::plain}; }
constexpr ScanCode extended_key(uint8_t code) { return {code, ScanKind::extended}; }
constexpr ScanCode kPrintScreenKey{0x37, ScanKind::print};
constexpr ScanCode kPauseKey{0x45, ScanKind::pause};

// What the keyboard sends when the key goes down, when it repeats while held,
// and when it comes up. Pause and the make-only keys do not repeat.
KeyBytes press_sequence(ScanCode key);
KeyBytes repeat_sequence(ScanCode key);
KeyBytes release_sequence(ScanCode key);

}  // namespace flyover

#include <cstring>

#include "flight/flight.h"

namespace flyover {

uint8_t key[128];
int16_t kb_hit;

namespace {
interrupt_handler old_int9 = nullptr;
uint8_t hooked = 0;
uint16_t* const fp_kbd_tail = bios_word(kKbdHead);  // the system's "head" word
uint16_t* const fp_kbd_head = bios_word(kKbdTail);  // the system's "tail" word
}  // namespace

void new_int9() {
  const uint8_t b = inp(kKeyboardData);
  kb_hit = static_cast<int16_t>(static_cast<uint16_t>(b));
  key[b & 0x7F] = (b & 0x80) ? 0 : 1;
  // Empty the type-ahead queue so it never fills; the system handler may
  // then store one character for this byte.
  *fp_kbd_tail = *fp_kbd_head;
  call_interrupt(old_int9);
}

void keyhook(int8_t m) {
  std::memset(key, 0, sizeof key);
  if (!hooked && m) {
    old_int9 = get_vect(kKeyboardVector);
    set_vect(kKeyboardVector, new_int9);
    hooked = 1;
  } else if (hooked && !m) {
    set_vect(kKeyboardVector, old_int9);
    hooked = 0;
  }
}

bool keyhook_installed() { return hooked != 0; }

void keyboard_reset() {
  std::memset(key, 0, sizeof key);
  kb_hit = 0;
  old_int9 = nullptr;
  hooked = 0;
}

}  // namespace flyover

/*
 * Holds the PC's state in file-wide variables and lets the engine and a host meet through them. A
 * keyboard byte from the host is latched first and then the current vector runs, so the handler
 * can read it back through inp. In the other direction, mode switches and idle calls reach the
 * host through callbacks that may be null. machine_reset runs during static initialisation and
 * restores everything except the registered host.
 */
#include "machine/machine.h"

#include <cstring>

namespace flyover {

uint8_t display_memory[kScreenBytes];
uint8_t colour_table[768];

namespace {

uint8_t mode = 0x03;
uint8_t dac_index = 0;
uint8_t dac_component = 0;
uint8_t keyboard_latch = 0;
uint32_t acks = 0;
uint32_t dac_index_writes = 0;
uint32_t dac_data_writes = 0;
interrupt_handler vector9 = system_int9;
uint16_t bios_data[128];  // 0040:0000..0040:00FF
Host host;

// Set-1 scan codes of the main block to their unshifted US characters; the
// system handler queues (scan << 8) | character, as the BIOS does.
constexpr char kUsChars[0x3A] = {0,   27,  '1', '2', '3',  '4', '5', '6',  '7', '8', '9', '0',
                                 '-', '=', 8,   9,   'q',  'w', 'e', 'r',  't', 'y', 'u', 'i',
                                 'o', 'p', '[', ']', 13,   0,   'a', 's',  'd', 'f', 'g', 'h',
                                 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                                 'b', 'n', 'm', ',', '.',  '/', 0,   '*',  0,   ' '};

}  // namespace

void set_video_mode(uint8_t m) {
  mode = m;
  if (m == 0x13) std::memset(display_memory, 0, sizeof display_memory);
  if (host.mode_set) host.mode_set(host.ctx, m);
}

uint8_t video_mode() { return mode; }

void outp(uint16_t port, uint8_t value) {
  if (port == kDacWriteIndex) {
    ++dac_index_writes;
    dac_index = value;
    // A new index restarts at red, abandoning an entry left half written.
    dac_component = 0;
  } else if (port == kDacData) {
    ++dac_data_writes;
    // Entry 5's blue lands at 5 * 3 + 2 = 17. The component stays in 0..2 and the index in 0..255,
    // so the highest slot is 767.
    colour_table[dac_index * 3 + dac_component] = value & 0x3F;
    if (++dac_component == 3) {
      dac_component = 0;
      ++dac_index;  // wraps from 255 to 0 like the adapter's counter
    }
  }
}

uint32_t port_writes(uint16_t port) {
  return port == kDacWriteIndex ? dac_index_writes : port == kDacData ? dac_data_writes : 0;
}

uint8_t inp(uint16_t port) { return port == kKeyboardData ? keyboard_latch : 0xFF; }

interrupt_handler get_vect(uint8_t vector) { return vector == kKeyboardVector ? vector9 : nullptr; }

void set_vect(uint8_t vector, interrupt_handler handler) {
  if (vector == kKeyboardVector) vector9 = handler;
}

void call_interrupt(interrupt_handler handler) {
  if (handler) handler();
}

// The mask and shift keep any offset within the 128 words: 1Eh gives word 15, and an odd offset
// gives the word containing it.
uint16_t* bios_word(uint16_t offset) { return &bios_data[(offset & 0xFF) >> 1]; }

void system_int9() {
  uint8_t b = inp(kKeyboardData);
  // Releases have bit 7 set and so fall outside the table. Pressing A (1Eh) queues 1E61h; a key
  // with no character queues its scan code over 0.
  if (b < sizeof kUsChars) {
    uint16_t* tail = bios_word(kKbdTail);
    uint16_t next = static_cast<uint16_t>(*tail + 2);
    if (next >= kKbdBufferEnd) next = kKbdBufferStart;
    // Equal head and tail mean empty, so one of the 16 slots stays free and 15 characters fit.
    if (next != *bios_word(kKbdHead)) {  // a full queue drops the character
      *bios_word(*tail) = static_cast<uint16_t>((b << 8) | static_cast<uint8_t>(kUsChars[b]));
      *tail = next;
    }
  }
  ++acks;
}

uint32_t keyboard_acks() { return acks; }

void raise_keyboard_interrupt(uint8_t byte) {
  keyboard_latch = byte;
  call_interrupt(vector9);
}

void set_host(const Host& h) { host = h; }

void machine_idle() {
  if (host.idle) host.idle(host.ctx);
}

void machine_reset() {
  mode = 0x03;
  dac_index = dac_component = 0;
  keyboard_latch = 0;
  acks = 0;
  dac_index_writes = dac_data_writes = 0;
  vector9 = system_int9;
  // The head and tail live in this array, so they are set after it is cleared.
  std::memset(bios_data, 0, sizeof bios_data);
  *bios_word(kKbdHead) = kKbdBufferStart;
  *bios_word(kKbdTail) = kKbdBufferStart;
  std::memset(display_memory, 0, sizeof display_memory);
  std::memset(colour_table, 0, sizeof colour_table);
}

}  // namespace flyover

namespace flyover {
namespace {
// The machine is powered on before anything runs.
const bool powered_on = (machine_reset(), true);
}  // namespace
}  // namespace flyover

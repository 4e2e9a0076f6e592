// The PC as the engine sees it: video BIOS mode switch, VGA colour-table ports,
// the mode-13h frame buffer, the keyboard interrupt and the BIOS type-ahead queue.
// Hosts (window, capture, web, tests) sit behind `Host` and drive the keyboard
// by raising interrupts; the engine never calls a host directly.
#pragma once
#include <cstdint>

namespace flyover {

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr int kScreenBytes = kScreenW * kScreenH;

// Video BIOS, int 10h function 00h. 13h clears the frame buffer and opens the
// display; 03h closes it.
void set_video_mode(uint8_t mode);
uint8_t video_mode();

// Display memory at A000:0000.
extern uint8_t display_memory[kScreenBytes];

// Port I/O. 3C8h selects the colour-table write index, 3C9h takes one
// component byte; 60h is the keyboard data port.
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kKeyboardData = 0x60;
void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);
// Writes seen on a port since power-on, for checking a port protocol.
uint32_t port_writes(uint16_t port);

// The colour table as the adapter holds it: R, G, B of entries 0..255, six
// bits each.
extern uint8_t colour_table[768];

// Interrupt vectors (int 21h functions 35h and 25h) for the keyboard vector.
using interrupt_handler = void (*)();
constexpr uint8_t kKeyboardVector = 9;
interrupt_handler get_vect(uint8_t vector);
void set_vect(uint8_t vector, interrupt_handler handler);
// Calls a handler as an interrupt would; stands for "pushf; call far".
void call_interrupt(interrupt_handler handler);

// The system's own keyboard handler, which vector 9 holds at power-on: it
// stores a character in the type-ahead queue for a press and acknowledges.
void system_int9();
// Acknowledgements the system handler has given (keyboard and controller).
uint32_t keyboard_acks();

// BIOS data area words 0040:001A (queue head) and 0040:001C (queue tail), and
// the queue buffer 0040:001E..0040:003D.
uint16_t* bios_word(uint16_t offset);
constexpr uint16_t kKbdHead = 0x1A;
constexpr uint16_t kKbdTail = 0x1C;
constexpr uint16_t kKbdBufferStart = 0x1E;
constexpr uint16_t kKbdBufferEnd = 0x3E;

// The keyboard sends one byte: it is latched at port 60h and vector 9 runs.
void raise_keyboard_interrupt(uint8_t byte);

// A host: what stands in for the world outside the PC. `idle` runs at the one
// point of each frame-loop pass where the host may pace, show the display and
// deliver keyboard bytes (before the loop's Esc test). `mode_set` follows the
// video BIOS switch.
struct Host {
  void (*idle)(void* ctx) = nullptr;
  void (*mode_set)(void* ctx, uint8_t mode) = nullptr;
  void* ctx = nullptr;
};
void set_host(const Host& host);
void machine_idle();

// Power-on state: vectors, ports, queue, frame buffer and colour table.
void machine_reset();

}  // namespace flyover

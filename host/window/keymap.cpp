/*
 * Turns a physical key into the bytes a PC keyboard sends for it. A table of key and code pairs is
 * expanded at compile time into an array indexed by SDL scan code. Each public function looks its
 * key up there and hands the code to the matching sequence builder, which forms the bytes. Nothing
 * here remembers which keys are down, so the caller decides whether an event is a press, a repeat
 * or a release.
 */
#include "host/window/keymap.h"

#include <array>

namespace flyover {
namespace {

// One row of the table. SDL numbers its keys in another order than the PC codes, so each row names
// its key and the rows may stand in any order.
struct Entry {
  // Used unchecked as an array index by build(), so it must lie below SDL_NUM_SCANCODES. As the
  // array is a constant expression, a key beyond that stops the compilation and does not write
  // past the end.
  SDL_Scancode key;
  // The code byte together with its kind; the kind keeps apart keys that share a byte.
  ScanCode code;
};

// A key sent without a prefix. `c` is the code of the press only: A is listed as 0x1E, and the
// 0x9E that set 1 uses for its release has no row of its own.
constexpr Entry P(SDL_Scancode k, uint8_t c) { return {k, plain_key(c)}; }
// A key whose set-1 code follows an 0xE0 prefix. `c` leaves the prefix out, so the same byte can
// occur in a P row too: 0x1C is Enter there and the keypad's Enter here. Swapping P for X
// therefore turns one key into another.
constexpr Entry X(SDL_Scancode k, uint8_t c) { return {k, extended_key(c)}; }

// The PC/AT set-1 codes by key position, including the 102nd key, the
// Japanese and Brazilian extras, F13-F24 and the Windows, power and media
// keys. Lock states and the modifier held do not change what a key sends here
// (the keyboard's fake-shift prefixes around the grey keys are left out; the
// handler treats them as ordinary bytes anyway).
// The table keeps the keyboard's rows, a few keys a line.
// clang-format off
constexpr Entry kTable[] = {
    P(SDL_SCANCODE_ESCAPE, 0x01),
    P(SDL_SCANCODE_1, 0x02), P(SDL_SCANCODE_2, 0x03), P(SDL_SCANCODE_3, 0x04),
    P(SDL_SCANCODE_4, 0x05), P(SDL_SCANCODE_5, 0x06), P(SDL_SCANCODE_6, 0x07),
    P(SDL_SCANCODE_7, 0x08), P(SDL_SCANCODE_8, 0x09), P(SDL_SCANCODE_9, 0x0A),
    P(SDL_SCANCODE_0, 0x0B), P(SDL_SCANCODE_MINUS, 0x0C), P(SDL_SCANCODE_EQUALS, 0x0D),
    P(SDL_SCANCODE_BACKSPACE, 0x0E), P(SDL_SCANCODE_TAB, 0x0F),
    P(SDL_SCANCODE_Q, 0x10), P(SDL_SCANCODE_W, 0x11), P(SDL_SCANCODE_E, 0x12),
    P(SDL_SCANCODE_R, 0x13), P(SDL_SCANCODE_T, 0x14), P(SDL_SCANCODE_Y, 0x15),
    P(SDL_SCANCODE_U, 0x16), P(SDL_SCANCODE_I, 0x17), P(SDL_SCANCODE_O, 0x18),
    P(SDL_SCANCODE_P, 0x19), P(SDL_SCANCODE_LEFTBRACKET, 0x1A),
    P(SDL_SCANCODE_RIGHTBRACKET, 0x1B), P(SDL_SCANCODE_RETURN, 0x1C),
    P(SDL_SCANCODE_LCTRL, 0x1D),
    P(SDL_SCANCODE_A, 0x1E), P(SDL_SCANCODE_S, 0x1F), P(SDL_SCANCODE_D, 0x20),
    P(SDL_SCANCODE_F, 0x21), P(SDL_SCANCODE_G, 0x22), P(SDL_SCANCODE_H, 0x23),
    P(SDL_SCANCODE_J, 0x24), P(SDL_SCANCODE_K, 0x25), P(SDL_SCANCODE_L, 0x26),
    P(SDL_SCANCODE_SEMICOLON, 0x27), P(SDL_SCANCODE_APOSTROPHE, 0x28),
    P(SDL_SCANCODE_GRAVE, 0x29), P(SDL_SCANCODE_LSHIFT, 0x2A),
    P(SDL_SCANCODE_BACKSLASH, 0x2B),
    P(SDL_SCANCODE_NONUSHASH, 0x2B),  // the ISO key beside Enter sits where \ does
    P(SDL_SCANCODE_Z, 0x2C), P(SDL_SCANCODE_X, 0x2D), P(SDL_SCANCODE_C, 0x2E),
    P(SDL_SCANCODE_V, 0x2F), P(SDL_SCANCODE_B, 0x30), P(SDL_SCANCODE_N, 0x31),
    P(SDL_SCANCODE_M, 0x32), P(SDL_SCANCODE_COMMA, 0x33), P(SDL_SCANCODE_PERIOD, 0x34),
    P(SDL_SCANCODE_SLASH, 0x35), P(SDL_SCANCODE_RSHIFT, 0x36),
    P(SDL_SCANCODE_KP_MULTIPLY, 0x37), P(SDL_SCANCODE_LALT, 0x38),
    P(SDL_SCANCODE_SPACE, 0x39), P(SDL_SCANCODE_CAPSLOCK, 0x3A),
    P(SDL_SCANCODE_F1, 0x3B), P(SDL_SCANCODE_F2, 0x3C), P(SDL_SCANCODE_F3, 0x3D),
    P(SDL_SCANCODE_F4, 0x3E), P(SDL_SCANCODE_F5, 0x3F), P(SDL_SCANCODE_F6, 0x40),
    P(SDL_SCANCODE_F7, 0x41), P(SDL_SCANCODE_F8, 0x42), P(SDL_SCANCODE_F9, 0x43),
    P(SDL_SCANCODE_F10, 0x44), P(SDL_SCANCODE_NUMLOCKCLEAR, 0x45),
    P(SDL_SCANCODE_SCROLLLOCK, 0x46),
    P(SDL_SCANCODE_KP_7, 0x47), P(SDL_SCANCODE_KP_8, 0x48), P(SDL_SCANCODE_KP_9, 0x49),
    P(SDL_SCANCODE_KP_MINUS, 0x4A),
    P(SDL_SCANCODE_KP_4, 0x4B), P(SDL_SCANCODE_KP_5, 0x4C), P(SDL_SCANCODE_KP_6, 0x4D),
    P(SDL_SCANCODE_KP_PLUS, 0x4E),
    P(SDL_SCANCODE_KP_1, 0x4F), P(SDL_SCANCODE_KP_2, 0x50), P(SDL_SCANCODE_KP_3, 0x51),
    P(SDL_SCANCODE_KP_0, 0x52), P(SDL_SCANCODE_KP_PERIOD, 0x53),
    P(SDL_SCANCODE_SYSREQ, 0x54),  // what Print Screen sends with Alt held
    P(SDL_SCANCODE_NONUSBACKSLASH, 0x56),
    P(SDL_SCANCODE_F11, 0x57), P(SDL_SCANCODE_F12, 0x58),
    P(SDL_SCANCODE_KP_EQUALS, 0x59),
    P(SDL_SCANCODE_F13, 0x64), P(SDL_SCANCODE_F14, 0x65), P(SDL_SCANCODE_F15, 0x66),
    P(SDL_SCANCODE_F16, 0x67), P(SDL_SCANCODE_F17, 0x68), P(SDL_SCANCODE_F18, 0x69),
    P(SDL_SCANCODE_F19, 0x6A), P(SDL_SCANCODE_F20, 0x6B), P(SDL_SCANCODE_F21, 0x6C),
    P(SDL_SCANCODE_F22, 0x6D), P(SDL_SCANCODE_F23, 0x6E),
    P(SDL_SCANCODE_INTERNATIONAL2, 0x70),  // katakana/hiragana
    P(SDL_SCANCODE_INTERNATIONAL1, 0x73),  // ro
    P(SDL_SCANCODE_F24, 0x76),
    P(SDL_SCANCODE_INTERNATIONAL4, 0x79),  // henkan
    P(SDL_SCANCODE_INTERNATIONAL5, 0x7B),  // muhenkan
    P(SDL_SCANCODE_INTERNATIONAL3, 0x7D),  // yen
    P(SDL_SCANCODE_KP_COMMA, 0x7E),
    {SDL_SCANCODE_LANG2, {0xF1, ScanKind::make_only}},  // hanja
    {SDL_SCANCODE_LANG1, {0xF2, ScanKind::make_only}},  // hangul

    X(SDL_SCANCODE_AUDIOPREV, 0x10), X(SDL_SCANCODE_AUDIONEXT, 0x19),
    X(SDL_SCANCODE_KP_ENTER, 0x1C), X(SDL_SCANCODE_RCTRL, 0x1D),
    X(SDL_SCANCODE_MUTE, 0x20), X(SDL_SCANCODE_AUDIOMUTE, 0x20),
    X(SDL_SCANCODE_CALCULATOR, 0x21), X(SDL_SCANCODE_AUDIOPLAY, 0x22),
    X(SDL_SCANCODE_AUDIOSTOP, 0x24),
    X(SDL_SCANCODE_VOLUMEDOWN, 0x2E), X(SDL_SCANCODE_VOLUMEUP, 0x30),
    X(SDL_SCANCODE_AC_HOME, 0x32), X(SDL_SCANCODE_KP_DIVIDE, 0x35),
    X(SDL_SCANCODE_RALT, 0x38),
    X(SDL_SCANCODE_HOME, 0x47), X(SDL_SCANCODE_UP, 0x48), X(SDL_SCANCODE_PAGEUP, 0x49),
    X(SDL_SCANCODE_LEFT, 0x4B), X(SDL_SCANCODE_RIGHT, 0x4D),
    X(SDL_SCANCODE_END, 0x4F), X(SDL_SCANCODE_DOWN, 0x50), X(SDL_SCANCODE_PAGEDOWN, 0x51),
    X(SDL_SCANCODE_INSERT, 0x52), X(SDL_SCANCODE_DELETE, 0x53),
    X(SDL_SCANCODE_LGUI, 0x5B), X(SDL_SCANCODE_RGUI, 0x5C),
    X(SDL_SCANCODE_APPLICATION, 0x5D), X(SDL_SCANCODE_POWER, 0x5E),
    X(SDL_SCANCODE_SLEEP, 0x5F),
    X(SDL_SCANCODE_AC_SEARCH, 0x65), X(SDL_SCANCODE_AC_BOOKMARKS, 0x66),
    X(SDL_SCANCODE_AC_REFRESH, 0x67), X(SDL_SCANCODE_AC_STOP, 0x68),
    X(SDL_SCANCODE_AC_FORWARD, 0x69), X(SDL_SCANCODE_AC_BACK, 0x6A),
    X(SDL_SCANCODE_COMPUTER, 0x6B), X(SDL_SCANCODE_MAIL, 0x6C),
    X(SDL_SCANCODE_MEDIASELECT, 0x6D),

    {SDL_SCANCODE_PRINTSCREEN, kPrintScreenKey},
    {SDL_SCANCODE_PAUSE, kPauseKey},
};
// clang-format on

constexpr std::array<ScanCode, SDL_NUM_SCANCODES> build() {
  // The braces matter: a key without a row keeps the empty ScanCode{}, which stands for a key that
  // sends nothing.
  std::array<ScanCode, SDL_NUM_SCANCODES> codes{};
  // Two keys may share a code, as both mute keys do with extended 0x20. A key listed twice would
  // keep its last row, with no complaint from the compiler.
  for (const Entry& e : kTable) codes[e.key] = e.code;
  return codes;
}
// Built by the compiler, so it is ready before any code runs and a lookup costs one index.
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> kCodes = build();

ScanCode lookup(SDL_Scancode key) {
  // SDL_NUM_SCANCODES is itself one past the last index, hence the strict comparison. A number
  // outside the range gets the same empty code as a key without a row, so callers need not tell
  // the two apart.
  return key >= 0 && key < SDL_NUM_SCANCODES ? kCodes[key] : ScanCode{};
}

}  // namespace

// All three functions share one lookup by position, so a release uses the same code as its press
// even if a modifier changed in between. The keypad's Enter, for instance, is E0 1C going down and
// E0 9C coming up in set 1.
KeyBytes press_bytes(SDL_Scancode key) { return press_sequence(lookup(key)); }
KeyBytes repeat_bytes(SDL_Scancode key) { return repeat_sequence(lookup(key)); }
KeyBytes release_bytes(SDL_Scancode key) { return release_sequence(lookup(key)); }

}  // namespace flyover

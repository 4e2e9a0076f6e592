/*
 * Turns the browser's KeyboardEvent.code names into the bytes a PC keyboard sends, through one
 * constant table. Press, repeat and release each look the name up and hand its scan code to the
 * matching sequence builder, so the three agree on which keys exist. The same table numbers the
 * keys and lists their names, and nothing here remembers which keys are down.
 */
#include "host/web/web_host.h"

#include <cmath>

namespace flyover::web {

namespace {

// The names are views of string literals, which live as long as the program, so entries and the
// views copied from them stay valid.
struct KeyCode {
  std::string_view code;
  ScanCode scan;
};

// P marks a code sent as it stands, X one sent behind E0h: Numpad8 and ArrowUp share 0x48 and
// differ only in this.
constexpr KeyCode P(std::string_view c, uint8_t s) { return {c, plain_key(s)}; }
constexpr KeyCode X(std::string_view c, uint8_t s) { return {c, extended_key(s)}; }

// The table keeps the keyboard's rows, a few keys a line.
// clang-format off
constexpr KeyCode kKeys[] = {
    P("Escape", 0x01), P("Digit1", 0x02), P("Digit2", 0x03), P("Digit3", 0x04),
    P("Digit4", 0x05), P("Digit5", 0x06), P("Digit6", 0x07), P("Digit7", 0x08),
    P("Digit8", 0x09), P("Digit9", 0x0A), P("Digit0", 0x0B), P("Minus", 0x0C), P("Equal", 0x0D),
    P("Backspace", 0x0E), P("Tab", 0x0F), P("KeyQ", 0x10), P("KeyW", 0x11), P("KeyE", 0x12),
    P("KeyR", 0x13), P("KeyT", 0x14), P("KeyY", 0x15), P("KeyU", 0x16), P("KeyI", 0x17),
    P("KeyO", 0x18), P("KeyP", 0x19), P("BracketLeft", 0x1A), P("BracketRight", 0x1B),
    P("Enter", 0x1C), P("ControlLeft", 0x1D), P("KeyA", 0x1E), P("KeyS", 0x1F), P("KeyD", 0x20),
    P("KeyF", 0x21), P("KeyG", 0x22), P("KeyH", 0x23), P("KeyJ", 0x24), P("KeyK", 0x25),
    P("KeyL", 0x26), P("Semicolon", 0x27), P("Quote", 0x28), P("Backquote", 0x29),
    P("ShiftLeft", 0x2A), P("Backslash", 0x2B), P("KeyZ", 0x2C), P("KeyX", 0x2D),
    P("KeyC", 0x2E), P("KeyV", 0x2F), P("KeyB", 0x30), P("KeyN", 0x31), P("KeyM", 0x32),
    P("Comma", 0x33), P("Period", 0x34), P("Slash", 0x35), P("ShiftRight", 0x36),
    P("NumpadMultiply", 0x37), P("AltLeft", 0x38), P("Space", 0x39), P("CapsLock", 0x3A),
    P("F1", 0x3B), P("F2", 0x3C), P("F3", 0x3D), P("F4", 0x3E), P("F5", 0x3F), P("F6", 0x40),
    P("F7", 0x41), P("F8", 0x42), P("F9", 0x43), P("F10", 0x44), P("NumLock", 0x45),
    P("ScrollLock", 0x46), P("Numpad7", 0x47), P("Numpad8", 0x48), P("Numpad9", 0x49),
    P("NumpadSubtract", 0x4A), P("Numpad4", 0x4B), P("Numpad5", 0x4C), P("Numpad6", 0x4D),
    P("NumpadAdd", 0x4E), P("Numpad1", 0x4F), P("Numpad2", 0x50), P("Numpad3", 0x51),
    P("Numpad0", 0x52), P("NumpadDecimal", 0x53), P("IntlBackslash", 0x56), P("F11", 0x57),
    P("F12", 0x58), P("IntlRo", 0x73), P("IntlYen", 0x7D),
    // The enhanced keyboard's additions: the separate arrows and the block
    // above them send the keypad's codes behind E0h.
    X("NumpadEnter", 0x1C), X("ControlRight", 0x1D), X("NumpadDivide", 0x35),
    X("AltRight", 0x38), X("Home", 0x47), X("ArrowUp", 0x48), X("PageUp", 0x49),
    X("ArrowLeft", 0x4B), X("ArrowRight", 0x4D), X("End", 0x4F), X("ArrowDown", 0x50),
    X("PageDown", 0x51), X("Insert", 0x52), X("Delete", 0x53), X("MetaLeft", 0x5B),
    X("MetaRight", 0x5C), X("ContextMenu", 0x5D),
    // Print Screen alone comes behind a fake Left Shift; Pause has no break
    // code, its whole sequence goes on press.
    {"PrintScreen", kPrintScreenKey}, {"Pause", kPauseKey},
};
// clang-format on

const KeyCode* find(std::string_view code) {
  // An exact, case-sensitive match from the top; the pointer it returns is into kKeys itself,
  // which key_id relies on.
  for (const KeyCode& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace

KeyBytes press_bytes(std::string_view code) {
  const KeyCode* k = find(code);
  // An unknown name gives a value-initialised KeyBytes rather than an error, here and in the two
  // functions below.
  return k ? press_sequence(k->scan) : KeyBytes{};
}

KeyBytes repeat_bytes(std::string_view code) {
  const KeyCode* k = find(code);
  return k ? repeat_sequence(k->scan) : KeyBytes{};
}

KeyBytes release_bytes(std::string_view code) {
  const KeyCode* k = find(code);
  return k ? release_sequence(k->scan) : KeyBytes{};
}

int key_id(std::string_view code) {
  const KeyCode* k = find(code);
  // The key's place in the table: Escape is 0, Digit1 is 1, an unknown name -1. Inserting or
  // moving an entry renumbers those after it.
  return k ? static_cast<int>(k - kKeys) : -1;
}

// Names come in table order, so the one at index i is the key whose key_id is i.
std::vector<std::string_view> known_codes() {
  std::vector<std::string_view> codes;
  for (const KeyCode& k : kKeys) codes.push_back(k.code);
  return codes;
}

// Rounds to the nearest nanosecond instead of cutting off: 16.7 ms gives 16700000 even if the
// product falls just below it. The argument must be finite and its result fit in 64 bits.
int64_t frame_time_ns(double ms) { return std::llround(ms * 1e6); }

}  // namespace flyover::web

/*
 * Turns browser key codes into keyboard scan-code bytes, decides how many machine passes are owed
 * at each animation frame, and fits a 4:3 picture into a canvas. Press and release bytes come from
 * one constant table, apart from two keys with fixed sequences, and the queue keeps just the
 * events that have bytes. For timing, a frame call adds passes to a count and each successful take
 * removes one, so frame must run before take can succeed. The placement arithmetic keeps no state.
 */
#include "web/web_host.h"

#include <algorithm>
#include <cmath>

namespace flyover::web {

namespace {

struct KeyCode {
  std::string_view code;
  // Needed to tell keys apart: ArrowUp and Numpad8 share 48h and differ only in this prefix.
  bool e0;  // the enhanced keyboard sends E0h before the make and break codes
  uint8_t scan;
};

// Every scan value is below 80h, which leaves the top bit free for release_bytes to mark a break.
constexpr KeyCode kKeys[] = {
    {"Escape", false, 0x01},       {"Digit1", false, 0x02},        {"Digit2", false, 0x03},
    {"Digit3", false, 0x04},       {"Digit4", false, 0x05},        {"Digit5", false, 0x06},
    {"Digit6", false, 0x07},       {"Digit7", false, 0x08},        {"Digit8", false, 0x09},
    {"Digit9", false, 0x0A},       {"Digit0", false, 0x0B},        {"Minus", false, 0x0C},
    {"Equal", false, 0x0D},        {"Backspace", false, 0x0E},     {"Tab", false, 0x0F},
    {"KeyQ", false, 0x10},         {"KeyW", false, 0x11},          {"KeyE", false, 0x12},
    {"KeyR", false, 0x13},         {"KeyT", false, 0x14},          {"KeyY", false, 0x15},
    {"KeyU", false, 0x16},         {"KeyI", false, 0x17},          {"KeyO", false, 0x18},
    {"KeyP", false, 0x19},         {"BracketLeft", false, 0x1A},   {"BracketRight", false, 0x1B},
    {"Enter", false, 0x1C},        {"ControlLeft", false, 0x1D},   {"KeyA", false, 0x1E},
    {"KeyS", false, 0x1F},         {"KeyD", false, 0x20},          {"KeyF", false, 0x21},
    {"KeyG", false, 0x22},         {"KeyH", false, 0x23},          {"KeyJ", false, 0x24},
    {"KeyK", false, 0x25},         {"KeyL", false, 0x26},          {"Semicolon", false, 0x27},
    {"Quote", false, 0x28},        {"Backquote", false, 0x29},     {"ShiftLeft", false, 0x2A},
    {"Backslash", false, 0x2B},    {"KeyZ", false, 0x2C},          {"KeyX", false, 0x2D},
    {"KeyC", false, 0x2E},         {"KeyV", false, 0x2F},          {"KeyB", false, 0x30},
    {"KeyN", false, 0x31},         {"KeyM", false, 0x32},          {"Comma", false, 0x33},
    {"Period", false, 0x34},       {"Slash", false, 0x35},         {"ShiftRight", false, 0x36},
    {"NumpadMultiply", false, 0x37}, {"AltLeft", false, 0x38},     {"Space", false, 0x39},
    {"CapsLock", false, 0x3A},     {"F1", false, 0x3B},            {"F2", false, 0x3C},
    {"F3", false, 0x3D},           {"F4", false, 0x3E},            {"F5", false, 0x3F},
    {"F6", false, 0x40},           {"F7", false, 0x41},            {"F8", false, 0x42},
    {"F9", false, 0x43},           {"F10", false, 0x44},           {"NumLock", false, 0x45},
    {"ScrollLock", false, 0x46},   {"Numpad7", false, 0x47},       {"Numpad8", false, 0x48},
    {"Numpad9", false, 0x49},      {"NumpadSubtract", false, 0x4A}, {"Numpad4", false, 0x4B},
    {"Numpad5", false, 0x4C},      {"Numpad6", false, 0x4D},       {"NumpadAdd", false, 0x4E},
    {"Numpad1", false, 0x4F},      {"Numpad2", false, 0x50},       {"Numpad3", false, 0x51},
    {"Numpad0", false, 0x52},      {"NumpadDecimal", false, 0x53}, {"IntlBackslash", false, 0x56},
    {"F11", false, 0x57},          {"F12", false, 0x58},           {"IntlRo", false, 0x73},
    {"IntlYen", false, 0x7D},
    // The enhanced keyboard's additions: the separate arrows and the block
    // above them send the keypad's codes behind E0h.
    {"NumpadEnter", true, 0x1C},   {"ControlRight", true, 0x1D},   {"NumpadDivide", true, 0x35},
    {"AltRight", true, 0x38},      {"Home", true, 0x47},           {"ArrowUp", true, 0x48},
    {"PageUp", true, 0x49},        {"ArrowLeft", true, 0x4B},      {"ArrowRight", true, 0x4D},
    {"End", true, 0x4F},           {"ArrowDown", true, 0x50},      {"PageDown", true, 0x51},
    {"Insert", true, 0x52},        {"Delete", true, 0x53},         {"MetaLeft", true, 0x5B},
    {"MetaRight", true, 0x5C},     {"ContextMenu", true, 0x5D},
};

// Linear search for an exact, case-sensitive match. The pointer refers to the constant table, so
// it stays valid; null means the code has no entry.
const KeyCode* find(std::string_view code) {
  for (const KeyCode& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace

// Pause and Print Screen have no table entry, so they must be answered before the look-up, which
// would give them nothing.
std::vector<uint8_t> press_bytes(std::string_view code) {
  // Pause has no break code: its whole make sequence goes on press.
  if (code == "Pause") return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  // Print Screen alone is sent as a fake Left Shift press and the E0h 37h make.
  if (code == "PrintScreen") return {0xE0, 0x2A, 0xE0, 0x37};
  const KeyCode* k = find(code);
  if (!k) return {};
  if (k->e0) return {0xE0, k->scan};
  return {k->scan};
}

std::vector<uint8_t> release_bytes(std::string_view code) {
  if (code == "Pause") return {};
  // Undoes the press in reverse order: the 37h key's break first, then the fake shift's.
  if (code == "PrintScreen") return {0xE0, 0xB7, 0xE0, 0xAA};
  const KeyCode* k = find(code);
  if (!k) return {};
  // A break code is the make code with bit 7 set: KeyA gives 1Eh, then 9Eh; ArrowUp gives E0h 48h,
  // then E0h C8h.
  const uint8_t brk = static_cast<uint8_t>(k->scan | 0x80);
  if (k->e0) return {0xE0, brk};
  return {brk};
}

void KeyQueue::push(std::string code, bool press, std::vector<uint8_t> bytes) {
  // Unknown keys and the release of Pause yield no bytes, so they never become events.
  if (bytes.empty()) return;
  events_.push_back({std::move(code), press, std::move(bytes)});
}

bool KeyQueue::contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

void Pacer::frame(double now_ms) {
  constexpr double kPeriodMs = 1000.0 / kPassHz;
  if (!started_) {
    started_ = true;
    // The first frame is its own origin, so elapsed is 0 and one pass falls due at once.
    origin_ms_ = now_ms;
    scheduled_ = 0;
  }
  const double elapsed = now_ms - origin_ms_;
  // Passes at origin + k * period for k = 0, 1, ...: those not after now.
  const uint64_t come = elapsed < 0 ? 0 : static_cast<uint64_t>(std::floor(elapsed / kPeriodMs)) + 1;
  // A timestamp that repeats or goes backwards adds nothing, and scheduled_ is not lowered, so no
  // pass is counted twice.
  if (come > scheduled_) {
    // One more than kMaxDue is enough to trigger the restart below, and the cap keeps a huge gap
    // from overflowing the int. With a period of about 14.27 ms, a frame 100 ms after the origin
    // makes come 8; if scheduled_ was 1, the 7 new passes are cut to 5.
    due_ += static_cast<int>(std::min<uint64_t>(come - scheduled_, kMaxDue + 1));
    scheduled_ = come;
  }
  if (due_ > kMaxDue) {
    origin_ms_ = now_ms;
    // The pass at the new origin is the one put in due_, so it must count as scheduled or the next
    // frame would add it again.
    scheduled_ = 1;
    due_ = 1;
    ++restarts_;
  }
}

bool Pacer::take() {
  if (due_ == 0) return false;
  --due_;
  return true;
}

// Also clears the restart count; the next frame sets a new origin.
void Pacer::reset() { *this = Pacer{}; }

// A canvas with no area gives an empty rectangle with factors of 1. Products are taken in 64 bits
// so large sizes don't overflow.
Placement place_picture(int width, int height) {
  Placement p{0, 0, 0, 0, 1, 1};
  if (width <= 0 || height <= 0) return p;
  // The widest 4:3 rectangle that fits, centred.
  if (static_cast<int64_t>(width) * 3 <= static_cast<int64_t>(height) * 4) {
    p.w = width;
    p.h = static_cast<int>(static_cast<int64_t>(width) * 3 / 4);
  } else {
    // Canvas wider than 4:3: 1920 x 1080 gives 1440 x 1080, with x = 240 and y = 0.
    p.h = height;
    p.w = static_cast<int>(static_cast<int64_t>(height) * 4 / 3);
  }
  p.x = (width - p.w) / 2;
  p.y = (height - p.h) / 2;
  // Smallest whole multiples of 320 and 200 that cover the picture, rounded up: 1440 x 1080 gives
  // 5 and 6. The floor of 1 matters when a side truncates to 0, as the height does for a 1 x 1
  // canvas.
  p.kx = std::max(1, (p.w + 319) / 320);
  p.ky = std::max(1, (p.h + 199) / 200);
  return p;
}

}  // namespace flyover::web

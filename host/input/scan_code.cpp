/*
 * Turns a key's kind into its bytes; Print Screen and Pause have fixed sequences that ignore
 * `code`. An empty result means nothing to send, and `KeyQueue::press` holds no key whose release
 * is empty.
 */
#include "host/input/scan_code.h"

namespace flyover {

KeyBytes press_sequence(ScanCode key) {
  switch (key.kind) {
    case ScanKind::plain:
    case ScanKind::make_only: return {key.code};
    case ScanKind::extended: return {0xE0, key.code};
    case ScanKind::print: return {0xE0, 0x2A, 0xE0, 0x37};
    case ScanKind::pause: return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    case ScanKind::none: break;
  }
  return {};
}

KeyBytes repeat_sequence(ScanCode key) {
  switch (key.kind) {
    case ScanKind::plain:
    case ScanKind::extended:
    case ScanKind::print: return press_sequence(key);
    case ScanKind::make_only:
    case ScanKind::pause:
    case ScanKind::none: break;
  }
  return {};
}

KeyBytes release_sequence(ScanCode key) {
  // Setting bit 7 makes the release code: 0x1D becomes 0x9D. An extended key keeps its E0 in front
  // of it.
  const uint8_t brk = static_cast<uint8_t>(key.code | 0x80);
  switch (key.kind) {
    case ScanKind::plain: return {brk};
    case ScanKind::extended: return {0xE0, brk};
    case ScanKind::print: return {0xE0, 0xB7, 0xE0, 0xAA};
    case ScanKind::make_only:
    case ScanKind::pause:
    case ScanKind::none: break;
  }
  return {};
}

}  // namespace flyover

// The page host's key table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/web_host.h"

namespace flyover::web {
namespace {

using Bytes = std::vector<uint8_t>;
Bytes v(const KeyBytes& k) { return Bytes(k.begin(), k.end()); }

// The one table of expected bytes: the window's table is checked against
// this one key for key (tests/host/window/key_tables_test.cpp).
TEST(WebKeys, TableGivesSetOneBytesByPhysicalKey) {
  struct Case {
    const char* code;
    Bytes press, release;
  };
  const Case cases[] = {
      {"Escape", {0x01}, {0x81}},
      {"KeyZ", {0x2C}, {0xAC}},
      {"KeyA", {0x1E}, {0x9E}},
      {"KeyQ", {0x10}, {0x90}},
      {"KeyM", {0x32}, {0xB2}},
      {"KeyP", {0x19}, {0x99}},
      {"Space", {0x39}, {0xB9}},
      {"F12", {0x58}, {0xD8}},
      {"Enter", {0x1C}, {0x9C}},
      {"ControlLeft", {0x1D}, {0x9D}},
      {"AltLeft", {0x38}, {0xB8}},
      {"IntlBackslash", {0x56}, {0xD6}},
      // Keypad arrows, and the separate arrows with E0h before the same codes.
      {"Numpad8", {0x48}, {0xC8}},
      {"Numpad4", {0x4B}, {0xCB}},
      {"Numpad6", {0x4D}, {0xCD}},
      {"Numpad2", {0x50}, {0xD0}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"ArrowLeft", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"ArrowRight", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"ArrowDown", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"ControlRight", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"AltRight", {0xE0, 0x38}, {0xE0, 0xB8}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      // Pause sends press and release at once and nothing when let go.
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // No set-1 code: nothing at all.
      {"F13", {}, {}},
      {"MediaPlayPause", {}, {}},
      {"keyz", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v(press_bytes(c.code)), c.press) << c.code;
    EXPECT_EQ(v(release_bytes(c.code)), c.release) << c.code;
  }
}

}  // namespace
}  // namespace flyover::web

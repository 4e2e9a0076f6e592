/*
 * Checks the SDL-scancode-to-keyboard-byte table from three sides. Hand-written expectations pin
 * down chosen keys, a sweep over the scancode range tests rules that hold across the table, and a
 * last test feeds the bytes one at a time to the keyboard interrupt and reads the resulting `key`
 * entries. The sweep catches slips in keys the hand-written list leaves out, while that list
 * catches a code that is well formed but belongs to another key.
 */
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/window/keymap.h"

namespace flyover {
namespace {

using Bytes = std::vector<uint8_t>;
// Copies into a vector so that EXPECT_EQ can compare against a brace-written list and print both
// sides.
Bytes v(const KeyBytes& k) { return Bytes(k.begin(), k.end()); }

struct Case {
  SDL_Scancode key;
  Bytes press, release;
};

TEST(Keymap, SendsTheSet1BytesOfEachKey) {
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_Q, {0x10}, {0x90}},
      {SDL_SCANCODE_M, {0x32}, {0xB2}},
      {SDL_SCANCODE_P, {0x19}, {0x99}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      // The separate arrows are the keypad arrows behind an E0 prefix.
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
      {SDL_SCANCODE_KP_2, {0x50}, {0xD0}},
      {SDL_SCANCODE_KP_4, {0x4B}, {0xCB}},
      {SDL_SCANCODE_KP_6, {0x4D}, {0xCD}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_NONUSBACKSLASH, {0x56}, {0xD6}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // Pause sends press and release at once and nothing when let go.
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys that no PC keyboard has send nothing.
      {SDL_SCANCODE_UNKNOWN, {}, {}},
      {SDL_SCANCODE_KP_HEXADECIMAL, {}, {}},
      {SDL_SCANCODE_CRSEL, {}, {}},
      {SDL_SCANCODE_MODE, {}, {}},
      {SDL_SCANCODE_APP1, {}, {}},
      {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1), {}, {}},
      {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 7), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(v(press_bytes(c.key)), c.press);
    EXPECT_EQ(v(release_bytes(c.key)), c.release);
  }
}

// Pause has press bytes yet must give an empty repeat, so repeats cannot simply forward to
// press_bytes.
TEST(Keymap, RepeatsArePressesExceptForKeysThatDoNotRepeat) {
  EXPECT_EQ(v(repeat_bytes(SDL_SCANCODE_UP)), (Bytes{0xE0, 0x48}));
  EXPECT_EQ(v(repeat_bytes(SDL_SCANCODE_Z)), (Bytes{0x2C}));
  EXPECT_EQ(v(repeat_bytes(SDL_SCANCODE_PAUSE)), Bytes{});
  EXPECT_EQ(v(repeat_bytes(SDL_SCANCODE_LANG1)), Bytes{});
  EXPECT_EQ(v(repeat_bytes(SDL_SCANCODE_UNKNOWN)), Bytes{});
}

// Over the whole table: every key's release mirrors its press, and no two
// keys send the same thing, apart from the pairs that are one key on a PC.
TEST(Keymap, WholeTableIsConsistent) {
  // Matched as whole groups: a third key sharing the bytes of a listed pair forms a different set
  // and fails.
  const std::set<std::set<int>> aliases = {
      {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
      {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE},
  };
  std::map<std::string, std::set<int>> by_bytes;
  int keys = 0;
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    const auto key = static_cast<SDL_Scancode>(i);
    const Bytes press = v(press_bytes(key));
    const Bytes release = v(release_bytes(key));
    if (press.empty()) {
      EXPECT_TRUE(release.empty()) << i;
      continue;
    }
    ++keys;
    // Recorded before the skips below, so Pause, Print Screen and make-only keys still take part
    // in the duplicate check.
    by_bytes[std::string(press.begin(), press.end())].insert(i);
    // Their sequences hold several codes, so setting one bit in the last byte does not turn press
    // into release.
    if (key == SDL_SCANCODE_PAUSE || key == SDL_SCANCODE_PRINTSCREEN) continue;
    if (release.empty()) continue;  // make-only keys
    ASSERT_LE(press.size(), 2u) << i;
    if (press.size() == 2) {
      EXPECT_EQ(press[0], 0xE0) << i;
    }
    Bytes expected = press;
    // Bit 7 must be clear in the press code, or setting it would change nothing and release would
    // equal press. Up goes from E0 48 to E0 C8.
    EXPECT_LT(expected.back(), 0x80) << i;
    expected.back() |= 0x80;
    EXPECT_EQ(release, expected) << i;
  }
  // Keys without bytes pass the loop above, so an empty table would succeed without this floor.
  EXPECT_GE(keys, 104);  // at least a full PC keyboard
  for (const auto& [bytes, group] : by_bytes) {
    if (group.size() > 1) {
      EXPECT_TRUE(aliases.count(group)) << "keys sharing bytes, first " << *group.begin();
    }
  }
}

// Both sets of arrows steer, through the real keyboard handler.
TEST(Keymap, BothArrowSetsSetTheLoopsEntries) {
  const std::pair<SDL_Scancode, uint8_t> arrows[] = {
      {SDL_SCANCODE_UP, kScanUp},     {SDL_SCANCODE_KP_8, kScanUp},
      {SDL_SCANCODE_DOWN, kScanDown}, {SDL_SCANCODE_KP_2, kScanDown},
      {SDL_SCANCODE_LEFT, kScanLeft}, {SDL_SCANCODE_KP_4, kScanLeft},
      {SDL_SCANCODE_RIGHT, kScanRight}, {SDL_SCANCODE_KP_6, kScanRight},
      {SDL_SCANCODE_Z, kScanZ},       {SDL_SCANCODE_ESCAPE, kScanEsc},
  };
  fresh_start();
  keyhook(1);
  for (const auto& [sdl, entry] : arrows) {
    SCOPED_TRACE(SDL_GetScancodeName(sdl));
    // Each byte is its own interrupt: Up raises two, E0 then 48, and must reach the same entry as
    // the single 48 of keypad 8.
    for (uint8_t b : press_bytes(sdl)) raise_keyboard_interrupt(b);
    EXPECT_EQ(key[entry], 1);
    for (uint8_t b : release_bytes(sdl)) raise_keyboard_interrupt(b);
    // The next row often uses the same entry, so one left at 1 would let that row's press check
    // pass by itself. EXPECT rather than ASSERT lets a failure still reach keyhook(0).
    EXPECT_EQ(key[entry], 0);
  }
  keyhook(0);
}

}  // namespace
}  // namespace flyover

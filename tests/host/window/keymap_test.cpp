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
Bytes v(const KeyBytes& k) { return Bytes(k.begin(), k.end()); }

// The bytes of every key the page knows too are checked against the page's
// table (key_tables_test.cpp, web_host_test.cpp); these are the window's own.
TEST(Keymap, KeysThatNoPcKeyboardHasSendNothing) {
  const SDL_Scancode keys[] = {
      SDL_SCANCODE_UNKNOWN,
      SDL_SCANCODE_KP_HEXADECIMAL,
      SDL_SCANCODE_CRSEL,
      SDL_SCANCODE_MODE,
      SDL_SCANCODE_APP1,
      static_cast<SDL_Scancode>(SDL_NUM_SCANCODES - 1),
      static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 7),
  };
  for (SDL_Scancode key : keys) {
    SCOPED_TRACE(static_cast<int>(key));
    EXPECT_EQ(v(press_bytes(key)), Bytes{});
    EXPECT_EQ(v(release_bytes(key)), Bytes{});
  }
}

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
    by_bytes[std::string(press.begin(), press.end())].insert(i);
    if (key == SDL_SCANCODE_PAUSE || key == SDL_SCANCODE_PRINTSCREEN) continue;
    if (release.empty()) continue;  // make-only keys
    ASSERT_LE(press.size(), 2u) << i;
    if (press.size() == 2) {
      EXPECT_EQ(press[0], 0xE0) << i;
    }
    Bytes expected = press;
    EXPECT_LT(expected.back(), 0x80) << i;
    expected.back() |= 0x80;
    EXPECT_EQ(release, expected) << i;
  }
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
      {SDL_SCANCODE_UP, kScanUp},       {SDL_SCANCODE_KP_8, kScanUp},
      {SDL_SCANCODE_DOWN, kScanDown},   {SDL_SCANCODE_KP_2, kScanDown},
      {SDL_SCANCODE_LEFT, kScanLeft},   {SDL_SCANCODE_KP_4, kScanLeft},
      {SDL_SCANCODE_RIGHT, kScanRight}, {SDL_SCANCODE_KP_6, kScanRight},
      {SDL_SCANCODE_Z, kScanZ},         {SDL_SCANCODE_ESCAPE, kScanEsc},
  };
  fresh_start();
  keyhook(1);
  for (const auto& [sdl, entry] : arrows) {
    SCOPED_TRACE(SDL_GetScancodeName(sdl));
    for (uint8_t b : press_bytes(sdl)) raise_keyboard_interrupt(b);
    EXPECT_EQ(key[entry], 1);
    for (uint8_t b : release_bytes(sdl)) raise_keyboard_interrupt(b);
    EXPECT_EQ(key[entry], 0);
  }
  keyhook(0);
}

}  // namespace
}  // namespace flyover

// The window names keys by SDL scan code and the page by KeyboardEvent.code;
// a key both know must send the same bytes from either.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/web/web_host.h"
#include "host/window/keymap.h"

namespace flyover {
namespace {

using Bytes = std::vector<uint8_t>;
// Copies the bytes into a vector, which gtest compares and prints element by element.
Bytes v(const KeyBytes& k) { return Bytes(k.begin(), k.end()); }

// The name is an owned string because the runs below build theirs on the fly.
struct Pair {
  SDL_Scancode sdl;
  std::string dom;
};

// Both tests work from this one list: the first compares the bytes of each pair, the second proves
// that the list is complete. A key that only SDL knows must stay out, or the second test fails.
std::vector<Pair> same_keys() {
  std::vector<Pair> pairs;
  // Runs of keys both sides number in order; SDL counts digits 1 to 9, then 0.
  auto run = [&](SDL_Scancode first, std::string name, const char* last_chars) {
    for (int i = 0; last_chars[i]; ++i) {
      // Only the last character is replaced, in the lambda's own copy of the name. With "F1?" and
      // "012", i = 2 gives "F12" beside SDL_SCANCODE_F10 + 2, which is F12.
      name.back() = last_chars[i];
      pairs.push_back({static_cast<SDL_Scancode>(first + i), name});
    }
  };
  run(SDL_SCANCODE_A, "Key?", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  run(SDL_SCANCODE_1, "Digit?", "1234567890");
  run(SDL_SCANCODE_KP_1, "Numpad?", "1234567890");
  // F1 to F9 and F10 to F12 are separate runs because the later names are one character longer.
  run(SDL_SCANCODE_F1, "F?", "123456789");
  run(SDL_SCANCODE_F10, "F1?", "012");
  // Keys whose names follow no run, paired by hand; their order does not matter.
  const Pair named[] = {
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_MINUS, "Minus"},
      {SDL_SCANCODE_EQUALS, "Equal"},
      {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
      {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
      {SDL_SCANCODE_RETURN, "Enter"},
      {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_COMMA, "Comma"},
      {SDL_SCANCODE_PERIOD, "Period"},
      {SDL_SCANCODE_SLASH, "Slash"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
      {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
      {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
      {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
      {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
      {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
      {SDL_SCANCODE_LCTRL, "ControlLeft"},
      {SDL_SCANCODE_RCTRL, "ControlRight"},
      {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
      {SDL_SCANCODE_RSHIFT, "ShiftRight"},
      {SDL_SCANCODE_LALT, "AltLeft"},
      {SDL_SCANCODE_RALT, "AltRight"},
      {SDL_SCANCODE_LGUI, "MetaLeft"},
      {SDL_SCANCODE_RGUI, "MetaRight"},
      {SDL_SCANCODE_APPLICATION, "ContextMenu"},
      {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
      {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
      {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
      {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
      {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
      {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_UP, "ArrowUp"},
      {SDL_SCANCODE_DOWN, "ArrowDown"},
      {SDL_SCANCODE_LEFT, "ArrowLeft"},
      {SDL_SCANCODE_RIGHT, "ArrowRight"},
      {SDL_SCANCODE_INSERT, "Insert"},
      {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_HOME, "Home"},
      {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},
      {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
      {SDL_SCANCODE_PAUSE, "Pause"},
  };
  pairs.insert(pairs.end(), std::begin(named), std::end(named));
  return pairs;
}

TEST(KeyTables, BothHostsSendTheSameBytesForTheSameKey) {
  for (const Pair& p : same_keys()) {
    SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(p.sdl) << " / " << p.dom);
    const Bytes press = v(press_bytes(p.sdl));
    // Without this, two tables that both lack the key would agree on sending nothing.
    EXPECT_FALSE(press.empty());
    EXPECT_EQ(v(web::press_bytes(p.dom)), press);
    EXPECT_EQ(v(web::release_bytes(p.dom)), v(release_bytes(p.sdl)));
    // Repeats are compared but may be empty, since a key such as Pause does not repeat.
    EXPECT_EQ(v(web::repeat_bytes(p.dom)), v(repeat_bytes(p.sdl)));
  }
}

// The pairs above are every key the page knows, so a key added to its table
// is checked against the window's too.
TEST(KeyTables, ThePairsCoverThePagesWholeTable) {
  std::set<std::string> paired;
  // insert() reports false for a name already present; a set would otherwise hide a key listed
  // twice.
  for (const Pair& p : same_keys()) EXPECT_TRUE(paired.insert(p.dom).second) << p.dom;
  std::set<std::string> known;
  for (std::string_view code : web::known_codes()) known.insert(std::string(code));
  // Equality checks both directions: a page key with no pair fails, and so does a pair whose name
  // the page does not know, such as a misspelt one.
  EXPECT_EQ(paired, known);
}

}  // namespace
}  // namespace flyover

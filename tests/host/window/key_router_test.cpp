/*
 * Feeds scripted key events to a KeyRouter and checks both ways out of it: the bytes that leave
 * the KeyQueue behind it, and the fullscreen and screenshot requests that key() returns. A row's
 * events all go in before the queue is emptied pass by pass, so the split into passes comes from
 * the queue, not from when the events arrive.
 */
#include "host/window/key_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flyover {
namespace {

using Passes = std::vector<std::vector<uint8_t>>;

// For 'f' the key is only a filler, since the loop calls focus_lost() without reading it.
struct Event {
  SDL_Scancode key;
  char what;  // d down, r repeat, u up, f focus lost, m down with the Alt modifier
};

struct Case {
  const char* name;
  std::vector<Event> events;
  Passes bytes;  // what reaches the machine, pass by pass
  int fullscreens = 0;
  int screenshots = 0;
};

constexpr SDL_Scancode LALT = SDL_SCANCODE_LALT, RALT = SDL_SCANCODE_RALT,
                       RET = SDL_SCANCODE_RETURN, KPENTER = SDL_SCANCODE_KP_ENTER,
                       F12 = SDL_SCANCODE_F12, UP = SDL_SCANCODE_UP, LEFT = SDL_SCANCODE_LEFT;

TEST(KeyRouter, TheWindowsOwnKeysNeverReachTheMachine) {
  // In the row where Left comes before Enter, the Left press lets Alt out ahead of it (0x38, then
  // 0xE0 0x4B). Left's release waits for the second pass, Enter adds one fullscreen and no bytes,
  // and Alt's release 0xB8 still follows.
  const Case cases[] = {
      {"Alt+Enter", {{LALT, 'd'}, {RET, 'd'}, {RET, 'u'}, {LALT, 'u'}}, {}, 1},
      {"right Alt and keypad Enter",
       {{RALT, 'd'}, {KPENTER, 'd'}, {KPENTER, 'u'}, {RALT, 'u'}},
       {},
       1},
      {"Alt+Enter twice with Enter repeating",
       {{LALT, 'd'},
        {LALT, 'r'},
        {RET, 'd'},
        {RET, 'r'},
        {RET, 'u'},
        {RET, 'd'},
        {RET, 'u'},
        {LALT, 'u'}},
       {},
       2},
      {"F12 held", {{F12, 'd'}, {F12, 'r'}, {F12, 'r'}, {F12, 'u'}}, {}, 0, 1},
      {"Alt alone is a tap over two passes",
       {{LALT, 'd'}, {LALT, 'r'}, {LALT, 'u'}},
       {{0x38}, {0xB8}}},
      {"right Alt alone", {{RALT, 'd'}, {RALT, 'u'}}, {{0xE0, 0x38}, {0xE0, 0xB8}}},
      {"Alt goes out before the next key",
       {{LALT, 'd'}, {UP, 'd'}, {UP, 'u'}, {LALT, 'u'}},
       {{0x38, 0xE0, 0x48}, {0xE0, 0xC8, 0xB8}}},
      {"Alt already out, then Enter: only the Enter is taken",
       {{LALT, 'd'}, {LEFT, 'd'}, {LEFT, 'u'}, {RET, 'd'}, {RET, 'u'}, {LALT, 'u'}},
       {{0x38, 0xE0, 0x4B}, {0xE0, 0xCB, 0xB8}},
       1},
      {"Alt delivered repeats as a key does",
       {{LALT, 'd'}, {UP, 'd'}, {LALT, 'r'}, {LALT, 'u'}, {UP, 'u'}},
       {{0x38, 0xE0, 0x48, 0x38}, {0xB8, 0xE0, 0xC8}}},
      {"F12 does not let a held-back Alt go",
       {{LALT, 'd'}, {F12, 'd'}, {F12, 'u'}, {LALT, 'u'}},
       {{0x38}, {0xB8}},
       0,
       1},
      {"an Alt held back when the focus goes is forgotten",
       {{LALT, 'd'}, {LALT, 'f'}, {LALT, 'u'}},
       {}},
      {"Enter alone", {{RET, 'd'}, {RET, 'u'}}, {{0x1C}, {0x9C}}},
      {"Enter with an Alt that went down elsewhere", {{RET, 'm'}, {RET, 'u'}}, {}, 1},
      {"Enter held, then Alt: a repeat is no Alt+Enter",
       {{RET, 'd'}, {LALT, 'd'}, {RET, 'r'}, {RET, 'u'}, {LALT, 'u'}},
       {{0x1C, 0x38, 0x1C}, {0x9C, 0xB8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each row, so an Alt held back in one cannot leak into the next.
    KeyQueue queue;
    KeyRouter router(queue);
    int fullscreens = 0, screenshots = 0;
    for (const Event& e : c.events) {
      if (e.what == 'f') {
        router.focus_lost();
        continue;
      }
      // The flags are down, repeat and Alt: 'd' gives true, false, false and 'm' gives true,
      // false, true.
      switch (router.key(e.key, e.what != 'u', e.what == 'r', e.what == 'm')) {
        case WindowKey::fullscreen: ++fullscreens; break;
        case WindowKey::screenshot: ++screenshots; break;
        case WindowKey::none: break;
      }
    }
    Passes passes;
    // No row expects more than two passes, so a queue that never empties fails the comparison
    // instead of hanging the test.
    for (int i = 0; i < 10 && !queue.empty(); ++i) {
      passes.emplace_back();
      queue.deliver_pass([&](uint8_t b) { passes.back().push_back(b); });
    }
    EXPECT_EQ(passes, c.bytes);
    EXPECT_EQ(fullscreens, c.fullscreens);
    EXPECT_EQ(screenshots, c.screenshots);
  }
}

}  // namespace
}  // namespace flyover

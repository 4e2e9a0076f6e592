#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/input/key_queue.h"
#include "host/web/web_host.h"

namespace flyover {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes pass(KeyQueue& q) {
  Bytes out;
  q.deliver_pass([&](uint8_t b) { out.push_back(b); });
  return out;
}

// Keys through the page's table, so each event is a key's KeyboardEvent.code:
// "+KeyA" a press (or a repeat), "-KeyA" a release, "*" a loss of the focus.
void apply(KeyQueue& q, const std::string& events) {
  std::istringstream in(events);
  for (std::string e; in >> e;) {
    if (e == "*") {
      q.release_all();
      continue;
    }
    const std::string code = e.substr(1);
    const int id = web::key_id(code);
    if (e[0] == '+')
      q.press(id, web::press_bytes(code), web::release_bytes(code));
    else
      q.release(id);
  }
}

TEST(KeyQueue, EventsBetweenPassesAndTheBytesEachPassGets) {
  struct Step {
    const char* events;  // arriving before the pass
    Bytes delivered;     // at the pass
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a tap within one pass is split across two",
       {{"+ArrowUp -ArrowUp", {0xE0, 0x48}}, {"", {0xE0, 0xC8}}, {"", {}}}},
      {"two keys down, then both up",
       {{"+KeyZ +Escape -KeyZ -Escape", {0x2C, 0x01}}, {"", {0xAC, 0x81}}}},
      {"order is kept behind a held-back release",
       {{"+KeyZ -KeyZ +Escape", {0x2C}}, {"", {0xAC, 0x01}}, {"", {}}}},
      {"two taps of one key, then another key's",
       {{"+KeyA -KeyA +KeyA -KeyA +KeyB -KeyB", {0x1E}},
        {"", {0x9E, 0x1E}},
        {"", {0x9E, 0x30}},
        {"", {0xB0}}}},
      {"repeats are presses and go together",
       {{"+Numpad8 +Numpad8 +Numpad8", {0x48, 0x48, 0x48}}, {"", {}}}},
      // A was seen down in an earlier pass, so its release need not wait;
      // but a repeat of it went out in this pass, so it waits after all.
      {"held keys and repeats go out at once",
       {{"+KeyA", {0x1E}},
        {"+KeyB +KeyA +KeyA -KeyA", {0x30, 0x1E, 0x1E}},
        {"", {0x9E}},
        {"-KeyB", {0xB0}}}},
      // The window system's own late releases, and one for a key pressed
      // while another window had the focus, are not sent again; Pause has
      // nothing to let go of.
      {"a focus loss lets go of held keys once",
       {{"+ArrowUp +KeyA +Pause", {0xE0, 0x48, 0x1E, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"* -KeyA -ArrowUp -KeyB -Pause", {0xE0, 0xC8, 0x9E}}}},
      {"a release of a key not down is dropped", {{"-KeyZ +Escape", {0x01}}}},
      {"keys without a code leave no trace", {{"+F13 +KeyZ -F13 -Pause", {0x2C}}, {"", {}}}},
      {"Pause goes out whole and its release sends nothing",
       {{"+F13 -F13 +Pause -Pause +KeyA", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}}}},
  };
  for (const Case& c : cases) {
    KeyQueue q;
    for (size_t p = 0; p < c.steps.size(); ++p) {
      apply(q, c.steps[p].events);
      EXPECT_EQ(pass(q), c.steps[p].delivered) << c.what << ", pass " << p + 1;
    }
    EXPECT_TRUE(q.empty()) << c.what;
  }
}

// The whole program, fed from the queue at each pass as the window does: an
// Esc tapped between two passes ends the run at the next Esc test.
TEST(KeyQueue, TappedEscEndsTheRun) {
  static KeyQueue q;
  static int idles;
  q = KeyQueue{};
  idles = 0;
  fresh_start();
  set_host(Host{[](void*) {
                  ++idles;
                  if (idles == 3) {
                    q.press(kScanEsc, {0x01}, {0x81});
                    q.release(kScanEsc);
                  }
                  if (idles == 20) raise_keyboard_interrupt(0x01);  // give up
                  q.deliver_pass(raise_keyboard_interrupt);
                },
                nullptr, nullptr});
  EXPECT_EQ(flyover::main(), 0);
  set_host(Host{});
  EXPECT_EQ(idles, 3);
  EXPECT_FALSE(q.empty());
}

}  // namespace
}  // namespace flyover

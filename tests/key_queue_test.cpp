#include <gtest/gtest.h>

#include <vector>

#include "flight/flight.h"
#include "host/common/key_queue.h"
#include "host/web/web_host.h"

namespace flyover {
namespace {

using Bytes = std::vector<uint8_t>;

// Two plain keys and one with a prefix, as the key table gives them.
constexpr int kA = 1, kB = 2, kUp = 3, kPause = 4;
void press(KeyQueue& q, int k) {
  switch (k) {
    case kA: q.press(kA, {0x1E}, {0x9E}); break;
    case kB: q.press(kB, {0x30}, {0xB0}); break;
    case kUp: q.press(kUp, {0xE0, 0x48}, {0xE0, 0xC8}); break;
    case kPause: q.press(kPause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}); break;
  }
}

Bytes pass(KeyQueue& q) {
  Bytes out;
  q.deliver_pass([&](uint8_t b) { out.push_back(b); });
  return out;
}

TEST(KeyQueue, TapWithinOnePassIsSplitAcrossTwo) {
  KeyQueue q;
  press(q, kUp);
  q.release(kUp);
  EXPECT_EQ(pass(q), (Bytes{0xE0, 0x48}));
  EXPECT_EQ(pass(q), (Bytes{0xE0, 0xC8}));
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(pass(q), Bytes{});
}

TEST(KeyQueue, EventsKeepTheirOrderBehindADeferredRelease) {
  KeyQueue q;
  press(q, kA);
  q.release(kA);
  press(q, kA);
  q.release(kA);
  press(q, kB);
  q.release(kB);
  EXPECT_EQ(pass(q), (Bytes{0x1E}));
  EXPECT_EQ(pass(q), (Bytes{0x9E, 0x1E}));
  EXPECT_EQ(pass(q), (Bytes{0x9E, 0x30}));
  EXPECT_EQ(pass(q), (Bytes{0xB0}));
  EXPECT_TRUE(q.empty());
}

TEST(KeyQueue, HeldKeysAndRepeatsGoOutAtOnce) {
  KeyQueue q;
  press(q, kA);   // A down in an earlier pass
  EXPECT_EQ(pass(q), (Bytes{0x1E}));
  press(q, kB);
  press(q, kA);   // typematic repeat
  press(q, kA);
  q.release(kA);  // A was seen down already: no need to wait
  EXPECT_EQ(pass(q), (Bytes{0x30, 0x1E, 0x1E}));
  EXPECT_EQ(pass(q), (Bytes{0x9E}));  // but the repeat went out this pass
  q.release(kB);
  EXPECT_EQ(pass(q), (Bytes{0xB0}));
}

TEST(KeyQueue, ReleaseAllLetsGoOfHeldKeysOnce) {
  KeyQueue q;
  press(q, kUp);
  press(q, kA);
  press(q, kPause);  // nothing to let go of
  EXPECT_EQ(pass(q), (Bytes{0xE0, 0x48, 0x1E, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  q.release_all();
  // The window system's own late releases, and one for a key pressed while
  // another window had the focus, are not sent again.
  q.release(kA);
  q.release(kUp);
  q.release(kB);
  q.release(kPause);
  EXPECT_EQ(pass(q), (Bytes{0xE0, 0xC8, 0x9E}));
  EXPECT_TRUE(q.empty());
}

TEST(KeyQueue, KeysWithoutBytesLeaveNoTrace) {
  KeyQueue q;
  q.press(9, {}, {});
  q.release(9);
  press(q, kPause);
  q.release(kPause);
  press(q, kA);
  EXPECT_EQ(pass(q), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}));
  EXPECT_TRUE(q.empty());
}

// The page's keys through its own table, several events between two passes.
TEST(KeyQueue, PageKeysAcrossPasses) {
  struct Event {
    const char* code;
    bool press;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;   // all arrive between the same two passes
    std::vector<Bytes> passes;   // bytes delivered at each following pass
  };
  const Case cases[] = {
      {"tap", {{"KeyZ", true}, {"KeyZ", false}}, {{0x2C}, {0xAC}, {}}},
      {"two keys down, then both up",
       {{"KeyZ", true}, {"Escape", true}, {"KeyZ", false}, {"Escape", false}},
       {{0x2C, 0x01}, {0xAC, 0x81}}},
      {"order is kept behind a held-back release",
       {{"KeyZ", true}, {"KeyZ", false}, {"Escape", true}},
       {{0x2C}, {0xAC, 0x01}, {}}},
      {"repeats are presses and go together",
       {{"Numpad8", true}, {"Numpad8", true}, {"Numpad8", true}},
       {{0x48, 0x48, 0x48}, {}}},
      {"two taps of one key",
       {{"KeyZ", true}, {"KeyZ", false}, {"KeyZ", true}, {"KeyZ", false}},
       {{0x2C}, {0xAC, 0x2C}, {0xAC}, {}}},
      {"a release of a key not down is dropped",
       {{"KeyZ", false}, {"Escape", true}},
       {{0x01}}},
      {"keys without a code leave no trace",
       {{"F13", true}, {"KeyZ", true}, {"F13", false}, {"Pause", false}},
       {{0x2C}, {}}},
  };
  for (const Case& c : cases) {
    KeyQueue q;
    for (const Event& e : c.events) {
      const int id = web::key_id(e.code);
      if (e.press) q.press(id, web::press_bytes(e.code), web::release_bytes(e.code));
      else q.release(id);
    }
    for (size_t p = 0; p < c.passes.size(); ++p) {
      EXPECT_EQ(pass(q), c.passes[p]) << c.what << ", pass " << p + 1;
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

#include <gtest/gtest.h>

#include <vector>

#include "flight/flight.h"
#include "host/window/key_queue.h"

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

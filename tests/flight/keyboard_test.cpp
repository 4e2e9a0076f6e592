#include <gtest/gtest.h>

#include <cstring>

#include "flight/flight.h"
#include "tests/support.h"

using namespace flyover;

namespace {

class KeyboardHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_start();
    set_host({});
  }
  void TearDown() override { keyhook(0); }
  static bool queue_empty() { return *bios_word(kKbdHead) == *bios_word(kKbdTail); }
  static int queued() { return (*bios_word(kKbdTail) - *bios_word(kKbdHead) + 32) % 32 / 2; }
};

TEST_F(KeyboardHandler, InstallRemoveInstallKeepsTheRightPreviousHandler) {
  keyhook(1);
  EXPECT_EQ(get_vect(kKeyboardVector), &new_int9);
  keyhook(1);  // already installed: must not save itself as the previous handler
  EXPECT_EQ(get_vect(kKeyboardVector), &new_int9);
  test::press(0x1E);
  EXPECT_EQ(keyboard_acks(), 1u);  // chained to the system handler exactly once
  keyhook(0);
  EXPECT_EQ(get_vect(kKeyboardVector), &system_int9);
  keyhook(0);
  EXPECT_EQ(get_vect(kKeyboardVector), &system_int9);
  keyhook(1);
  EXPECT_EQ(get_vect(kKeyboardVector), &new_int9);
  test::press(0x1E);
  EXPECT_EQ(keyboard_acks(), 2u);
  EXPECT_EQ(key[0x1E], 1);
}

TEST_F(KeyboardHandler, PressAndReleaseAreBothEvents) {
  keyhook(1);
  test::press(kScanUp);
  EXPECT_EQ(key[kScanUp], 1);
  EXPECT_EQ(kb_hit, 0x48);
  kb_hit = 0;
  test::release(kScanUp);
  EXPECT_EQ(key[kScanUp], 0);
  EXPECT_EQ(kb_hit, 0xC8);  // widened without sign
  kb_hit = 0;
  test::release(kScanLeft);  // a key already up stays up, and still counts
  EXPECT_EQ(key[kScanLeft], 0);
  EXPECT_EQ(kb_hit, 0xCB);
}

TEST_F(KeyboardHandler, EveryByteTouchesOneEntryPrefixesAndAnswersIncluded) {
  keyhook(1);
  const struct { uint8_t byte, entry; } cases[] = {{0xE0, 0x60}, {0xE1, 0x61}, {0xFA, 0x7A}};
  for (const auto& c : cases) {
    key[c.entry] = 1;
    kb_hit = 0;
    raise_keyboard_interrupt(c.byte);
    EXPECT_EQ(key[c.entry], 0) << std::hex << int(c.byte);
    EXPECT_EQ(kb_hit, c.byte);
  }
  // The enhanced arrows are E0 plus the keypad code: the same entry.
  raise_keyboard_interrupt(0xE0);
  raise_keyboard_interrupt(kScanRight);
  EXPECT_EQ(key[kScanRight], 1);
}

TEST_F(KeyboardHandler, QueueHoldsAtMostTheLatestCharacter) {
  keyhook(1);
  for (int i = 0; i < 30; ++i) test::press(0x1E);
  EXPECT_EQ(queued(), 1);
  test::release(0x1E);  // the release stores nothing: the queue is left empty
  EXPECT_TRUE(queue_empty());
  test::press(kScanEsc);
  ASSERT_EQ(queued(), 1);  // Esc's character waits for the system after the run
  EXPECT_EQ(*bios_word(*bios_word(kKbdHead)), 0x011B);
}

TEST_F(KeyboardHandler, KeyhookClearsTheTableAndAKeyHeldBeforeCountsAsUp) {
  test::press(kScanZ);  // reaches only the system handler
  EXPECT_EQ(key[kScanZ], 0);
  std::memset(key, 1, sizeof key);
  keyhook(1);
  for (uint8_t v : key) ASSERT_EQ(v, 0);
  key[5] = 1;
  keyhook(1);
  EXPECT_EQ(key[5], 0);
  key[5] = 1;
  keyhook(0);
  EXPECT_EQ(key[5], 0);
  test::press(kScanZ);  // removed: the table no longer follows the keyboard
  EXPECT_EQ(key[kScanZ], 0);
}

}  // namespace

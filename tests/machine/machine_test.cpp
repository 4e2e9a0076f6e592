/*
 * Drives the emulated machine through port writes, mode changes and raised keyboard bytes, then
 * reads the effects back from its tables, memory and counters. That state is global and outlives a
 * test, so each one begins with machine_reset().
 */
#include <gtest/gtest.h>

#include "machine/machine.h"

using namespace flyover;

TEST(ColourTable, OneIndexSelectionThenComponentsAdvancingEveryThirdByte) {
  machine_reset();
  outp(kDacWriteIndex, 254);
  const uint8_t bytes[] = {1, 2, 3, 0x41, 0xFF, 0x80, 7, 8, 9};
  for (uint8_t b : bytes) outp(kDacData, b);
  // Entry 254, then 255 with only the low six bits kept, then wrap to 0.
  EXPECT_EQ(colour_table[254 * 3 + 0], 1);
  EXPECT_EQ(colour_table[254 * 3 + 2], 3);
  EXPECT_EQ(colour_table[255 * 3 + 0], 0x01);
  EXPECT_EQ(colour_table[255 * 3 + 1], 0x3F);
  EXPECT_EQ(colour_table[255 * 3 + 2], 0x00);
  EXPECT_EQ(colour_table[0], 7);
  EXPECT_EQ(colour_table[2], 9);
}

TEST(ColourTable, SelectingAnIndexRestartsAtRed) {
  machine_reset();
  outp(kDacWriteIndex, 5);
  outp(kDacData, 10);
  outp(kDacWriteIndex, 6);
  outp(kDacData, 20);
  EXPECT_EQ(colour_table[5 * 3], 10);
  EXPECT_EQ(colour_table[6 * 3], 20);
  // Green of entry 5 stays 0: without the restart, the 20 would have landed on a green component.
  EXPECT_EQ(colour_table[5 * 3 + 1], 0);
}

TEST(VideoMode, GraphicsModeClearsTheDisplayAndTellsTheHost) {
  machine_reset();
  display_memory[123] = 9;
  // Static because a lambda without captures, as a plain function pointer needs, can still reach
  // them.
  static uint8_t seen[2];
  static int calls = 0;
  calls = 0;
  set_host({nullptr, [](void*, uint8_t m) { seen[calls++] = m; }, nullptr});
  set_video_mode(0x13);
  EXPECT_EQ(display_memory[123], 0);
  set_video_mode(0x03);
  // Detached before the assertion below, which can return early and would leave the callback
  // installed.
  set_host({});
  ASSERT_EQ(calls, 2);
  EXPECT_EQ(seen[0], 0x13);
  EXPECT_EQ(seen[1], 0x03);
  EXPECT_EQ(video_mode(), 0x03);
}

TEST(SystemKeyboard, QueuesACharacterPerPressAndAcknowledgesEveryByte) {
  machine_reset();
  ASSERT_EQ(get_vect(kKeyboardVector), &system_int9);
  raise_keyboard_interrupt(0x1E);  // 'a' down
  raise_keyboard_interrupt(0x9E);  // 'a' up: no character
  raise_keyboard_interrupt(0xE0);  // prefix: no character
  EXPECT_EQ(keyboard_acks(), 3u);
  EXPECT_EQ(inp(kKeyboardData), 0xE0);  // the last byte stays readable
  const uint16_t head = *bios_word(kKbdHead);
  ASSERT_EQ(*bios_word(kKbdTail), head + 2);
  // Scan code 0x1E in the high byte, ASCII 'a' (0x61) in the low.
  EXPECT_EQ(*bios_word(head), 0x1E61);
}

TEST(SystemKeyboard, AFullQueueDropsCharactersInsteadOfOverrunning) {
  machine_reset();
  for (int i = 0; i < 40; ++i) raise_keyboard_interrupt(0x1E);
  // The pointers run round 32 bytes, two per character; adding 32 keeps the difference positive
  // when the tail has wrapped below the head.
  const int used = (*bios_word(kKbdTail) - *bios_word(kKbdHead) + 32) % 32 / 2;
  EXPECT_EQ(used, 15);  // 16 slots, one kept free to tell full from empty
  EXPECT_EQ(keyboard_acks(), 40u);
}

#include "host/windows_saver/conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using flyover::MouseGate;
using flyover::parse_saver_command;
using flyover::SaverCommand;
using Mode = SaverCommand::Mode;

// Every form Windows and its settings dialog use, and the slips a hand-made
// shortcut makes.
TEST(SaverCommand, ReadsWhatWindowsPasses) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    uint64_t window;
  };
  const Case cases[] = {
      {{}, Mode::settings, 0},
      {{"/s"}, Mode::fullscreen, 0},
      {{"/S"}, Mode::fullscreen, 0},
      {{"-s"}, Mode::fullscreen, 0},
      {{"/p", "1234"}, Mode::preview, 1234},
      {{"/P:1234"}, Mode::preview, 1234},
      {{"-p", "0010"}, Mode::preview, 10},  // decimal, not octal
      {{"/p", "18446744073709551615"}, Mode::preview, 18446744073709551615u},
      {{"/c"}, Mode::settings, 0},
      {{"/C:65794"}, Mode::settings, 65794},
      {{"-c", "65794"}, Mode::settings, 65794},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    SaverCommand command;
    command.window = 99;
    std::string error;
    ASSERT_TRUE(parse_saver_command(c.args, command, error)) << shown << ": " << error;
    EXPECT_EQ(command.mode, c.mode) << shown;
    EXPECT_EQ(command.window, c.window) << shown;
  }
}

TEST(SaverCommand, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> bad = {
      {"s"},           {"/"},
      {"/x"},          {"/a", "1234"},  // Windows 95's password dialog
      {"/save"},       {"/s", "1234"},
      {"/s:1234"},     {"/p"},
      {"/p:"},         {"/p", "0"},
      {"/p", "-5"},    {"/p", "+5"},
      {"/p", "0x1f"},  {"/p", "12a"},
      {"/p", ""},      {"/p", "18446744073709551616"},
      {"/p:12", "34"}, {"/p", "12", "34"},
      {"/c:", "12"},   {"/c:zz"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const std::string& a : args) shown += "'" + a + "' ";
    SaverCommand command;
    std::string error;
    EXPECT_FALSE(parse_saver_command(args, command, error)) << shown;
    EXPECT_FALSE(error.empty()) << shown;
  }
}

TEST(MouseGate, OnlyAMoveBeyondTheSlackFromTheFirstPlaceCounts) {
  MouseGate gate;
  EXPECT_FALSE(gate.moved_to(500, 400));  // where it was first seen
  EXPECT_FALSE(gate.moved_to(500, 400));  // the move Windows sends at the start
  EXPECT_FALSE(gate.moved_to(500 + MouseGate::kSlack, 400 - MouseGate::kSlack));
  // Drift back and forth around the first place, never adding up.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(gate.moved_to(500 - (i % 2) * 3, 400 + (i % 3)));
  EXPECT_TRUE(gate.moved_to(500 + MouseGate::kSlack + 1, 400));
  MouseGate other;
  other.moved_to(-1920, 0);  // a monitor left of the primary
  EXPECT_TRUE(other.moved_to(-1920, MouseGate::kSlack + 1));
  EXPECT_FALSE(other.moved_to(-1920 - MouseGate::kSlack, 0));
}

}  // namespace

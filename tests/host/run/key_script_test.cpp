/*
 * Feeds key scripts to the parser as text in memory and compares the events, or the line and
 * message of the error, with what is expected. A script line holds a pass number, an action and a
 * code, and becomes one event of a pass and a byte. The writer is checked by parsing its own lines
 * back, which ties the two formats together. Loading by file name is tried last, where the errors
 * come as one string that begins with the path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "host/run/key_script.h"

using namespace flyover;

namespace {

// Action words and key names match in either case, and a code may be a name or two hex digits.
// Spaces, tabs, a trailing comment and a CR before the LF must not change the event.
TEST(KeyScript, ParsesNamesHexBytesCommentsAndBlankLines) {
  std::istringstream in("# a comment line\n"
                        "\n"
                        "  3 down Up   # trailing comment\n"
                        "3\tup\tUp\r\n"
                        "5 byte E0\n"
                        "5 down 4d\n"
                        "7 up Esc\n"
                        "7 down Z\n"
                        "9 byte FA\n"
                        "11 DOWN esc\n"
                        "11 Up z\n"
                        "12 down LEFT\n");
  KeyScript script;
  ScriptError error;
  ASSERT_TRUE(parse_key_script(in, script, error)) << error.message;
  // A release is the press code with the top bit set: Up is 48 and C8, Z is 2C and AC. The byte
  // action passes its value on as it is, so E0 and FA arrive unchanged.
  const KeyEvent want[] = {{3, 0x48}, {3, 0xC8}, {5, 0xE0},  {5, 0x4D},  {7, 0x81},
                           {7, 0x2C}, {9, 0xFA}, {11, 0x01}, {11, 0xAC}, {12, 0x4B}};
  // The loop below indexes the events by the expected count, so a wrong size has to end the test
  // here.
  ASSERT_EQ(script.events.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(script.events[i].pass, want[i].pass) << i;
    EXPECT_EQ(script.events[i].byte, want[i].byte) << i;
  }
}

// What an editor may add: a UTF-8 byte-order mark, and lines ended by CR
// alone (old Mac files) as well as LF or CR LF; line numbers count them all.
TEST(KeyScript, ByteOrderMarkAndEveryLineEnd) {
  // CR LF must count as one line end, while the CR after it ends an empty line. Had the mark not
  // been dropped, the first pass number would not read as decimal.
  std::istringstream in("\xEF\xBB\xBF"
                        "1 down Up\r2 up Up\r\n\r3 down Left\n4 up Left");
  KeyScript script;
  ScriptError error;
  ASSERT_TRUE(parse_key_script(in, script, error)) << error.message;
  ASSERT_EQ(script.events.size(), 4u);
  EXPECT_EQ(script.events[0].byte, 0x48);
  EXPECT_EQ(script.events[3].pass, 4u);
  EXPECT_EQ(script.events[3].byte, 0xCB);

  std::istringstream bad("1 down Up\r\r3 push Up\r");
  EXPECT_FALSE(parse_key_script(bad, script, error));
  EXPECT_EQ(error.line, 3u);
}

// A recording must replay byte for byte, and read as a person would write it.
TEST(KeyScript, WrittenLinesParseBackToEveryByte) {
  EXPECT_EQ(key_script_line({12, 0x48}), "12 down Up");
  EXPECT_EQ(key_script_line({12, 0xAC}), "12 up Z");
  EXPECT_EQ(key_script_line({40, 0xE0}), "40 byte E0");
  // 1D comes back as a plain byte, the form that can hold a value whatever the names cover.
  EXPECT_EQ(key_script_line({41, 0x1D}), "41 byte 1D");
  std::string text;
  // Passes run from 1 to 256, because a script may neither use pass 0 nor let its passes decrease.
  for (unsigned b = 0; b < 256; ++b)
    text += key_script_line({b + 1, static_cast<uint8_t>(b)}) + "\n";
  std::istringstream in(text);
  KeyScript script;
  ScriptError error;
  ASSERT_TRUE(parse_key_script(in, script, error)) << error.message;
  ASSERT_EQ(script.events.size(), 256u);
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(script.events[b].pass, b + 1);
    EXPECT_EQ(script.events[b].byte, b);
  }
}

// Each text has one fault, and the line reported must count the blank and comment lines before it.
// The limits are tried one step over: 4097 characters where 4096 are allowed, and
// 18446744073709551616, which is 2 to the 64th and one more than a uint64_t holds. E0 is refused
// after down, though the byte action takes it.
TEST(KeyScript, BadLinesAreNamedByNumber) {
  const struct {
    std::string text;
    uint64_t line;
    const char* says;
  } cases[] = {
      {"1 down Up\n2 push Up\n", 2, "unknown action"},
      {"1 down Up\n\n# c\n4 down Escape\n", 4, "unknown key"},
      {"1 down Upp\n", 1, "unknown key"},
      {"1 down Up\n" + std::string(4097, '1') + "\n", 2, "line longer than 4096 bytes"},
      {"x down Up\n", 1, "not a decimal number"},
      {"-1 down Up\n", 1, "not a decimal number"},
      {"0 down Up\n", 1, "start at 1"},
      {"18446744073709551616 down Up\n", 1, "too large"},
      {"5 down Up\n4 up Up\n", 2, "must not decrease"},
      {"5 down\n", 1, "expected 'PASS ACTION CODE'"},
      {"5 down Up now\n", 1, "expected 'PASS ACTION CODE'"},
      {"5 down E0\n", 1, "not a scan code"},
      {"5 byte 100\n", 1, "unknown key"},
      {"5 byte G1\n", 1, "unknown key"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    KeyScript script;
    ScriptError error;
    EXPECT_FALSE(parse_key_script(in, script, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << " -> " << error.message;
  }
}

TEST(KeyScript, BinaryTextIsRefusedAtItsLine) {
  static const char raw[] = "1 down Up\n2 up Up\0\x01\n";
  // The length is given because a string built from the pointer alone would stop at the NUL
  // inside. Taking one off the size drops just the closing NUL of the literal.
  const std::string text(raw, sizeof raw - 1);
  std::istringstream in(text);
  KeyScript script;
  ScriptError error;
  EXPECT_FALSE(parse_key_script(in, script, error));
  EXPECT_EQ(error.line, 2u);
  EXPECT_NE(error.message.find("NUL"), std::string::npos) << error.message;
}

TEST(KeyScript, FileErrorsNameTheFile) {
  KeyScript script;
  std::string error;
  EXPECT_FALSE(load_key_script("/nonexistent/keys.txt", script, error));
  EXPECT_NE(error.find("/nonexistent/keys.txt"), std::string::npos) << error;
  EXPECT_FALSE(load_key_script("/", script, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  // Endless, but refused at its first byte.
  EXPECT_FALSE(load_key_script("/dev/zero", script, error));
  // The whole message is compared, which fixes its form as path, line number and text.
  EXPECT_EQ(error, "/dev/zero:1: not a text line (NUL byte)");
}

}  // namespace

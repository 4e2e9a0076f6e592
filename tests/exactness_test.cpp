// Whole-run regression: every trace line of two reference runs, as CRC-32s
// taken from the run that first matched the original's known-good traces
// (tests/fixtures/regenerate.sh remakes them and checks them).
// Any change to a frame byte, a float rounding or a generator draw shows
// here, with the first pass that differs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/crc32/crc32.h"
#include "host/run/key_script.h"
#include "host/run/scripted_run.h"
#include "host/run/trace.h"
#include "synthesis/plain.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string crc_hex(const std::string& s) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", flyover_crc32(0, s.data(), s.size()));
  return buf;
}

void expect_trace(const flyover::KeyScript* script, uint64_t frames, const std::string& fixture) {
  const std::vector<std::string> want = read_lines(std::string(FLYOVER_FIXTURES) + "/" + fixture);
  ASSERT_FALSE(want.empty()) << fixture;
  std::vector<std::string> got;
  flyover::ScriptedRun run;
  run.script = script;
  run.frames = frames;
  run.on_pass = [&](uint64_t p) { got.push_back(flyover::trace_line(p)); };
  run.run();
  ASSERT_EQ(got.size(), want.size()) << fixture;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(crc_hex(got[i]), want[i])
        << fixture << ": first difference at line " << i + 1 << ": " << got[i];
}

// The synthesis' plain paths, which only the page runs unless forced, make
// the same world as the lane paths here: the world line is the fixture's.
TEST(Exactness, TheWorldLineOnBothSynthesisPaths) {
  const std::vector<std::string> want =
      read_lines(std::string(FLYOVER_FIXTURES) + "/autopilot-3000.crc");
  ASSERT_FALSE(want.empty());
  std::string lines[2];
  for (bool plain : {false, true}) {
    flyover::plain_synthesis = plain;
    flyover::ScriptedRun run;
    run.frames = 0;
    run.on_pass = [&](uint64_t) { lines[plain] = flyover::world_line(); };
    run.run();
    flyover::plain_synthesis = false;
    EXPECT_EQ(crc_hex(lines[plain]), want[0]) << (plain ? "plain: " : "lanes: ") << lines[plain];
  }
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(Exactness, AutopilotCourseOf3000Passes) { expect_trace(nullptr, 3000, "autopilot-3000.crc"); }

TEST(Exactness, EveryKeyScriptEndingByEsc) {
  flyover::KeyScript script;
  std::string error;
  ASSERT_TRUE(
      flyover::load_key_script(std::string(FLYOVER_FIXTURES) + "/keys-basic.txt", script, error))
      << error;
  // The script presses Esc on pass 900, so 899 passes complete of the 1000 allowed.
  expect_trace(&script, 1000, "keys-basic.crc");
}

}  // namespace

#include "host/common/live_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/common/key_script.h"
#include "host/common/scripted_run.h"
#include "host/common/trace.h"
#include "machine/machine.h"

namespace flyover {
namespace {

// A live host's idle, unpaced: the bytes of `schedule` go out at the idle of
// that number (1-based), and the recorder keeps what a window would write.
struct LiveRun {
  std::map<uint64_t, std::vector<uint8_t>> schedule;
  LiveRecorder recorder{true, true};
  uint64_t idles = 0;
  std::string keys, trace;

  static void idle(void* ctx) {
    auto& r = *static_cast<LiveRun*>(ctx);
    r.recorder.begin_pass();
    ++r.idles;
    EXPECT_EQ(r.recorder.pass(), r.idles);
    if (auto it = r.schedule.find(r.idles); it != r.schedule.end()) {
      for (uint8_t b : it->second) {
        raise_keyboard_interrupt(b);
        r.recorder.delivered(b);
      }
    }
    r.keys += r.recorder.take_keys();
    r.trace += r.recorder.take_trace();
  }

  void run() {
    fresh_start();
    set_host({idle, nullptr, this});
    main();
    set_host({});
  }
};

std::string scripted_trace(const std::string& keys, uint64_t frames) {
  std::istringstream in(keys);
  KeyScript script;
  ScriptError error;
  EXPECT_TRUE(parse_key_script(in, script, error)) << error.line << ": " << error.message;
  std::string trace;
  ScriptedRun run;
  run.script = &script;
  run.frames = frames;
  run.on_pass = [&](uint64_t pass) {
    trace += (pass == 0 ? world_line() : pass_line(pass)) + "\n";
  };
  run.run();
  return trace;
}

TEST(LiveRecorder, ALiveRunReplaysWithItsOwnTrace) {
  LiveRun live;
  live.schedule = {
      {1, {0xE0, 0x48}},                              // Up, before the first pass
      {30, {0xE0, 0x4B, 0xE0, 0xCB}},                 // Left, in and out in one idle
      {31, {0x2C}},                                   // Z
      {60, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},     // Pause
      {61, {0xAC, 0xE0, 0xC8, 0x1E}},                 // let go; A, which has no name
      {200, {0x9E, 0x01}},                            // Esc ends it
  };
  live.run();
  EXPECT_EQ(live.idles, 200u);
  const std::string expected_keys =
      "1 byte E0\n1 down Up\n30 byte E0\n30 down Left\n30 byte E0\n30 up Left\n31 down Z\n"
      "60 byte E1\n60 byte 1D\n60 byte 45\n60 byte E1\n60 byte 9D\n60 byte C5\n"
      "61 up Z\n61 byte E0\n61 up Up\n61 byte 1E\n200 byte 9E\n200 down Esc\n";
  EXPECT_EQ(live.keys, expected_keys);
  // The world line and passes 1 to 199: the Esc test after the 200th idle ends it.
  EXPECT_EQ(std::count(live.trace.begin(), live.trace.end(), '\n'), 200);
  for (uint64_t frames : {199u, 200u, 1000u}) {
    SCOPED_TRACE(frames);
    EXPECT_EQ(scripted_trace(live.keys, frames), live.trace);
  }
}

TEST(LiveRecorder, KeepsOnlyWhatItWasAskedFor) {
  LiveRecorder none(false, false);
  none.begin_pass();
  none.delivered(0x01);
  EXPECT_EQ(none.take_keys(), "");
  EXPECT_EQ(none.take_trace(), "");
  EXPECT_EQ(none.completed(), 0u);
  none.begin_pass();
  EXPECT_EQ(none.pass(), 2u);
  EXPECT_EQ(none.completed(), 1u);
}

}  // namespace
}  // namespace flyover

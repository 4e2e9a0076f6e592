#include "host/live/live_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "flight/flight.h"
#include "host/input/scan_code.h"
#include "host/run/key_script.h"
#include "host/run/scripted_run.h"
#include "host/run/trace.h"
#include "machine/machine.h"

namespace flyover {
namespace {

// Key identities for the queue; any distinct numbers do.
enum : int { kUp, kLeft, kRight, kZ, kPause, kA, kEsc };

// A live host without a display or a clock: at the idle of pass P (1-based)
// the events of `live_keys[P]` go into the run's key queue, between the
// start of the idle and its delivery, as a window's event pump puts them.
struct HeadlessHost {
  LiveRun run;
  std::map<uint64_t, std::function<void(KeyQueue&)>> live_keys;
  std::string recording, trace;

  HeadlessHost() {
    run.record({"record", [this](const std::string& text, std::string&) {
                  recording += text;
                  return true;
                }});
    run.trace({"trace", [this](const std::string& text, std::string&) {
                 trace += text;
                 return true;
               }});
  }

  void fly() {
    fresh_start();
    set_host({[](void* ctx) {
                auto& h = *static_cast<HeadlessHost*>(ctx);
                h.run.begin_pass();
                if (auto it = h.live_keys.find(h.run.pass()); it != h.live_keys.end())
                  it->second(h.run.keys());
                h.run.deliver(raise_keyboard_interrupt);
              },
              nullptr, this});
    main();
    set_host({});
  }
};

void press(KeyQueue& q, int key, ScanCode code) {
  q.press(key, press_sequence(code), release_sequence(code));
}

constexpr ScanCode kUpKey = extended_key(0x48), kLeftKey = extended_key(0x4B),
                   kRightKey = extended_key(0x4D), kZKey = plain_key(0x2C), kAKey = plain_key(0x1E),
                   kEscKey = plain_key(0x01);

KeyScript parse(const std::string& text) {
  std::istringstream in(text);
  KeyScript script;
  ScriptError error;
  EXPECT_TRUE(parse_key_script(in, script, error)) << error.line << ": " << error.message;
  return script;
}

std::string scripted_trace(const std::string& keys, uint64_t frames) {
  const KeyScript script = parse(keys);
  std::string trace;
  ScriptedRun run;
  run.script = &script;
  run.frames = frames;
  run.on_pass = [&](uint64_t pass) { trace += trace_line(pass) + "\n"; };
  run.run();
  return trace;
}

uint64_t lines(const std::string& text) {
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(LiveRun, TheRecordingReplaysWithTheLiveTrace) {
  HeadlessHost live;
  live.live_keys = {
      {1, [](KeyQueue& q) { press(q, kUp, kUpKey); }},
      // In and out in one idle: the release waits a pass, so the loop sees it.
      {30,
       [](KeyQueue& q) {
         press(q, kLeft, kLeftKey);
         q.release(kLeft);
       }},
      {31, [](KeyQueue& q) { press(q, kZ, kZKey); }},
      {60, [](KeyQueue& q) { press(q, kPause, kPauseKey); }},
      {61,
       [](KeyQueue& q) {
         q.release(kZ);
         q.release(kUp);
         press(q, kA, kAKey);
       }},
      {200,
       [](KeyQueue& q) {
         q.release(kA);
         press(q, kEsc, kEscKey);
       }},
  };
  live.fly();
  EXPECT_EQ(live.run.pass(), 200u);
  EXPECT_FALSE(live.run.failed());
  const std::string expected =
      "1 byte E0\n1 down Up\n30 byte E0\n30 down Left\n31 byte E0\n31 up Left\n31 down Z\n"
      "60 byte E1\n60 byte 1D\n60 byte 45\n60 byte E1\n60 byte 9D\n60 byte C5\n"
      "61 up Z\n61 byte E0\n61 up Up\n61 byte 1E\n200 byte 9E\n200 down Esc\n";
  EXPECT_EQ(live.recording, expected);
  // The world line and passes 1 to 199: the Esc test after the 200th idle ends it.
  EXPECT_EQ(lines(live.trace), 200u);
  for (uint64_t frames : {199u, 200u, 1000u}) {
    SCOPED_TRACE(frames);
    EXPECT_EQ(scripted_trace(live.recording, frames), live.trace);
  }

  // Played back live, the recording flies the same course and records itself.
  HeadlessHost again;
  again.run.play(parse(live.recording), LiveRun::AfterScript::esc_only);
  again.fly();
  EXPECT_EQ(again.trace, live.trace);
  EXPECT_EQ(again.recording, live.recording);
}

TEST(LiveRun, APlayingScriptLetsOnlyEscThrough) {
  const std::string script = "5 byte E0\n5 down Up\n40 byte E0\n40 up Up\n";
  // Left goes down while the script plays and comes up after its end, Right
  // goes down after its end; Esc ends the run.
  auto left_then_right = [](uint64_t esc) {
    return std::map<uint64_t, std::function<void(KeyQueue&)>>{
        {10, [](KeyQueue& q) { press(q, kLeft, kLeftKey); }},
        {60, [](KeyQueue& q) { q.release(kLeft); }},
        {70, [](KeyQueue& q) { press(q, kRight, kRightKey); }},
        {esc, [](KeyQueue& q) { press(q, kEsc, kEscKey); }},
    };
  };
  struct Case {
    const char* name;
    LiveRun::AfterScript after;
    uint64_t esc;
    std::string recording;
  };
  const Case cases[] = {
      {"the window: nothing but Esc after the end", LiveRun::AfterScript::esc_only, 120,
       script + "120 down Esc\n"},
      {"the page: the keys steer after the end", LiveRun::AfterScript::keys_steer, 120,
       script + "70 byte E0\n70 down Right\n120 down Esc\n"},
      {"Esc ends the run while the script plays", LiveRun::AfterScript::keys_steer, 20,
       "5 byte E0\n5 down Up\n20 down Esc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessHost live;
    live.run.play(parse(script), c.after);
    EXPECT_TRUE(live.run.playing());
    live.live_keys = left_then_right(c.esc);
    bool played_to_40 = false;
    live.live_keys[41] = [&](KeyQueue&) { played_to_40 = !live.run.playing(); };
    live.live_keys[39] = [&](KeyQueue&) { EXPECT_TRUE(live.run.playing()); };
    live.fly();
    EXPECT_EQ(live.run.pass(), c.esc);
    EXPECT_EQ(live.recording, c.recording);
    EXPECT_EQ(live.trace, scripted_trace(c.recording, 1000));
    if (c.esc > 41) {
      EXPECT_TRUE(played_to_40) << "still playing after the script's last event";
    }
  }
}

TEST(LiveRun, AFailedWriteLetsTheFlightGoOn) {
  HeadlessHost live;
  int writes = 0;
  std::string written;
  live.run.trace({"--trace t.trace", [&](const std::string& text, std::string& why) {
                    if (++writes == 3) {
                      why = "No space left on device";
                      return false;
                    }
                    written += text;
                    return true;
                  }});
  std::vector<std::string> reports;
  live.run.on_failure([&](const std::string& message) { reports.push_back(message); });
  live.live_keys = {
      {2, [](KeyQueue& q) { press(q, kUp, kUpKey); }},
      {50, [](KeyQueue& q) { press(q, kEsc, kEscKey); }},
  };
  live.fly();
  EXPECT_EQ(live.run.pass(), 50u);
  EXPECT_TRUE(live.run.failed());
  EXPECT_EQ(reports, std::vector<std::string>{"--trace t.trace: No space left on device"});
  EXPECT_EQ(writes, 3) << "the failed output was written to again";
  // The world line and pass 1 went out before the failure.
  EXPECT_EQ(written, scripted_trace("", 1));
  // The other output is whole.
  EXPECT_EQ(live.recording, "2 byte E0\n2 down Up\n50 down Esc\n");
}

}  // namespace
}  // namespace flyover

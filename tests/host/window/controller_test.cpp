/*
 * Drives a virtual SDL game controller and checks the keyboard bytes its controls turn into. Input
 * set on the joystick reaches the controllers object through SDL's event queue, its state goes to
 * the pad keys, and these fill a key queue that is emptied once a pass. The first test checks each
 * control's press, repeat and release. The second flies the engine through a live run, records the
 * keys and the trace, and replays the recording to get the same trace. SDL input moves on only
 * when events are pumped, so each pass pumps before it reads the state.
 */
#include "host/window/controller.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "host/live/live_run.h"
#include "host/run/key_script.h"
#include "host/run/scripted_run.h"
#include "host/run/trace.h"
#include "machine/machine.h"

namespace flyover {
namespace {

using Bytes = std::vector<uint8_t>;

// One virtual controller, plugged in through SDL's own device events.
class VirtualPad : public ::testing::Test {
 public:
  void SetUp() override {
    // Lets joystick input through without a focused window, which this test does not have.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // With this type and the full counts, SDL's controller button and axis values serve directly
    // as the joystick's own indexes in the helpers below.
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    // Attaching only queues the device event; pumping hands it to the controllers object, which
    // opens the device.
    pump();
    ASSERT_EQ(controllers_.count(), 1u) << "the controller was not opened from its event";
    // SDL finds a joystick by instance id only while it is open, so this has to follow the pump.
    // The pointer is borrowed and is not closed here.
    joystick_ = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index_));
    ASSERT_NE(joystick_, nullptr);
  }
  void TearDown() override {
    SDL_JoystickDetachVirtual(index_);
    // The removal event must be handled before SDL_Quit, while the device can still be closed.
    pump();
    EXPECT_EQ(controllers_.count(), 0u) << "the controller was not closed when it went";
    SDL_Quit();
  }

  void pump() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) controllers_.event(e);
  }
  // Only stores the new value; it shows in the controller's state after the next pump.
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }

  // One pass: what the controller holds now goes through to the bytes.
  Bytes pass() {
    pump();
    pad_.update(controllers_.state());
    Bytes out;
    keys_.deliver_pass([&](uint8_t b) { out.push_back(b); });
    return out;
  }

  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  Controllers controllers_;
  // Declared before the pad keys, which are built from it, as members are initialised in order of
  // declaration.
  KeyQueue keys_;
  PadKeys pad_{keys_};
};

TEST_F(VirtualPad, EachControlSendsItsKeysBytes) {
  struct Case {
    const char* name;
    int button;  // or -1 for the stick
    SDL_GameControllerAxis axis;
    Sint16 value;
    Bytes press;
  };
  const Case cases[] = {
      {"D-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, {}, 0, {0xE0, 0x48}},
      {"D-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, {}, 0, {0xE0, 0x50}},
      {"D-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, {}, 0, {0xE0, 0x4B}},
      {"D-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {}, 0, {0xE0, 0x4D}},
      {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, {0xE0, 0x48}},
      {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, {0xE0, 0x50}},
      {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -20000, {0xE0, 0x4B}},
      {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 20000, {0xE0, 0x4D}},
      {"A", SDL_CONTROLLER_BUTTON_A, {}, 0, {0x2C}},
      {"Start", SDL_CONTROLLER_BUTTON_START, {}, 0, {0x01}},
      {"Back", SDL_CONTROLLER_BUTTON_BACK, {}, 0, {0x01}},
  };
  // Each round ends with the control let go and its release delivered, so the next begins with
  // nothing held.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = [&](bool on) {
      if (c.button >= 0) {
        button(static_cast<SDL_GameControllerButton>(c.button), on);
      } else {
        axis(c.axis, on ? c.value : Sint16{0});
      }
    };
    set(true);
    EXPECT_EQ(pass(), c.press);
    // Held: quiet for half a second of passes, then the press again every
    // tenth of a second, as a held key repeats.
    for (int n = 1; n <= 50; ++n) {
      // At about 70 passes a second, half a second is 35 passes and a tenth is 7, which gives 35,
      // 42 and 49.
      const bool repeats = n == 35 || n == 42 || n == 49;
      ASSERT_EQ(pass(), repeats ? c.press : Bytes{}) << "pass " << n << " held";
    }
    set(false);
    Bytes release = c.press;
    // Only the last byte takes the release bit: E0 48 becomes E0 C8, and a lone 2C becomes AC.
    release.back() |= 0x80;
    EXPECT_EQ(pass(), release);
    EXPECT_EQ(pass(), Bytes{});
  }
  // Buttons outside the table and the small moves of a stick send nothing.
  button(SDL_CONTROLLER_BUTTON_B, true);
  button(SDL_CONTROLLER_BUTTON_Y, true);
  // 12000 has to stay quiet where 20000 counted as a push in the table above.
  axis(SDL_CONTROLLER_AXIS_LEFTX, 12000);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_EQ(pass(), Bytes{});
}

// The engine flown by the controller and recorded as a live host does; the
// recording replays in the scripted run with the same trace.
TEST_F(VirtualPad, AControllerFlightRecordsAndReplays) {
  struct Live {
    VirtualPad* pad = nullptr;
    LiveRun run;
    // Built on the live run's own queue, so the controller's keys take the path that is recorded.
    // It must stay after the run in the struct.
    PadKeys pad_keys{run.keys()};
    std::string keys, trace;
  } live;
  live.pad = this;
  live.run.record({"keys", [&](const std::string& text, std::string&) {
                     live.keys += text;
                     return true;
                   }});
  live.run.trace({"trace", [&](const std::string& text, std::string&) {
                    live.trace += text;
                    return true;
                  }});
  // The callback captures nothing and gets its state through the context pointer. The pass begins
  // first so that its number is current; then input is changed, pumped, turned into keys and
  // delivered. A button set at pass 5 is thus recorded at pass 5.
  set_host({[](void* ctx) {
              auto& l = *static_cast<Live*>(ctx);
              VirtualPad& p = *l.pad;
              l.run.begin_pass();
              const uint64_t n = l.run.pass();
              if (n == 5) p.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
              if (n == 20) p.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
              if (n == 40) p.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
              if (n == 45) p.button(SDL_CONTROLLER_BUTTON_A, true);
              if (n == 110) p.button(SDL_CONTROLLER_BUTTON_A, false);
              if (n == 120) p.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
              // Start sends Esc, which ends the flight, so main returns with the pass count at
              // 300.
              if (n == 300) p.button(SDL_CONTROLLER_BUTTON_START, true);
              p.pump();
              l.pad_keys.update(p.controllers_.state());
              l.run.deliver(raise_keyboard_interrupt);
            },
            nullptr, &live});
  fresh_start();
  main();
  // The host holds a pointer to a local of this test, so it is cleared before that goes away.
  set_host({});
  button(SDL_CONTROLLER_BUTTON_START, false);
  EXPECT_EQ(live.run.pass(), 300u);
  EXPECT_NE(live.keys.find("5 down Up\n"), std::string::npos) << live.keys;
  EXPECT_NE(live.keys.find("45 down Z\n"), std::string::npos) << live.keys;
  EXPECT_NE(live.keys.find("300 down Esc\n"), std::string::npos) << live.keys;

  std::istringstream in(live.keys);
  KeyScript script;
  ScriptError error;
  ASSERT_TRUE(parse_key_script(in, script, error)) << error.message;
  std::string replayed;
  ScriptedRun run;
  run.script = &script;
  // More than the 300 passes flown, so a replay that missed the Esc would run on and its trace
  // would differ.
  run.frames = 400;
  run.on_pass = [&](uint64_t p) { replayed += trace_line(p) + "\n"; };
  run.run();
  EXPECT_EQ(replayed, live.trace);
}

}  // namespace
}  // namespace flyover

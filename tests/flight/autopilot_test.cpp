/*
 * Drives the autopilot with generator states searched out to give chosen draws, then checks the
 * flight state and the number of draws used. A case lists one condition per draw; state_for turns
 * the list into a starting state, and run_step resets flight, sets the start fields and the
 * generator, and makes one autopilot call. The later tests run the whole program through
 * ScriptedRun instead and record flight after each pass, to pin the course from a fresh start and
 * the handover to the keys and back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "flight/flight.h"
#include "host/run/scripted_run.h"
#include "tests/support.h"

using namespace flyover;

namespace {

// Draw conditions by remainder: each entry tests one draw of the sequence.
using Draw = std::function<bool(int)>;
Draw mod(int m, int r) {
  return [=](int v) { return v % m == r; };
}
Draw not_mod(int m, int r) {
  return [=](int v) { return v % m != r; };
}
// Accepts anything but still uses up a draw, which keeps the later conditions lined up with
// theirs.
Draw any_draw() {
  return [](int) { return true; };
}

// Each candidate state is played forward one draw per condition and dropped at the first mismatch.
// Draws past the end of the list are left open, so a case must name every draw its outcome rests
// on.
uint32_t state_for(const std::vector<Draw>& draws) {
  return test::state_where([&](const std::function<int()>& next) {
    for (const Draw& d : draws)
      if (!d(next())) return false;
    return true;
  });
}

struct Start {
  // The braces below fill these in order: {1, 0, -10, 0, 1} is forward at 1 with ten steps of a
  // right turn to go. Negative angles go with turning_rt, positive ones with turning_lt.
  int16_t fd = 1, bk = 0, turn = 0, lt = 0, rt = 0;
};

void run_step(const Start& st, uint32_t state) {
  flight = FlightState{};
  flight.moving_fd = st.fd;
  flight.moving_bk = st.bk;
  flight.turn_angle = st.turn;
  flight.turning_lt = st.lt;
  flight.turning_rt = st.rt;
  flight.running = 1;
  rand_state = state;
  autopilot();
}

TEST(Autopilot, RulesOnChosenDraws) {
  const struct {
    const char* what;
    Start start;
    std::vector<Draw> draws;  // r1, then the roll's r2 r3 r4 if any, r5, r6
    int used;                 // draws the step must take
    // The values after the step. A roll gives (r2 % 512 - 256) / (r3 % 16 + 1), kept if r4 is odd,
    // and the same pass then steps it by one towards 0. In the first case 52 - 256 = -204, over 6
    // is -34, stepped to -33, a right turn.
    int16_t turn, lt, rt, fd;
  } cases[] = {
      {"r1 = 50 forces a roll mid-turn: -204/6 = -34, then the step",
       {1, 0, -10, 0, 1},
       {mod(25, 0), mod(512, 52), mod(16, 5), mod(2, 1), not_mod(50, 1)},
       5,
       -33,
       0,
       1,
       1},
      {"r1 = 51 while moving: no roll, straight to the speed roll",
       {1, 0, 7, 1, 0},
       {mod(25, 1), not_mod(50, 1)},
       2,
       6,
       1,
       0,
       1},
      {"-15 / 16 truncates to 0",
       {1, 0, 0},
       {mod(25, 0), mod(512, 241), mod(16, 15), mod(2, 1), not_mod(50, 1)},
       5,
       0,
       0,
       0,
       1},
      {"-256 / 3 truncates to -85",
       {1, 0, 0},
       {mod(25, 0), mod(512, 0), mod(16, 2), mod(2, 1), not_mod(50, 1)},
       5,
       -84,
       0,
       1,
       1},
      {"positive q turns left",
       {1, 0, 0},
       {mod(25, 0), mod(512, 511), mod(16, 0), mod(2, 1), not_mod(50, 1)},
       5,
       254,
       1,
       0,
       1},
      {"r4 even cancels any turn",
       {1, 0, -50, 0, 1},
       {mod(25, 0), mod(512, 3), mod(16, 0), mod(2, 0), not_mod(50, 1)},
       5,
       0,
       0,
       0,
       1},
      {"turn -1 ends with both commands off",
       {1, 0, -1, 0, 1},
       {not_mod(25, 0), not_mod(50, 1)},
       2,
       0,
       0,
       0,
       1},
      {"turn 1 ends with both commands off",
       {1, 0, 1, 1, 0},
       {not_mod(25, 0), not_mod(50, 1)},
       2,
       0,
       0,
       0,
       1},
      {"standing still always rolls: five draws",
       {0, 0, 0},
       {not_mod(25, 0), any_draw(), any_draw(), mod(2, 0), not_mod(50, 1)},
       5,
       0,
       0,
       0,
       0},
      {"backward on: no roll", {0, 1, 0}, {not_mod(25, 0), not_mod(50, 1)}, 2, 0, 0, 0, 0},
      {"r5 = 1 fires the speed roll",
       {1, 0, 0},
       {not_mod(25, 0), [](int v) { return v == 1; }, mod(4, 0)},
       3,
       0,
       0,
       0,
       0},
      {"r5 = 51 fires too",
       {1, 0, 0},
       {not_mod(25, 0), [](int v) { return v == 51; }, mod(4, 3)},
       3,
       0,
       0,
       0,
       3},
      {"r5 = 0 does not", {1, 0, 0}, {not_mod(25, 0), [](int v) { return v == 0; }}, 2, 0, 0, 0, 1},
      {"r5 = 50 does not",
       {1, 0, 0},
       {not_mod(25, 0), [](int v) { return v == 50; }},
       2,
       0,
       0,
       0,
       1},
  };
  for (const auto& c : cases) {
    const uint32_t state = state_for(c.draws);
    run_step(c.start, state);
    SCOPED_TRACE(c.what);
    // Checks the exact number of draws: an extra one could leave the flight fields right here and
    // still shift every later decision.
    EXPECT_EQ(rand_state, ref::advance(state, c.used));
    EXPECT_EQ(flight.turn_angle, c.turn);
    EXPECT_EQ(flight.turning_lt, c.lt);
    EXPECT_EQ(flight.turning_rt, c.rt);
    EXPECT_EQ(flight.moving_fd, c.fd);
    EXPECT_EQ(flight.moving_bk, c.start.bk);  // never written
    EXPECT_EQ(flight.running, 1);             // never written
  }
}

TEST(Autopilot, ATurnOf34KeepsItsCommandFor33Passes) {
  // 34 quiet passes: no forced roll, no speed roll.
  std::vector<Draw> quiet;
  for (int p = 0; p < 34; ++p) {
    quiet.push_back(not_mod(25, 0));
    quiet.push_back(not_mod(50, 1));
  }
  run_step({1, 0, -34}, state_for(quiet));
  // run_step was pass 1, so its command counts. Passes 1 to 33 leave -33 to -1 with the command
  // on; pass 34 reaches 0 and switches it off.
  int on = flight.turning_rt;
  for (int p = 2; p <= 34; ++p) {
    autopilot();
    on += flight.turning_rt;
    EXPECT_EQ(flight.turning_lt, 0);
  }
  EXPECT_EQ(on, 33);
  EXPECT_EQ(flight.turn_angle, 0);
  EXPECT_EQ(flight.turning_rt, 0);
}

TEST(Autopilot, CourseFromAFreshStart) {
  std::vector<FlightState> at{};
  ScriptedRun run;
  run.frames = 30;
  run.on_pass = [&](uint64_t) { at.push_back(flight); };
  run.run();
  // on_pass is also called for pass 0, before the first frame, so 30 frames give 31 records and
  // at[p] is the state after pass p.
  ASSERT_EQ(at.size(), 31u);
  EXPECT_EQ(at[1].moving_fd, 1);
  EXPECT_EQ(at[1].turn_angle, 0);
  EXPECT_EQ(at[1].as, 0.0f);
  for (int p = 1; p < 14; ++p) EXPECT_EQ(at[p].moving_fd, 1) << p;
  EXPECT_EQ(at[14].moving_fd, 3);
  EXPECT_EQ(at[16].moving_fd, 3);
  EXPECT_EQ(at[17].moving_fd, 2);
  EXPECT_EQ(at[22].turn_angle, 0);
  EXPECT_EQ(at[23].turn_angle, -33);
  EXPECT_EQ(at[23].turning_rt, 1);
  EXPECT_EQ(at[24].moving_fd, 2);
  EXPECT_EQ(at[25].moving_fd, 1);
}

TEST(Autopilot, ResumesFromTheTurnItLeftAfterTheKeys) {
  std::vector<FlightState> at{};
  std::vector<uint32_t> rng{};
  KeyScript script{{{30, 0xFA}}};  // an event that holds no key
  ScriptedRun run;
  run.script = &script;
  run.frames = 160;
  run.on_pass = [&](uint64_t) {
    at.push_back(flight);
    rng.push_back(rand_state);
  };
  run.run();
  ASSERT_EQ(at.size(), 161u);
  // Mid-turn when the keys take over; the keys leave turn_angle alone.
  ASSERT_NE(at[29].turn_angle, 0);
  for (int p = 30; p <= 156; ++p) {
    ASSERT_EQ(at[p].turn_angle, at[29].turn_angle) << p;
    ASSERT_EQ(at[p].turning_rt, 0) << p;
  }
  // Pass 157 = 30 + 127: the autopilot steps on from where it was. Its first
  // draw there does not force a new turn, so the old one goes on.
  EXPECT_NE(rng[157], rng[156]);
  ASSERT_NE(ref::next_value(rng[156]) % 25, 0);
  // The turn stood at -33 after pass 23 and moves one step a pass, which makes -27 after pass 29,
  // the last before the key event.
  EXPECT_EQ(at[29].turn_angle, -27);
  EXPECT_EQ(at[157].turn_angle, -26);
}

}  // namespace

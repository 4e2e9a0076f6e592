// A flight flown live, at a host's pace and from its keys, whatever the host:
// which bytes reach the machine on each pass (the live keys, or a key script
// played back as the scripted run plays it, with only Esc let through), and
// what the run leaves behind as it goes, numbered as the scripted run numbers
// its passes: the bytes the machine received, as key-script lines, and the
// trace. Replaying the recording with the scripted run gives the same trace.
//
// The host calls `begin_pass` at the start of every idle, queues its key
// events in `keys()` meanwhile, and calls `deliver` at the end of the idle;
// whole passes reach the outputs, never part of one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/input/key_queue.h"
#include "host/run/key_script.h"

namespace flyover {

class LiveRun {
 public:
  // Where a recording or a trace goes: `append` writes the text in one
  // piece, or returns false with `why` set. `name` heads the message when it
  // fails ("--trace live.trace").
  struct Output {
    std::string name;
    std::function<bool(const std::string& text, std::string& why)> append;
  };
  // What happens once the script's events are all out: the live keys steer
  // again (the page), or they go on doing nothing but Esc (the window).
  enum class AfterScript { keys_steer, esc_only };

  LiveRun() = default;
  LiveRun(const LiveRun&) = delete;  // the playback points into `script_`
  LiveRun& operator=(const LiveRun&) = delete;

  // Set up before the first idle.
  void play(KeyScript script, AfterScript after);
  // `header` goes out with the first pass's lines.
  void record(Output output, std::string header = {}) {
    record_ = std::move(output);
    keys_text_ = std::move(header);
  }
  void trace(Output output) { trace_ = std::move(output); }
  // Told once of each output that fails, with "NAME: WHY"; the flight goes
  // on without that output.
  void on_failure(std::function<void(const std::string& message)> report) {
    report_ = std::move(report);
  }

  KeyQueue& keys() { return keys_; }

  // Opens the next pass: bytes delivered from here on come before its Esc
  // test. The trace gains the line of the pass just completed (the world
  // line at the first idle).
  void begin_pass();
  // Sends the pass's bytes (the script's, then the live keys') and writes
  // what the pass added to the outputs.
  void deliver(const std::function<void(uint8_t)>& send);

  // Whether events of the script remain to be sent.
  bool playing() const { return playback_.playing(); }
  // The pass being delivered to (1-based; 0 before the first idle), and the
  // passes completed, whose last frame is the one on display.
  uint64_t pass() const { return pass_; }
  uint64_t completed() const { return pass_ == 0 ? 0 : pass_ - 1; }
  // Whether an output failed.
  bool failed() const { return failed_; }

 private:
  void gate_keys();
  void write(Output& output, std::string& text);

  KeyQueue keys_;
  KeyScript script_;
  ScriptPlayback playback_;
  bool scripted_ = false;
  AfterScript after_ = AfterScript::keys_steer;
  Output record_, trace_;
  std::string keys_text_, trace_text_;
  std::function<void(const std::string&)> report_;
  uint64_t pass_ = 0;
  bool failed_ = false;
};

}  // namespace flyover

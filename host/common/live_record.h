// What a live run leaves behind as it goes, numbered as the scripted run
// numbers its passes: the keyboard bytes the machine received, as key-script
// lines, and the trace. A host calls `begin_pass` at the start of every idle,
// reports each byte it delivers in that idle, and takes the text once the
// bytes are out, so that whole passes reach its files and never part of one.
// Replaying the key lines with the scripted run then gives the same trace.
#pragma once
#include <cstdint>
#include <string>

namespace flyover {

class LiveRecorder {
 public:
  LiveRecorder(bool keys, bool trace) : keys_on_(keys), trace_on_(trace) {}

  // Opens the next pass: the bytes delivered from here on are delivered
  // before its Esc test. Adds the trace line of the pass just completed (the
  // world line at the first idle).
  void begin_pass();
  void delivered(uint8_t byte);

  // The pass being delivered to (1-based; 0 before the first idle), and the
  // passes completed, whose last frame is the one on display.
  uint64_t pass() const { return pass_; }
  uint64_t completed() const { return pass_ == 0 ? 0 : pass_ - 1; }

  // The text added since the last take, whole lines only.
  std::string take_keys();
  std::string take_trace();

 private:
  bool keys_on_, trace_on_;
  uint64_t pass_ = 0;
  std::string keys_, trace_;
};

}  // namespace flyover

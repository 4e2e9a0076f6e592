// The window's live run: its options turned into the key script to play and
// the files the recording and the trace go to as the flight goes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/input/key_queue.h"
#include "host/live/live_run.h"
#include "host/live/log_file.h"
#include "host/live/options.h"

namespace flyover {

class LiveSession {
 public:
  // Loads the script to play; on failure `error` is the whole message
  // (naming the option and the file).
  bool load(const WindowOptions& options, std::string& error);
  // Opens the files and empties them, all or none: called once nothing
  // else can stop the run from starting, so a failed start leaves every
  // file as it was.
  bool open(const WindowOptions& options, std::string& error);

  // Where the window's key events go. While a script plays, only an Esc
  // press from here reaches the machine.
  KeyQueue& keys() { return run_.keys(); }
  // Presses Esc for the flight, which ends at this pass's Esc test its own
  // way, as if a user had pressed it: how a screensaver ends its flight.
  void press_esc();

  // At the start of each idle, and at its end: delivers the pass's bytes
  // through `send` and writes the pass to the files.
  void begin_pass() { run_.begin_pass(); }
  void deliver(const std::function<void(uint8_t)>& send) { run_.deliver(send); }

  // The passes completed; the frame on display is the last one's.
  uint64_t completed() const { return run_.completed(); }
  // Whether a file could not be written; each failure is reported once.
  bool failed() const { return run_.failed(); }

 private:
  LiveRun::Output output(LogFile& file, const char* option);

  LiveRun run_;
  LogFile record_, trace_;
};

}  // namespace flyover

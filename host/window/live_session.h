// The flight's side of the window's idle: which bytes reach the machine on
// each pass (the live keys, or a key script played back at the window's
// pace) and the recording and trace written as the flight goes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/common/key_queue.h"
#include "host/common/key_script.h"
#include "host/common/live_record.h"
#include "host/window/log_file.h"
#include "host/window/options.h"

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
  KeyQueue& keys() { return keys_; }
  bool playing() const { return playing_; }

  // At the start of each idle, and at its end: delivers the pass's bytes
  // through `send` and writes the pass to the files.
  void begin_pass();
  void deliver(const std::function<void(uint8_t)>& send);

  // The passes completed; the frame on display is the last one's.
  uint64_t completed() const { return recorder_.completed(); }
  // Whether a file could not be written; each failure is reported once.
  bool failed() const { return failed_; }

 private:
  void write(LogFile& file, const char* option, const std::string& text);

  KeyQueue keys_;
  bool playing_ = false;
  KeyScript script_;
  size_t next_event_ = 0;
  bool esc_sent_ = false;
  LiveRecorder recorder_{false, false};
  LogFile record_, trace_;
  bool header_due_ = false;
  bool failed_ = false;
};

}  // namespace flyover

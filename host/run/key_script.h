// Key scripts: which keyboard bytes reach the machine on which pass.
//   PASS ACTION CODE    # comment
// ACTION is down (press byte), up (release byte) or byte (raw byte); CODE is
// a key name (Esc, Z, Up, Down, Left, Right) or a hex byte. Names and
// actions are read in any case; lines end in LF, CR LF or CR; a leading
// UTF-8 byte-order mark is skipped; a script holds at most 64 MiB.
#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace flyover {

struct KeyEvent {
  uint64_t pass;  // 1-based; delivered before that pass's Esc test
  uint8_t byte;
};

struct KeyScript {
  std::vector<KeyEvent> events;  // in delivery order
};

// A script delivered pass by pass, as every host numbers passes: the events
// of pass P go out at the idle just before P's Esc test.
class ScriptPlayback {
 public:
  ScriptPlayback() = default;
  explicit ScriptPlayback(const KeyScript* script) : script_(script) {}

  // Sends every event not yet sent whose pass is `pass` or earlier.
  void deliver(uint64_t pass, const std::function<void(uint8_t)>& send);
  // Whether events remain to be sent.
  bool playing() const { return script_ && next_ < script_->events.size(); }

 private:
  const KeyScript* script_ = nullptr;
  size_t next_ = 0;
};

struct ScriptError {
  uint64_t line = 0;  // 1-based; 0 when the script could not be read at all
  std::string message;
};

// A decimal count (a pass number, a number of frames): digits only, at most
// 2^64 - 1. Returns false and says why, quoting the text.
bool parse_count(const std::string& text, uint64_t& value, std::string& why);

// Parses a whole script. Returns false and fills `error` on the first bad line.
bool parse_key_script(std::istream& in, KeyScript& script, ScriptError& error);

// One script line that delivers `event` ("12 down Up", "40 byte E0"), without
// its newline: a name with down or up where one says the byte exactly, so a
// person can read a recorded flight, and byte for the rest.
std::string key_script_line(const KeyEvent& event);

// Reads and parses a file, or standard input for "-"; errors name the file
// ("stdin" for "-") and line ("FILE:LINE: ...").
bool load_key_script(const std::string& path, KeyScript& script, std::string& error);

}  // namespace flyover

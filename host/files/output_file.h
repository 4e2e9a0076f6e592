// An output file that appears under its name only once it is complete: bytes
// go to a temporary file in the same directory, which replaces the target by
// rename when everything has been written and flushed.
//
// Only a regular file (or a name not yet taken) is ever replaced. A symbolic
// link is followed and its target written, the link itself left alone; a
// target that is not a regular file (a device, a pipe, a socket) and a
// process's descriptor reached through /proc (/dev/stdout, /dev/fd/N) are
// written in place, so that /dev/stdout goes where standard output goes and
// /dev/full reports its error.
#pragma once
#include <cstdio>
#include <string>

namespace flyover {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons an uncommitted file

  // Opens for writing; on failure `error` says why (without the path).
  bool open(const std::string& path, std::string& error);
  FILE* stream() const { return file_; }
  const std::string& path() const { return path_; }

  // Flushes, closes and moves the file into place; false (and the temporary
  // removed) if any byte could not be written.
  bool commit(std::string& error);
  // Closes and removes the temporary; the target is left as it was.
  void abandon();

 private:
  FILE* file_ = nullptr;
  std::string path_;
  std::string target_;  // the regular file the temporary replaces
  std::string temp_;    // empty when writing in place
  int slot_ = -1;       // where the temporary is registered for signal clean-up
};

// Makes each ending signal (platform::ending_signals) remove the
// temporaries of open files before
// the process ends by it, so an interrupted capture leaves no litter and
// its status still names the signal. `also`, if given, runs first and must
// be async-signal-safe.
void remove_temporaries_on_signals(void (*also)() = nullptr);

// While one lives, an ending signal waits: the process ends by it, as
// above, when the last goes, so that what it guards (a trace's lines, a
// temporary not yet registered) is never cut short. Whichever thread takes
// the signal, it waits. Another a second or more later ends the process at
// once, so that a write stuck on a reader that reads no more can still be
// stopped.
class EndingHeld {
 public:
  EndingHeld();
  ~EndingHeld();
  EndingHeld(const EndingHeld&) = delete;
  EndingHeld& operator=(const EndingHeld&) = delete;
  // Whether a signal waits, for write_lines' `stop`.
  static bool signalled();
};

}  // namespace flyover

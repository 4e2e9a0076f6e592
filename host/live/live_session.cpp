/*
 * Connects the window's options to a `LiveRun`: `load` hands it the script, and `open` gives it
 * one output for each log file named. During the flight the run writes through those outputs,
 * which append to the session's own `LogFile` members.
 */
#include "host/live/live_session.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "flight/flight.h"
#include "host/input/scan_code.h"

namespace flyover {

bool LiveSession::load(const WindowOptions& options, std::string& error) {
  if (!options.play.empty()) {
    KeyScript script;
    if (!load_key_script(options.play, script, error)) {
      error = "--play " + error;
      return false;
    }
    run_.play(std::move(script), LiveRun::AfterScript::esc_only);
  }
  return true;
}

bool LiveSession::open(const WindowOptions& options, std::string& error) {
  std::string why;
  // An empty path leaves its option off. If either file fails to open, both are abandoned, and
  // `start` is reached only when every named file has opened.
  for (auto [file, option, path] : {std::tuple{&record_, "--record", &options.record},
                                    std::tuple{&trace_, "--trace", &options.trace}}) {
    if (path->empty() || file->open(*path, why)) continue;
    error = std::string(option) + " " + *path + ": " + why;
    record_.abandon();
    trace_.abandon();
    return false;
  }
  record_.start();
  trace_.start();
  // The header goes out with the first pass, so that a device that takes
  // no bytes (/dev/full) fails the recording as it fails the trace: during
  // the run.
  if (record_.is_open())
    run_.record(output(record_, "--record"),
                "# flyover --record: the keyboard bytes of a live flight; replay with "
                "flyover --play FILE or flyover-capture --keys FILE\n");
  if (trace_.is_open()) run_.trace(output(trace_, "--trace"));
  run_.on_failure(
      [](const std::string& message) { std::fprintf(stderr, "flyover: %s\n", message.c_str()); });
  return true;
}

LiveRun::Output LiveSession::output(LogFile& file, const char* option) {
  return {std::string(option) + " " + file.path(),
          [&file](const std::string& text, std::string& why) {
            if (file.append(text, why)) return true;
            std::string ignored;
            // The message from closing is dropped so that `why` still tells why the append failed.
            file.close(ignored);
            return false;
          }};
}

void LiveSession::press_esc() {
  const ScanCode esc = plain_key(kScanEsc);
  // Only the press is queued here; its release bytes wait under key -1 until that key is released
  // or `release_all` runs.
  keys().press(-1, press_sequence(esc), release_sequence(esc));
}

}  // namespace flyover

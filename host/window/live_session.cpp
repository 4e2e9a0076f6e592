#include "host/window/live_session.h"

#include <cstdio>
#include <utility>

namespace flyover {

bool LiveSession::open(const WindowOptions& options, std::string& error) {
  if (!options.play.empty()) {
    KeyScript script;
    if (!load_key_script(options.play, script, error)) {
      error = "--play " + error;
      return false;
    }
    run_.play(std::move(script), LiveRun::AfterScript::esc_only);
  }
  std::string why;
  if (!options.record.empty()) {
    if (!record_.open(options.record, why)) {
      error = "--record " + options.record + ": " + why;
      return false;
    }
    if (!record_.append("# flyover --record: the keyboard bytes of a live flight; replay with "
                        "flyover --play FILE or flyover-capture --keys FILE\n",
                        why)) {
      error = "--record " + options.record + ": " + why;
      return false;
    }
  }
  if (!options.trace.empty() && !trace_.open(options.trace, why)) {
    error = "--trace " + options.trace + ": " + why;
    return false;
  }
  if (record_.is_open()) run_.record(output(record_, "--record"));
  if (trace_.is_open()) run_.trace(output(trace_, "--trace"));
  run_.on_failure([](const std::string& message) {
    std::fprintf(stderr, "flyover: %s\n", message.c_str());
  });
  return true;
}

LiveRun::Output LiveSession::output(LogFile& file, const char* option) {
  return {std::string(option) + " " + file.path(),
          [&file](const std::string& text, std::string& why) {
            if (file.append(text, why)) return true;
            std::string ignored;
            file.close(ignored);
            return false;
          }};
}

}  // namespace flyover

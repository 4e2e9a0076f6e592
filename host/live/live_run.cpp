/*
 * Each pass, `begin_pass` advances the number and `deliver` sends bytes through one sink that also
 * records them, so script and live keys land in the recording in the order sent. Text gathers in
 * two buffers that are written once the pass's bytes are out.
 */
#include "host/live/live_run.h"

#include <utility>

#include "host/run/trace.h"

namespace flyover {

void LiveRun::play(KeyScript script, AfterScript after) {
  script_ = std::move(script);
  playback_ = ScriptPlayback(&script_);
  scripted_ = true;
  after_ = after;
  gate_keys();
}

void LiveRun::gate_keys() {
  keys_.esc_only(scripted_ && (playback_.playing() || after_ == AfterScript::esc_only));
}

void LiveRun::begin_pass() {
  if (trace_.append) {
    trace_text_ += trace_line(pass_);
    trace_text_ += '\n';
  }
  ++pass_;
}

void LiveRun::deliver(const std::function<void(uint8_t)>& send) {
  auto out = [&](uint8_t byte) {
    send(byte);
    if (!record_.append) return;
    keys_text_ += key_script_line({pass_, byte});
    keys_text_ += '\n';
  };
  playback_.deliver(pass_, out);
  // The script may just have sent its last event; presses queued from now on follow the new state.
  gate_keys();
  keys_.deliver_pass(out);
  write(trace_, trace_text_);
  write(record_, keys_text_);
}

void LiveRun::write(Output& output, std::string& text) {
  if (text.empty() || !output.append) return;
  std::string why;
  const bool ok = output.append(text, why);
  text.clear();
  if (ok) return;
  failed_ = true;
  if (report_) report_(output.name + ": " + why);
  // Without `append` the output is skipped from now on, so its failure is reported once.
  output.append = nullptr;
}

}  // namespace flyover

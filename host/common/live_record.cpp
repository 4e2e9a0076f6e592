/*
 * Collects key lines and trace lines in two buffers that callers drain, both numbered from one
 * pass counter.
 */
#include "host/common/live_record.h"

#include <utility>

#include "host/common/key_script.h"
#include "host/common/trace.h"

namespace flyover {

void LiveRecorder::begin_pass() {
  if (trace_on_) {
    trace_ += pass_ == 0 ? world_line() : pass_line(pass_);
    trace_ += '\n';
  }
  // Advances with tracing off too, because key lines take their number from it.
  ++pass_;
}

void LiveRecorder::delivered(uint8_t byte) {
  if (!keys_on_) return;
  keys_ += key_script_line({pass_, byte});
  keys_ += '\n';
}

std::string LiveRecorder::take_keys() { return std::exchange(keys_, {}); }
std::string LiveRecorder::take_trace() { return std::exchange(trace_, {}); }

}  // namespace flyover

/*
 * Feeds each pass's keyboard bytes to the machine and logs those same bytes. load() chooses
 * between script and live keys, open() readies the files and the recorder, and then begin_pass()
 * and deliver() take turns.
 */
#include "host/window/live_session.h"

#include <cstdio>
#include <tuple>

#include "flight/flight.h"

namespace flyover {

bool LiveSession::load(const WindowOptions& options, std::string& error) {
  if (!options.play.empty()) {
    if (!load_key_script(options.play, script_, error)) {
      error = "--play " + error;
      return false;
    }
    playing_ = true;
  }
  return true;
}

bool LiveSession::open(const WindowOptions& options, std::string& error) {
  std::string why;
  for (auto [file, option, path] : {std::tuple{&record_, "--record", &options.record},
                                    std::tuple{&trace_, "--trace", &options.trace}}) {
    if (path->empty() || file->open(*path, why)) continue;
    error = std::string(option) + " " + *path + ": " + why;
    // Both files are given up, since --record is already open when --trace fails.
    record_.abandon();
    trace_.abandon();
    return false;
  }
  record_.start();
  trace_.start();
  // Written with the first pass, so that a device that takes no bytes
  // (/dev/full) fails the recording as it fails the trace: during the run.
  header_due_ = record_.is_open();
  recorder_ = LiveRecorder(record_.is_open(), trace_.is_open());
  return true;
}

void LiveSession::begin_pass() { recorder_.begin_pass(); }

void LiveSession::deliver(const std::function<void(uint8_t)>& send) {
  auto out = [&](uint8_t byte) {
    send(byte);
    recorder_.delivered(byte);
  };
  if (playing_) {
    const auto& ev = script_.events;
    // An event of a later pass holds back those behind it. With events at passes 3, 3 and 5, pass
    // 3 sends two and leaves the third waiting.
    while (next_event_ < ev.size() && ev[next_event_].pass <= recorder_.pass())
      out(ev[next_event_++].byte);
    // The live keys are dropped, apart from a press of Esc.
    bool esc = false;
    // The queue is emptied even during playback, so typed keys do not pile up.
    keys_.deliver_pass([&](uint8_t byte) { esc = esc || byte == kScanEsc; });
    if (esc && !esc_sent_) {
      out(kScanEsc);
      esc_sent_ = true;
    }
  } else {
    keys_.deliver_pass(out);
  }
  if (trace_.is_open()) write(trace_, "--trace", recorder_.take_trace());
  if (record_.is_open()) {
    std::string keys = recorder_.take_keys();
    // The header also makes the text non-empty, so write() does not skip a first pass without
    // keys.
    if (header_due_)
      keys.insert(0,
                  "# flyover --record: the keyboard bytes of a live flight; replay with "
                  "flyover --play FILE or flyover-capture --keys FILE\n");
    header_due_ = false;
    write(record_, "--record", keys);
  }
}

void LiveSession::write(LogFile& file, const char* option, const std::string& text) {
  if (text.empty()) return;
  std::string why;
  if (file.append(text, why)) return;
  std::fprintf(stderr, "flyover: %s %s: %s\n", option, file.path().c_str(), why.c_str());
  failed_ = true;
  // Once closed, the file fails deliver()'s is_open() test, so the run goes on without it and the
  // message is not repeated.
  file.close(why);
}

}  // namespace flyover

// flyover-capture: the program's start-up and frame loop, headless and
// unpaced, fed by a key script; prints a trace for comparing runs and records
// frames as PNG files or one animated GIF.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "flight/flight.h"
#include "host/capture/frame_sink.h"
#include "host/cli/command_line.h"
#include "host/cli/exit_status.h"
#include "host/cli/version.h"
#include "host/files/output_file.h"
#include "host/files/output_path.h"
#include "host/image/pool/encode_pool.h"
#include "host/image/video/video_writer.h"
#include "host/platform/platform.h"
#include "host/run/key_script.h"
#include "host/run/scripted_run.h"
#include "host/run/span_path_env.h"
#include "host/run/trace.h"
#include "machine/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: flyover-capture [--frames N] [--keys FILE|-] [--trace] [--png DIR] [--gif FILE]\n"
    "                       [--video FILE] [--square] [--rate 30|50|60] [--every K]\n"
    "                       [--scale N] [--jobs N] [--time] [--help] [--version]\n";

// Accepts a whole number from `lo` to `hi` written in decimal digits only:
// CLI11 on its own would take "-1" for an unsigned option as its largest
// value.
CLI::Validator whole_number(uint64_t lo, uint64_t hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        uint64_t v = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        if (text.empty() || text[0] == '+' || ptr != end || ec == std::errc::invalid_argument)
          return "'" + text + "' is not a whole number";
        if (ec == std::errc::result_out_of_range || v < lo || v > hi)
          return text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                 ")";
        // Hand CLI11 the plain decimal: it would read a leading 0 as octal.
        text = std::to_string(v);
        return {};
      },
      "", "whole number");
}

// The frame rates --rate offers: those sharing sites and displays keep as
// they are.
CLI::Validator video_rate() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text == "30" || text == "50" || text == "60") return {};
        return "'" + text + "' is not one of the rates 30, 50 and 60";
      },
      "", "30|50|60");
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(const std::string& what, const std::string& error) {
  std::cerr << "flyover-capture: " << what << ": " << error << "\n";
}

// The outputs, in the order they are opened, fed and finished. A new output
// is a FrameSink and a line here.
struct SinkOption {
  const char* name;
  const char* value;
  const char* help;
  flyover::PathRole role;
  // A single file that holds nothing without a frame is not worth a run.
  bool needs_frame;
  // The path a value names, where that is not the value itself.
  std::string (*path_of)(const std::string& value);
  std::unique_ptr<flyover::FrameSink> (*make)(const std::string& value,
                                              const flyover::RecordSettings& settings);
};
const SinkOption kSinks[] = {
    {"--png", "DIR", "write frames as DIR/frame-NNNNNN.png (made if missing)",
     flyover::PathRole::directory, false, nullptr, flyover::make_png_sink},
    {"--gif", "FILE", "write the frames as one looping animated GIF (-: stdout)",
     flyover::PathRole::file, true, nullptr, flyover::make_gif_sink},
    {"--video", "FILE", "write the frames as a .mp4 (H.264), .webm (VP9) or .mkv (lossless) video",
     flyover::PathRole::file, true, flyover::video_file_path, flyover::make_video_sink},
};

// A sink in use, and how its messages begin: the option and its value.
struct OpenSink {
  std::string label;
  std::unique_ptr<flyover::FrameSink> sink;
};

// A frame the run would write over another of its files is refused before
// anything is written, as two options naming one file are. The frames that
// could be one: each of the run's frames there already, whatever the file
// is called elsewhere (standard output's or standard input's file among
// them), and each that an output not made yet would take.
std::string frames_clash(const std::string& dir, const std::vector<flyover::PathUse>& uses,
                         uint64_t frames, uint64_t every) {
  std::set<uint64_t> passes;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(flyover::platform::utf8_path(dir), ec))
    passes.insert(flyover::png_frame_pass(entry.path().filename().string(), frames, every));
  for (const flyover::PathUse& use : uses) {
    flyover::Destination d;
    std::string ignored;
    if (use.role != flyover::PathRole::directory && use.path != "-" &&
        flyover::find_destination(use.path, d, ignored))
      passes.insert(flyover::png_frame_pass(
          flyover::platform::utf8_path(d.place).filename().string(), frames, every));
  }
  passes.erase(0);
  for (const uint64_t pass : passes) {
    const flyover::PathUse frame{"--png", flyover::png_frame_path(dir, pass),
                                 flyover::PathRole::file};
    if (const flyover::PathUse* use = flyover::replaces(frame, uses))
      return "--png " + dir + " and " + use->option + " " + use->path + ": the run's frame " +
             std::to_string(pass) + " would replace it";
  }
  return {};
}

// The trace on standard output in whole lines: a run that fails or is
// stopped leaves a file of whole passes, which stdio's buffer would not.
class TraceOut {
 public:
  explicit TraceOut(bool terminal) : terminal_(terminal) {}
  bool line(const std::string& text, std::string& error) {
    buffer_ += text;
    buffer_ += '\n';
    return (buffer_.size() < kFlushAt && !terminal_) || flush(error);
  }
  // A signal that comes meanwhile ends the tool once the line under way is
  // out, whether the write it came in was cut short (a pipe) or not.
  bool flush(std::string& error) {
    const flyover::EndingHeld held;
    const bool ok = flyover::write_lines(flyover::platform::standard_output(), buffer_, error,
                                         flyover::EndingHeld::signalled);
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr size_t kFlushAt = 64 * 1024;
  bool terminal_;
  std::string buffer_;
};

// Set while the progress line is on the terminal, so that a signal that
// ends the tool can wipe it.
volatile std::sig_atomic_t progress_shown = 0;

void wipe_progress_on_signal() {
  static const char kWipe[] = "\r\033[K";
  if (!progress_shown) return;
  flyover::platform::write_in_handler(flyover::platform::standard_error(), kWipe, sizeof kWipe - 1);
}

// "pass 1234/5000  4321 passes/s", redrawn in place a few times a second
// once the run has lasted a second.
class Progress {
 public:
  Progress(bool enabled, uint64_t total, Clock::time_point begin)
      : enabled_(enabled), total_(total), next_(begin + std::chrono::seconds(1)) {}

  void update(uint64_t pass, Clock::time_point now, Clock::time_point loop_begin) {
    if (!enabled_ || now < next_) return;
    next_ = now + std::chrono::milliseconds(250);
    const double loop = seconds(now - loop_begin);
    const double rate = loop > 0 ? static_cast<double>(pass) / loop : 0;
    std::fprintf(stderr, "\rpass %" PRIu64 "/%" PRIu64 "  %.0f passes/s   ", pass, total_, rate);
    std::fflush(stderr);
    shown_ = true;
    progress_shown = 1;
  }

  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
    progress_shown = 0;
  }

 private:
  bool enabled_;
  uint64_t total_;
  Clock::time_point next_;
  bool shown_ = false;
};

// What the command line asks for.
struct CaptureOptions {
  uint64_t frames = 700;
  bool frames_given = false;
  bool has_keys = false;
  std::string keys;
  bool trace = false;
  std::string sink_values[std::size(kSinks)];
  uint64_t every = 1;
  std::optional<int> scale;
  bool square = false;
  int rate = 0;
  unsigned jobs = 1;
  bool timing = false;
  bool recording() const {
    for (const std::string& value : sink_values)
      if (!value.empty()) return true;
    return false;
  }
};

// The pass a scripted flight ends on by itself: the first whose events
// leave Esc down at its Esc test, as the program then ends; else the last
// event's (0 for a script without one), the script being played out by then.
uint64_t script_end(const flyover::KeyScript& script) {
  const std::vector<flyover::KeyEvent>& events = script.events;
  bool esc_down = false;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].byte == flyover::kScanEsc) esc_down = true;
    if (events[i].byte == (flyover::kScanEsc | 0x80)) esc_down = false;
    const bool pass_done = i + 1 == events.size() || events[i + 1].pass != events[i].pass;
    if (pass_done && esc_down) return events[i].pass;
  }
  return events.empty() ? 0 : events.back().pass;
}

// Returns -1 to go on with the run, or the status to end with at once.
int parse_options(int argc, char** argv, CaptureOptions& o) {
  CLI::App app{"Runs the fly-over headless and unpaced, fed by a key script.", "flyover-capture"};
  int scale = 1;
  o.jobs = std::min(flyover::platform::usable_processors(), 256u);
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  CLI::Option* frames_option =
      app.add_option("--frames", o.frames,
                     "stop after this pass (0: start-up only); default 700, or with --keys: "
                     "to the script's Esc, or its last line's pass")
          ->type_name("N")
          ->transform(whole_number(0, kAny));
  CLI::Option* keys_option =
      app.add_option("--keys", o.keys, "key script: lines of 'PASS down|up|byte CODE'; - for stdin")
          ->type_name("FILE");
  app.add_flag("--trace", o.trace, "print the world line and one line per pass");
  for (size_t i = 0; i < std::size(kSinks); ++i)
    app.add_option(kSinks[i].name, o.sink_values[i], kSinks[i].help)->type_name(kSinks[i].value);
  app.add_option("--every", o.every, "record passes K, 2K, 3K, ...")
      ->type_name("K")
      ->default_val(1)
      ->transform(whole_number(1, kAny));
  CLI::Option* every_option = app.get_option("--every");
  CLI::Option* scale_option =
      app.add_option("--scale", scale,
                     "enlarge each pixel: to N x round(N*6/5) in PNGs and GIFs (default 1); to "
                     "N x N in a video (default 4 for .mp4 and .webm, where N must be even; 1 "
                     "for .mkv)")
          ->type_name("N")
          ->transform(whole_number(flyover::kMinScale, flyover::kMaxScale));
  CLI::Option* square_option =
      app.add_flag("--square", o.square,
                   "video with square pixels: each pixel 5 x 6, 1600 x 1200 (not with --scale)");
  CLI::Option* rate_option =
      app.add_option("--rate", o.rate,
                     "video at 30, 50 or 60 frames a second, each the pass shown at its time "
                     "(drops passes; not with --every); default every pass at 70.086")
          ->type_name("R")
          ->transform(video_rate());
  app.add_option("--jobs", o.jobs, "encode frames on N threads (default: the usable processors)")
      ->type_name("N")
      ->default_val(o.jobs)
      ->transform(whole_number(1, 256));
  app.add_flag("--time", o.timing, "print the start-up time and the loop's passes per second");
  app.set_version_flag("--version", flyover::version_line("flyover-capture"),
                       "print the version and exit");
  if (const int status = flyover::parse_command_line(
          app, argc, argv, {"flyover-capture", kUsage, ""}, std::cout, std::cerr);
      status >= 0)
    return status;
  o.frames_given = frames_option->count() > 0;
  o.has_keys = keys_option->count() > 0;
  if (scale_option->count() > 0) o.scale = scale;
  bool video = false;
  for (size_t i = 0; i < std::size(kSinks); ++i)
    if (kSinks[i].make == flyover::make_video_sink) video = !o.sink_values[i].empty();
  const auto refuse = [](const char* why) {
    std::cerr << "flyover-capture: " << why << "\n";
    return flyover::kExitRefused;
  };
  if (square_option->count() > 0 && !video)
    return refuse("--square is for --video alone: give --video FILE as well");
  if (rate_option->count() > 0 && !video)
    return refuse("--rate is for --video alone: give --video FILE as well");
  if (o.square && o.scale)
    return refuse("--square and --scale: a square-pixel video's pixels are 5 x 6, not N x N");
  if (rate_option->count() > 0 && every_option->count() > 0)
    return refuse("--rate and --every: at --rate each frame is the pass shown at its time, so "
                  "it picks the passes itself");
  // A run that writes nothing is most likely a forgotten option.
  if (!o.trace && !o.recording() && !o.timing) {
    std::cerr << "flyover-capture: nothing to write: give --trace, --png, --gif or --video, "
                 "or --time for a timing run\n";
    return flyover::kExitRefused;
  }
  return -1;
}

// Every path is checked, and the key script read, before anything is made
// or written; a run of the script's own length learns it here, before the
// checks that need the last pass. Returns -1 to go on, or the status to end
// with.
int check_inputs_and_outputs(CaptureOptions& o, flyover::KeyScript& script) {
  std::vector<flyover::PathUse> uses;
  if (o.has_keys) uses.push_back({"--keys", o.keys, flyover::PathRole::input});
  if (o.trace) uses.push_back({"--trace", "-", flyover::PathRole::file});
  for (size_t i = 0; i < std::size(kSinks); ++i)
    if (!o.sink_values[i].empty())
      uses.push_back({kSinks[i].name,
                      kSinks[i].path_of ? kSinks[i].path_of(o.sink_values[i]) : o.sink_values[i],
                      kSinks[i].role});
  std::string refused = flyover::check_paths(uses);
  const auto read_keys = [&] {
    std::string error;
    if (flyover::load_key_script(o.keys, script, error)) return true;
    std::cerr << "flyover-capture: " << error << "\n";
    return false;
  };
  // Otherwise the script is read after the frames are checked, so that a
  // script that is one of the run's frames is called that.
  const bool length_from_script = o.has_keys && !o.frames_given;
  if (refused.empty() && length_from_script) {
    if (!read_keys()) return flyover::kExitRefused;
    o.frames = script_end(script);
  }
  for (size_t i = 0; i < std::size(kSinks) && refused.empty(); ++i)
    if (kSinks[i].role == flyover::PathRole::directory && !o.sink_values[i].empty())
      refused = frames_clash(o.sink_values[i], uses, o.frames, o.every);
  if (!refused.empty()) {
    std::cerr << "flyover-capture: " << refused << "\n";
    return flyover::kExitRefused;
  }
  for (size_t i = 0; i < std::size(kSinks); ++i) {
    if (kSinks[i].needs_frame && !o.sink_values[i].empty() && o.frames < o.every) {
      report(std::string(kSinks[i].name) + " " + o.sink_values[i],
             "no frame to record (no pass " + std::to_string(o.every) + " in a run of " +
                 std::to_string(o.frames) + ")");
      return flyover::kExitRefused;
    }
  }
  if (o.has_keys && !length_from_script && !read_keys()) return flyover::kExitRefused;
  return -1;
}

// Opens every output the options name, in the table's order; false, with
// the message given, if one cannot serve.
bool open_sinks(const CaptureOptions& o, const flyover::RecordSettings& settings,
                std::vector<OpenSink>& sinks) {
  std::string error;
  for (size_t i = 0; i < std::size(kSinks); ++i) {
    if (o.sink_values[i].empty()) continue;
    OpenSink s{std::string(kSinks[i].name) + " " + o.sink_values[i],
               kSinks[i].make(o.sink_values[i], settings)};
    if (!s.sink->open(error)) {
      report(s.label, error);
      return false;
    }
    sinks.push_back(std::move(s));
  }
  return true;
}

// What the flight did, for the ending and the timing line.
struct Flight {
  uint64_t passes = 0;
  Clock::time_point begin, loop_begin, loop_end;
  std::string failed;  // what went wrong during the run, already worded
  bool trace_failed = false;
};

// Flies the run, writing the trace and feeding the sinks pass by pass; a
// failure stops it at that pass.
Flight fly(const CaptureOptions& o, const flyover::KeyScript& script, TraceOut& trace_out,
           std::vector<OpenSink>& sinks, flyover::EncodePool& pool) {
  Flight f;
  // The progress line would be torn by trace lines on the same terminal.
  namespace os = flyover::platform;
  const bool show_progress =
      os::is_terminal(os::standard_error()) && !(o.trace && os::is_terminal(os::standard_output()));
  f.begin = f.loop_begin = f.loop_end = Clock::now();
  Progress progress(show_progress, o.frames, f.begin);
  flyover::ScriptedRun run;
  run.script = &script;
  run.frames = o.frames;
  run.on_pass = [&](uint64_t pass) {
    const Clock::time_point now = Clock::now();
    if (pass == 0) f.loop_begin = now;
    f.loop_end = now;
    if (o.trace && !f.trace_failed) {
      std::string why;
      if (!trace_out.line(flyover::trace_line(pass), why)) {
        if (f.failed.empty()) f.failed = "writing the trace: " + why;
        f.trace_failed = true;
        run.stop();
      }
    }
    if (pass > 0 && pass % o.every == 0 && !sinks.empty()) {
      const flyover::FrameView frame{flyover::display_memory, flyover::kScreenW, flyover::kScreenH,
                                     flyover::colour_table};
      std::string why;
      for (OpenSink& s : sinks)
        if (f.failed.empty() && !s.sink->add(pass, frame, why)) f.failed = s.label + ": " + why;
      // A write that failed in the pool is reported by its sink's finish().
      if (!f.failed.empty() || pool.stopped()) run.stop();
    }
    progress.update(pass, now, f.loop_begin);
  };
  f.passes = run.run();
  pool.finish();
  progress.clear();
  return f;
}

// Failed during the run: 1, as in the window. What the trace holds so far
// goes out whatever else failed.
int finish(const CaptureOptions& o, Flight& f, TraceOut& trace_out, std::vector<OpenSink>& sinks) {
  std::string error;
  if (o.trace && !f.trace_failed && !trace_out.flush(error) && f.failed.empty())
    f.failed = "writing the trace: " + error;
  if (!f.failed.empty()) {
    std::cerr << "flyover-capture: " << f.failed << "\n";
    return flyover::kExitFailed;
  }
  for (OpenSink& s : sinks) {
    if (!s.sink->finish(error)) {
      report(s.label, error);
      return flyover::kExitFailed;
    }
  }
  return flyover::kExitOk;
}

void print_timing(const Flight& f) {
  const double loop = seconds(f.loop_end - f.loop_begin);
  std::fprintf(stderr,
               "flyover-capture: start-up %.3f s; loop %" PRIu64
               " passes in %.3f s, %.0f passes/s\n",
               seconds(f.loop_begin - f.begin), f.passes, loop,
               loop > 0 ? static_cast<double>(f.passes) / loop : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions o;
  if (const int status = parse_options(argc, argv, o); status >= 0) return status;
  flyover::span_path_from_environment();
  flyover::KeyScript script;
  if (const int status = check_inputs_and_outputs(o, script); status >= 0) return status;

  flyover::remove_temporaries_on_signals(wipe_progress_on_signal);
  // A reader that goes away (`| head`) is a write error like any other, so
  // that temporaries are removed and the tool says what happened.
  flyover::platform::ignore_broken_pipes_and_size_limits();
  flyover::EncodePool pool(o.recording() ? o.jobs : 1);
  flyover::RecordSettings settings;
  settings.scale = o.scale;
  settings.every = o.every;
  settings.square = o.square;
  settings.rate = o.rate;
  settings.frames = o.frames;
  settings.pool = &pool;
  settings.jobs = o.jobs;
  std::vector<OpenSink> sinks;
  if (!open_sinks(o, settings, sinks)) return flyover::kExitRefused;

  TraceOut trace_out(flyover::platform::is_terminal(flyover::platform::standard_output()));
  Flight flight = fly(o, script, trace_out, sinks, pool);
  const int status = finish(o, flight, trace_out, sinks);
  if (status == flyover::kExitOk && o.timing) print_timing(flight);
  return status;
}

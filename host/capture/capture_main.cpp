// flyover-capture: the program's start-up and frame loop, headless and
// unpaced, fed by a key script; prints a trace for comparing runs.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "host/common/key_script.h"
#include "host/common/trace.h"

int main(int argc, char** argv) {
  CLI::App app{"Runs the fly-over headless and unpaced, fed by a key script.",
               "flyover-capture"};
  // Taken as text and converted here: CLI11 would wrap "-1" to 2^64 - 1 and
  // read "0x10" as hex.
  std::string frames_text = "700";
  uint64_t frames = 700;
  std::string keys;
  bool trace = false;
  app.add_option("--frames", frames_text, "stop after this pass (0: start-up only)")
      ->type_name("N")
      ->capture_default_str();
  CLI::Option* keys_option =
      app.add_option("--keys", keys, "key script: lines of 'PASS down|up|byte CODE'");
  app.add_flag("--trace", trace, "print the world line and one line per pass");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "flyover-capture: " << e.what() << "\n"
              << "usage: flyover-capture [--frames N] [--keys FILE] [--trace] [--help]\n";
    return 2;
  }
  if (std::string why; !flyover::parse_count(frames_text, frames, why)) {
    std::cerr << "flyover-capture: --frames: " << why << "\n"
              << "usage: flyover-capture [--frames N] [--keys FILE] [--trace] [--help]\n";
    return 2;
  }

  flyover::KeyScript script;
  if (keys_option->count() > 0) {
    std::string error;
    if (!flyover::load_key_script(keys, script, error)) {
      std::cerr << "flyover-capture: " << error << "\n";
      return 2;
    }
  }

  flyover::ScriptedRun run;
  run.script = &script;
  run.frames = frames;
  if (trace) {
    run.on_pass = [](uint64_t pass) {
      const std::string line = pass == 0 ? flyover::world_line() : flyover::pass_line(pass);
      std::fputs(line.c_str(), stdout);
      std::fputc('\n', stdout);
    };
  }
  run.run();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("flyover-capture: writing the trace");
    return 2;
  }
  return 0;
}

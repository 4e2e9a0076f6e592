// What the capture tests share: a scratch directory and a recorded run.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/common/scripted_run.h"

namespace flyover::test {

// A fresh directory, removed with everything in it at the end of the test.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/flyover-capture-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Runs the autopilot flight for `passes` passes, calling `frame` after each.
inline void fly(uint64_t passes, const std::function<void(uint64_t pass)>& frame) {
  ScriptedRun run;
  run.frames = passes;
  run.on_pass = [&](uint64_t pass) {
    if (pass > 0) frame(pass);
  };
  run.run();
}

// A file's whole contents ("" if it cannot be read).
inline std::string slurp_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The crc= field of a trace line.
inline std::string crc_field(const std::string& line) {
  const size_t at = line.find(" crc=");
  return at == std::string::npos ? std::string() : line.substr(at + 5, 8);
}

inline std::string hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08" PRIx32, v);
  return buf;
}

// The eight-bit level a six-bit one should become, computed apart from the
// writers: the nearest of 256 steps.
inline int expected_level(int v6) { return static_cast<int>(v6 * 255.0 / 63.0 + 0.5); }

}  // namespace flyover::test

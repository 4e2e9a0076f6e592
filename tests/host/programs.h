// What the host tests share to run things: a scratch directory, and a shell
// command line run to its end with what it wrote.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace flyover::test {

// A fresh directory, removed with everything in it at the end of the test;
// its path is empty if it could not be made.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/flyover-test-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A file's whole contents ("" if it cannot be read).
inline std::string slurp_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out, err;
};

// A shell command line run in `dir`, its stdout and stderr kept apart.
inline Ran sh(const std::filesystem::path& dir, const std::string& line) {
  ScratchDir io;
  Ran r;
  if (io.path.empty()) return r;
  const std::string command = "cd '" + dir.string() + "' && ( " + line + " ) >'" + (io / "out") +
                              "' 2>'" + (io / "err") + "'";
  const int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp_bytes(io / "out");
  r.err = slurp_bytes(io / "err");
  return r;
}

}  // namespace flyover::test

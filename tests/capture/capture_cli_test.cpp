// flyover-capture run as a user runs it: recording beside the trace, the
// progress and timing lines, and refusing bad input without leaving litter.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "capture_test_support.h"

namespace flyover {
namespace {

using test::ScratchDir;
namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
};

// Runs a shell command line and collects what it writes to its stdout.
Result shell(const std::string& command) {
  Result r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

const std::string kTool = FLYOVER_CAPTURE;

// Regular files under `dir`, by path relative to it, with their contents.
std::map<std::string, std::string> files_under(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out[fs::relative(e.path(), dir).string()] = s.str();
  }
  return out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Whether `text` from `at` on starts with `pattern`, where '#' stands for
// one or more digits; sets `end` to where the match ends.
bool matches_at(const std::string& text, size_t at, const std::string& pattern, size_t& end) {
  for (char p : pattern) {
    if (p == '#') {
      const size_t first = at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      if (at == first) return false;
    } else if (at >= text.size() || text[at++] != p) {
      return false;
    }
  }
  end = at;
  return true;
}

bool matches(const std::string& text, const std::string& pattern) {
  size_t end = 0;
  return matches_at(text, 0, pattern, end) && end == text.size();
}

bool contains(const std::string& text, const std::string& pattern) {
  size_t end = 0;
  for (size_t at = 0; at < text.size(); ++at)
    if (matches_at(text, at, pattern, end)) return true;
  return false;
}

// Bad input of every kind: status 2, one message that names the option and
// the value or path at fault, and no file written or replaced. `{d}` is a
// scratch directory holding a regular file `file` and an old `old.gif`.
TEST(CaptureCli, BadInputIsRefusedWithoutLeavingFiles) {
  struct Case {
    const char* args;
    const char* message;
    const char* limit = "";  // shell lines run first
  };
  const char* const kFileTooBig = "trap '' XFSZ; ulimit -f 20;";  // 10 KiB
  const Case cases[] = {
      {"--every 0", "--every: 0 is out of range (at least 1)"},
      {"--every abc", "--every: 'abc' is not a whole number"},
      {"--every -3", "--every: '-3' is not a whole number"},
      {"--scale 0", "--scale: 0 is out of range (1 to 8)"},
      {"--scale 9", "--scale: 9 is out of range (1 to 8)"},
      {"--scale 2.5", "--scale: '2.5' is not a whole number"},
      {"--frames ten", "--frames: 'ten' is not a whole number"},
      {"--frames -1", "--frames: '-1' is not a whole number"},
      {"--jobs 0", "--jobs: 0 is out of range (1 to 256)"},
      {"--jobs two", "--jobs: 'two' is not a whole number"},
      {"--png ''", "--png: an empty path"},
      {"--gif ''", "--gif: an empty path"},
      {"--png {d}/file/sub", "--png {d}/file/sub: cannot make it a directory"},
      {"--png /proc/flyover-frames", "--png /proc/flyover-frames: cannot make it a directory"},
      {"--gif {d}/missing/a.gif", "--gif {d}/missing/a.gif: cannot create it"},
      {"--gif {d}", "--gif {d}: is a directory"},
      {"--gif /dev/full", "--gif /dev/full: cannot write it: No space left on device"},
      {"--gif {d}/old.gif --frames 0", "--gif {d}/old.gif: no frame to record"},
      {"--gif {d}/old.gif --frames 20 --every 50", "--gif {d}/old.gif: no frame to record"},
      {"--gif {d}/old.gif --frames 60 --keys {d}/none.txt", "{d}/none.txt"},
      // Write failures part-way: the file that was being written goes.
      {"--gif {d}/old.gif --frames 60", "--gif {d}/old.gif: cannot write it: File too large",
       kFileTooBig},
      {"--png {d}/frames --frames 3",
       "--png {d}/frames: {d}/frames/frame-000001.png: cannot write it: File too large",
       kFileTooBig},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir / "file") << "a file\n";
    std::ofstream(dir / "old.gif") << "an old animation\n";
    const auto before = files_under(dir.path);
    const std::string args = replace_all(c.args, "{d}", dir.path.string());
    const std::string message = replace_all(c.message, "{d}", dir.path.string());
    SCOPED_TRACE(args);

    const Result r = shell(std::string("(") + c.limit + " exec " + kTool + " " + args +
                           ") 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind("flyover-capture: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(files_under(dir.path), before);
  }
}

// What differs between two sets of files, by name ("" if nothing).
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    if (it == b.end())
      out += " only first: " + name;
    else if (it->second != bytes)
      out += " differs: " + name;
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += " only second: " + name;
  return out;
}

bool hidden(const std::string& relative) {
  return fs::path(relative).filename().string().rfind('.', 0) == 0;
}

// Any number of jobs writes the same files as one: the PNG frames, the GIF
// with its repeats and replaced frames, both at once, enlarged.
TEST(CaptureCli, RecordingIsTheSameWithAnyNumberOfJobs) {
  const char* const kRuns[] = {
      "--frames 120 --png {d}/png",
      "--frames 150 --gif {d}/a.gif",
      "--frames 90 --every 3 --scale 2 --png {d}/png --gif {d}/a.gif",
  };
  for (const char* args : kRuns) {
    std::map<std::string, std::string> first;
    for (const char* jobs : {"--jobs 1", "--jobs 2", "--jobs 3", "--jobs 8", ""}) {
      ScratchDir dir;
      const std::string command =
          kTool + " " + replace_all(args, "{d}", dir.path.string()) + " " + jobs;
      SCOPED_TRACE(command);
      const Result r = shell("timeout 120 " + command + " 2>&1");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      const auto files = files_under(dir.path);
      if (first.empty()) {
        first = files;
        ASSERT_FALSE(first.empty());
      }
      EXPECT_EQ(differences(first, files), "");
    }
  }
}

// A write that fails part-way ends the run alike with any number of jobs:
// status 2, one message, the files before the failure and no temporaries,
// and no hang.
TEST(CaptureCli, AWriteFailingMidRunEndsAlikeWithAnyNumberOfJobs) {
  struct Case {
    const char* args;
    const char* message;  // how the one line begins
    const char* setup;    // shell lines run first
    size_t pngs;        // frames left, at least
  };
  const char* const kFrame40IsADirectory = "mkdir -p {d}/png/frame-000040.png;";
  const char* const kFileTooBig = "trap '' XFSZ; ulimit -f 200;";  // 100 KiB: a few GIF images
  const Case cases[] = {
      {"--frames 100 --png {d}/png",
       "--png {d}/png: {d}/png/frame-000040.png: ",
       kFrame40IsADirectory, 39},
      {"--frames 100 --png {d}/png --gif {d}/a.gif",
       "--png {d}/png: {d}/png/frame-000040.png: ",
       kFrame40IsADirectory, 39},
      {"--frames 300 --png {d}/png --gif {d}/a.gif",
       "--gif {d}/a.gif: cannot write it: File too large", kFileTooBig, 10},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> first;
    std::string first_message;
    for (const char* jobs : {"--jobs 1", "--jobs 2", "--jobs 5", "--jobs 16"}) {
      ScratchDir dir;
      const std::string d = dir.path.string();
      const std::string args = replace_all(c.args, "{d}", d) + " " + jobs;
      SCOPED_TRACE(args);
      const Result r = shell(std::string("(") + replace_all(c.setup, "{d}", d) +
                             " exec timeout 60 " + kTool + " " + args + ") 2>&1 >/dev/null");
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out.rfind("flyover-capture: " + replace_all(c.message, "{d}", d), 0), 0u)
          << r.out;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
      const std::string message = replace_all(r.out, d, "{d}");
      if (first_message.empty()) first_message = message;
      EXPECT_EQ(message, first_message);
      const auto files = files_under(dir.path);
      size_t pngs = 0;
      for (const auto& [name, bytes] : files) {
        EXPECT_FALSE(hidden(name)) << name;
        EXPECT_NE(name, "a.gif");
        pngs += name.rfind("png/frame-", 0) == 0;
      }
      EXPECT_GE(pngs, c.pngs);
      if (first.empty()) first = files;
      EXPECT_EQ(differences(first, files), "");
    }
  }
}

TEST(CaptureCli, RecordingLeavesTheTraceAsItWas) {
  ScratchDir dir;
  const Result plain = shell(kTool + " --trace --frames 150");
  const Result recording = shell(kTool + " --trace --frames 150 --png " + (dir / "png") +
                                 " --gif " + (dir / "a.gif") + " --every 4 --scale 2 2>/dev/null");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(recording.status, 0);
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 151);
  EXPECT_EQ(recording.out, plain.out);

  std::vector<std::string> expected;
  for (int pass = 4; pass <= 150; pass += 4) {
    char name[32];
    std::snprintf(name, sizeof name, "png/frame-%06d.png", pass);
    expected.push_back(name);
  }
  expected.push_back("a.gif");
  std::vector<std::string> got;
  for (const auto& [name, bytes] : files_under(dir.path)) {
    got.push_back(name);
    EXPECT_GT(bytes.size(), 100u) << name;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(CaptureCli, TimeLineReportsStartUpAndPace) {
  const Result r = shell(kTool + " --frames 300 --time 2>&1 >/dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      matches(r.out, "flyover-capture: start-up #.# s; loop 300 passes in #.# s, # passes/s\n"))
      << r.out;
}

// How long a run lasted by its own --time line (start-up and loop), or -1.
double seconds_taken(const std::string& out) {
  const size_t at = out.find("start-up ");
  double start_up = 0, loop = 0;
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, "start-up %lf s; loop %*u passes in %lf s", &start_up,
                  &loop) != 2)
    return -1;
  return start_up + loop;
}

// Runs `command(frames)` for more and more passes until a run lasts over
// 1.25 s, whatever the machine's speed; returns its output ("" if none did).
template <typename Command>
std::string run_over_a_second(Command command) {
  for (uint64_t frames = 6000; frames <= 1536000; frames *= 2) {
    const Result r = shell(command(frames));
    EXPECT_EQ(r.status, 0);
    const double took = seconds_taken(r.out);
    EXPECT_GE(took, 0) << r.out;
    if (took < 0 || took > 1.25) return r.out;
  }
  ADD_FAILURE() << "no run lasted a second";
  return {};
}

// The progress line shows only on a terminal, and only once a run has lasted
// a second; `script` gives the tool a terminal.
TEST(CaptureCli, ProgressLineOnlyOnATerminalAndOnlyForLongRuns) {
  if (shell("command -v script >/dev/null 2>&1").status != 0) GTEST_SKIP() << "no script(1)";

  const std::string quiet = run_over_a_second([](uint64_t frames) {
    return kTool + " --time --frames " + std::to_string(frames) + " 2>&1 >/dev/null";
  });
  EXPECT_FALSE(contains(quiet, "pass #/#  # passes/s")) << "progress while stderr is no terminal";
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 1) << quiet;

  const Result brief = shell("script -qec '" + kTool + " --frames 20' /dev/null");
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.out.find("passes/s"), std::string::npos) << brief.out;

  uint64_t total = 0;
  const std::string shown = run_over_a_second([&](uint64_t frames) {
    total = frames;
    return "script -qec '" + kTool + " --time --frames " + std::to_string(frames) + "' /dev/null";
  });
  EXPECT_TRUE(contains(shown, "\rpass #/" + std::to_string(total) + "  # passes/s")) << shown;
  // The line is wiped before the tool ends.
  EXPECT_NE(shown.find("\r\033[Kflyover-capture: start-up"), std::string::npos) << shown;
}

TEST(CaptureCli, AnInterruptedRecordingLeavesNoTemporaries) {
  ScratchDir dir;
  const Result r = shell("timeout -s INT 1 " + kTool + " --frames 100000000 --png " +
                         (dir / "png") + " --gif " + (dir / "a.gif") + " 2>&1");
  EXPECT_EQ(r.status, 124) << r.out;  // timeout's status once it has sent the signal
  const auto files = files_under(dir.path);
  EXPECT_FALSE(files.empty());  // frames were being written
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(name.rfind("png/frame-", 0), 0u) << name;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
  }
}

}  // namespace
}  // namespace flyover
